// keylark-decode's input path over any bytes: once as a sound file, of
// whatever format libsndfile takes it for, and once as raw samples on
// standard input (--raw -). Each is decoded or refused with a SoundError that
// says why; any other exception, a crash or a hang is a fault.
#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "decoding/decode_input.h"

namespace {

void Require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz harness: %s\n", what);
    std::abort();
}

// The bytes as a file of their own, in memory, named through /proc.
class MemoryFile {
  public:
    explicit MemoryFile(const std::vector<std::uint8_t>& bytes)
        : fd_(memfd_create("keylark-fuzz-input", 0)) {
        Require(fd_ >= 0, "memfd_create failed");
        Require(write(fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()),
                "writing the memory file failed");
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    ~MemoryFile() { close(fd_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    const std::string& Path() const { return path_; }

  private:
    int fd_;
    std::string path_;
};

// The bytes as standard input: a pipe that holds all of them, its writing end
// already closed, as after `producer | keylark-decode --raw -`.
class PipedStandardInput {
  public:
    explicit PipedStandardInput(const std::vector<std::uint8_t>& bytes) : saved_(dup(0)) {
        int ends[2];
        Require(saved_ >= 0 && pipe(ends) == 0, "making the pipe failed");
        if (bytes.size() > 0) {
            Require(fcntl(ends[1], F_SETPIPE_SZ, static_cast<int>(bytes.size())) >= 0,
                    "the pipe cannot hold the input (lower -max_len)");
            Require(
                write(ends[1], bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()),
                "filling the pipe failed");
        }
        close(ends[1]);
        dup2(ends[0], 0);
        close(ends[0]);
    }
    ~PipedStandardInput() {
        dup2(saved_, 0);
        close(saved_);
    }
    PipedStandardInput(const PipedStandardInput&) = delete;
    PipedStandardInput& operator=(const PipedStandardInput&) = delete;

  private:
    int saved_;
};

void Decode(const std::string& path, const keylark::DecodeOptions& options) {
    static std::FILE* const null = std::fopen("/dev/null", "w");
    keylark::CheckedOutput discard(null, "the decoded text");
    try {
        keylark::DecodeInput(path, options, discard, discard);
    } catch (const keylark::SoundError& e) {
        Require(e.what()[0] != '\0', "a refused input is told why");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    // The options come from the input's end, the sound from its front.
    keylark::DecodeOptions options;
    options.FilterMode = data.PickValueInArray({0, 250, 500, 1000});
    options.Sensitivity = static_cast<float>(data.ConsumeIntegralInRange(1, 9)) / 10.0f;
    options.Format = data.PickValueInArray(
        {keylark::TextFormat::Words, keylark::TextFormat::Pane, keylark::TextFormat::Log});
    options.Stats = data.ConsumeBool();
    const std::vector<std::uint8_t> sound = data.ConsumeRemainingBytes<std::uint8_t>();

    Decode(MemoryFile(sound).Path(), options);

    options.Raw = keylark::RawLayout{};
    const PipedStandardInput input(sound);
    Decode("-", options);
    return 0;
}
