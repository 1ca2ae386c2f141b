#include "decode_input.h"

#include <array>
#include <exception>
#include <memory>

#include "core/decoder.h"
#include "core/status_line.h"
#include "tools/stream_decoder.h"

namespace keylark {

namespace {

void WriteBlockFigures(std::FILE* stats, const std::string& path, const Decoder& decoder,
                       std::int32_t block) {
    const std::string line = ToLogBytes(FormatStatusLine(ReadStatusLine(decoder)));
    std::fprintf(stats, "%s: block %d: %s\n", path.c_str(), static_cast<int>(block), line.c_str());
}

}  // namespace

void DecodeInput(const std::string& path, const DecodeOptions& options, std::FILE* out,
                 std::FILE* stats) {
    auto decoder = std::make_unique<Decoder>();  // the text stores are large
    decoder->Settings.FilterMode = options.FilterMode;
    decoder->Settings.Sensitivity = options.Sensitivity;
    SoundSource source(path, options.Input, decoder->Settings.SampleRate);

    DecodedTextWriter writer(*decoder, options.Format, out);
    StreamDecoder::BlockObserver observer;
    if (options.Stats) {
        observer = [stats, &path](const Decoder& d, std::int32_t block) {
            WriteBlockFigures(stats, path, d, block);
        };
    }
    StreamDecoder stream(*decoder, writer, observer);
    std::array<std::int16_t, 8192> samples;
    // What was read before a read error is still decoded to its end.
    std::exception_ptr readError;
    try {
        while (const std::size_t n = source.Read(samples)) stream.Feed({samples.data(), n});
    } catch (const SoundError&) {
        readError = std::current_exception();
    }
    stream.Finish();
    writer.Finish();
    if (readError) std::rethrow_exception(readError);
}

}  // namespace keylark
