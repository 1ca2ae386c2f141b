#include "sound_file.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <span>
#include <string_view>

namespace keylark {

namespace {

// What libsndfile reads from a pipe as it comes (their first four bytes);
// every other format seeks while it reads, so its stream is copied first.
constexpr std::array<std::string_view, 3> StreamingMagic{"RIFF", "FORM", ".snd"};

// Where the header gives the data's length (WAV, AIFF, AU), libsndfile trims
// it to the file's and says so in its log ("data : 64000 (should be 19920)");
// read once more as though the file went on, it tells the promise.
constexpr std::array<std::string_view, 3> LengthInHeaderMagic = StreamingMagic;
constexpr std::string_view TrimmedLength = "(should be ";

// A file as long as a 64-bit length allows, for reading the header's promise.
constexpr sf_count_t OpenEndedLength = sf_count_t{1} << 62;

// A writer that cannot seek back to fill in the length writes one near the
// most its header holds (sox puts 0x7F000000 bytes into an AIFF header on a
// pipe): about 2 GiB of data promises nothing.
constexpr std::int64_t OpenEndedDataBytes = 0x7F000000;

struct SampleWidth {
    int Subtype;
    int Bytes;
};
constexpr std::array<SampleWidth, 9> SampleWidths{{
    {SF_FORMAT_PCM_S8, 1},
    {SF_FORMAT_PCM_U8, 1},
    {SF_FORMAT_ULAW, 1},
    {SF_FORMAT_ALAW, 1},
    {SF_FORMAT_PCM_16, 2},
    {SF_FORMAT_PCM_24, 3},
    {SF_FORMAT_PCM_32, 4},
    {SF_FORMAT_FLOAT, 4},
    {SF_FORMAT_DOUBLE, 8},
}};

std::string SystemError(const char* doing) {
    return std::string(doing) + ": " + std::strerror(errno);
}

// The count a header gives, unless it is the open-ended one of a stream.
std::optional<std::int64_t> Believable(const SF_INFO& info) {
    if (info.frames < 0 || info.frames == std::numeric_limits<sf_count_t>::max()) return {};
    for (const SampleWidth& w : SampleWidths) {
        if ((info.format & SF_FORMAT_SUBMASK) == w.Subtype &&
            info.frames >= OpenEndedDataBytes / (w.Bytes * std::max(info.channels, 1))) {
            return {};
        }
    }
    return info.frames;
}

bool StartsWithOneOf(const std::array<char, 4>& start, std::size_t got,
                     std::span<const std::string_view> magics) {
    for (const std::string_view m : magics) {
        if (got == m.size() && std::string_view(start.data(), got) == m) return true;
    }
    return false;
}

// The first four bytes of a pipe, left in it (tee copies without taking);
// none when fd is no pipe or the first write brought fewer.
std::size_t PeekPipe(int fd, std::array<char, 4>& start) {
    int scratch[2];
    if (pipe2(scratch, O_CLOEXEC) != 0) return 0;
    const ssize_t copied = tee(fd, scratch[1], start.size(), 0);
    close(scratch[1]);
    std::size_t got = 0;
    while (copied > 0 && got < static_cast<std::size_t>(copied)) {
        const ssize_t n =
            read(scratch[0], start.data() + got, static_cast<std::size_t>(copied) - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    close(scratch[0]);
    return got;
}

// Reading a regular file through libsndfile's virtual input, with pread so
// that the descriptor's own position stays where it is.
struct PromiseProbe {
    int Fd;
    sf_count_t Position = 0;

    static sf_count_t Length(void*) { return OpenEndedLength; }
    static sf_count_t Seek(sf_count_t offset, int whence, void* self) {
        auto& p = *static_cast<PromiseProbe*>(self);
        const sf_count_t base = whence == SEEK_SET   ? 0
                                : whence == SEEK_CUR ? p.Position
                                                     : OpenEndedLength;
        p.Position = base + offset;
        return p.Position;
    }
    static sf_count_t Read(void* to, sf_count_t bytes, void* self) {
        auto& p = *static_cast<PromiseProbe*>(self);
        const ssize_t n = pread(p.Fd, to, static_cast<std::size_t>(bytes), p.Position);
        if (n <= 0) return 0;
        p.Position += n;
        return n;
    }
    static sf_count_t Write(const void*, sf_count_t, void*) { return 0; }
    static sf_count_t Tell(void* self) { return static_cast<PromiseProbe*>(self)->Position; }
};

// The frames a length-giving header promises, read as though the file went on.
std::optional<std::int64_t> HeaderPromise(int fd) {
    std::array<char, 4> start{};
    const ssize_t got = pread(fd, start.data(), start.size(), 0);
    if (got <= 0 || !StartsWithOneOf(start, static_cast<std::size_t>(got), LengthInHeaderMagic)) {
        return {};
    }
    SF_VIRTUAL_IO io{PromiseProbe::Length, PromiseProbe::Seek, PromiseProbe::Read,
                     PromiseProbe::Write, PromiseProbe::Tell};
    PromiseProbe probe{fd};
    SF_INFO info{};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &probe);
    if (file == nullptr) return {};
    sf_close(file);
    return Believable(info);
}

// Copies the stream to an unnamed temporary file and returns it, rewound.
int Spool(int fd) {
    const char* dir = std::getenv("TMPDIR");
    if (dir == nullptr || *dir == '\0') dir = "/tmp";
    int spool = open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (spool < 0) {
        std::string name = std::string(dir) + "/keylark-XXXXXX";
        spool = mkostemp(name.data(), O_CLOEXEC);
        if (spool >= 0) unlink(name.c_str());
    }
    const std::string keeping = std::string("cannot keep a copy of the input in ") + dir;
    if (spool < 0) throw SoundError(SystemError(keeping.c_str()));
    std::array<char, 65536> chunk;
    for (;;) {
        const ssize_t n = read(fd, chunk.data(), chunk.size());
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            const std::string message = SystemError("cannot read");
            close(spool);
            throw SoundError(message);
        }
        for (ssize_t written = 0; written < n;) {
            const ssize_t w =
                write(spool, chunk.data() + written, static_cast<std::size_t>(n - written));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                const std::string message = SystemError(keeping.c_str());
                close(spool);
                throw SoundError(message);
            }
            written += w;
        }
    }
    lseek(spool, 0, SEEK_SET);
    return spool;
}

}  // namespace

void SoundFile::CloseFile::operator()(sf_private_tag* file) const {
    sf_close(file);
}

SoundFile::OwnedDescriptor::~OwnedDescriptor() {
    if (fd_ >= 0) close(fd_);
}

SoundFile::OwnedDescriptor& SoundFile::OwnedDescriptor::operator=(
    OwnedDescriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
}

SoundFile::SoundFile(const std::string& path, const std::optional<RawLayout>& raw) {
    int fd = STDIN_FILENO;
    if (path != "-") {
        input_ = OwnedDescriptor(open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (input_.Get() < 0) throw SoundError(SystemError("cannot open"));
        fd = input_.Get();
    }
    struct stat status {};
    if (fstat(fd, &status) != 0) throw SoundError(SystemError("cannot open"));
    if (S_ISDIR(status.st_mode)) throw SoundError("is a folder, not a sound file");
    const bool seekable = S_ISREG(status.st_mode) || S_ISBLK(status.st_mode);

    if (!raw && !seekable) {
        std::array<char, 4> start{};
        const std::size_t got = PeekPipe(fd, start);
        if (!StartsWithOneOf(start, got, StreamingMagic)) {
            spool_ = OwnedDescriptor(Spool(fd));
            fd = spool_.Get();
        }
    }
    Open(fd, raw);
}

SoundFile::~SoundFile() = default;

void SoundFile::Open(int fd, const std::optional<RawLayout>& raw) {
    struct stat status {};
    const bool regular = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);

    SF_INFO info{};
    if (raw) {
        info.samplerate = raw->SampleRate;
        info.channels = raw->Channels;
        info.format = SF_FORMAT_RAW | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE;
    }
    file_.reset(sf_open_fd(fd, SFM_READ, &info, SF_FALSE));
    if (!file_) throw SoundError(sf_strerror(nullptr));
    sampleRate_ = info.samplerate;
    channels_ = info.channels;
    if (regular) {
        std::string log(16384, '\0');
        sf_command(file_.get(), SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
        const std::optional<std::int64_t> promise =
            !raw && log.find(TrimmedLength) != std::string::npos ? HeaderPromise(fd) : std::nullopt;
        // Ogg cannot count its frames without reading them all: it gives the most.
        const bool counted =
            info.frames >= 0 && info.frames < std::numeric_limits<sf_count_t>::max();
        if (promise && *promise > info.frames) {
            promisedFrames_ = promise;
        } else if (counted) {
            promisedFrames_ = info.frames;
        }
    } else {
        promisedFrames_ = Believable(info);
    }
}

std::size_t SoundFile::ReadFrames(float* interleaved, std::size_t frames) {
    const sf_count_t got =
        sf_readf_float(file_.get(), interleaved, static_cast<sf_count_t>(frames));
    if (sf_error(file_.get()) != SF_ERR_NO_ERROR) throw SoundError(sf_strerror(file_.get()));
    return static_cast<std::size_t>(got);
}

}  // namespace keylark
