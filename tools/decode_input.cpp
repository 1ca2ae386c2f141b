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

// What was read before a read error is still decoded to its end: feed gets
// every chunk read, finish runs in every case, then the error goes on.
template <typename Feed, typename Finish>
void DecodeSamples(SoundSource& source, Feed feed, Finish finish) {
    std::array<std::int16_t, 8192> samples;
    std::exception_ptr readError;
    try {
        while (const std::size_t n = source.Read(samples)) feed({samples.data(), n});
    } catch (const SoundError&) {
        readError = std::current_exception();
    }
    finish();
    if (readError) std::rethrow_exception(readError);
}

void DecodeClassic(const std::string& path, const DecodeOptions& options, std::FILE* out,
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
    DecodeSamples(
        source, [&](std::span<const std::int16_t> samples) { stream.Feed(samples); },
        [&] {
            stream.Finish();
            writer.Finish();
        });
}

// Each character is written and flushed as the engine prints it, so a live
// pipe shows it within about a second of its end; the figures go out once
// every 40960 samples, as the classic engine's do once a block.
void DecodeAdaptive(const std::string& path, const DecodeOptions& options, std::FILE* out,
                    std::FILE* stats) {
    SoundSource source(path, options.Input, adaptive::AdaptiveSampleRate);
    bool wrote = false;
    adaptive::AdaptiveDecoder decoder(options.Adaptive, [&](std::string_view text) {
        std::fwrite(text.data(), 1, text.size(), out);
        std::fflush(out);
        wrote = true;
    });
    std::size_t fed = 0;
    std::int32_t block = 0;
    DecodeSamples(
        source,
        [&](std::span<const std::int16_t> samples) {
            decoder.Feed(samples);
            fed += samples.size();
            for (; options.Stats && fed >= DefaultBlockLength; fed -= DefaultBlockLength) {
                const adaptive::AdaptiveReadings r = decoder.Readings();
                std::fprintf(stats, "%s: block %d: tone=%.0f Hz WPM=%.0f S/N=%.0f dB\n",
                             path.c_str(), static_cast<int>(++block), r.ToneHz, r.WordsPerMinute,
                             r.SignalToNoiseDb);
            }
        },
        [&] {
            decoder.Flush();
            if (wrote) std::fputc('\n', out);
        });
}

}  // namespace

void DecodeInput(const std::string& path, const DecodeOptions& options, std::FILE* out,
                 std::FILE* stats) {
    if (options.Engine == DecodeEngine::Adaptive) {
        DecodeAdaptive(path, options, out, stats);
    } else {
        DecodeClassic(path, options, out, stats);
    }
}

}  // namespace keylark
