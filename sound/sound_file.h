// A sound as libsndfile reads it, from a file or from standard input of any
// kind: a folder is refused; a pipe or FIFO carrying a format that libsndfile
// can only read with seeking (Ogg, FLAC, ...) is first copied to a temporary
// file, while WAV, AIFF and AU stream straight through; and the frames the
// header promises are known, so that a file which ends early can be told.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

struct sf_private_tag;

namespace keylark {

// A sound that cannot be opened or read, in libsndfile's or the system's words.
class SoundError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Headerless input: 16-bit signed little-endian samples, channels interleaved.
struct RawLayout {
    std::int32_t SampleRate = 8000;
    std::int32_t Channels = 1;
};

class SoundFile {
  public:
    // "-" is standard input; without raw the format comes from the header.
    // Throws SoundError.
    SoundFile(const std::string& path, const std::optional<RawLayout>& raw);
    ~SoundFile();
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;

    std::int32_t SampleRate() const { return sampleRate_; }
    std::int32_t Channels() const { return channels_; }
    // The frames the header promises, or the file holds; none for a stream
    // that cannot say (raw from a pipe, a header written before its length was known).
    std::optional<std::int64_t> PromisedFrames() const { return promisedFrames_; }

    // Fills interleaved with up to frames frames; 0 at the end. Throws SoundError.
    std::size_t ReadFrames(float* interleaved, std::size_t frames);

  private:
    struct CloseFile {
        void operator()(sf_private_tag* file) const;
    };
    // A descriptor this object opened and closes.
    class OwnedDescriptor {
      public:
        OwnedDescriptor() = default;
        explicit OwnedDescriptor(int fd) : fd_(fd) {}
        ~OwnedDescriptor();
        OwnedDescriptor(const OwnedDescriptor&) = delete;
        OwnedDescriptor& operator=(OwnedDescriptor&& other) noexcept;
        int Get() const { return fd_; }

      private:
        int fd_ = -1;
    };

    void Open(int fd, const std::optional<RawLayout>& raw);

    OwnedDescriptor input_;  // the named file
    OwnedDescriptor spool_;  // the copy of a stream that must be seekable
    std::unique_ptr<sf_private_tag, CloseFile> file_;
    std::int32_t sampleRate_ = 0;
    std::int32_t channels_ = 0;
    std::optional<std::int64_t> promisedFrames_;
};

}  // namespace keylark
