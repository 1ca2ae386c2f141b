#include "decode_input.h"

#include <array>
#include <cstdio>
#include <exception>
#include <memory>

#include "core/decoder.h"
#include "core/status_line.h"
#include "decoding/stream_decoder.h"

namespace keylark {

namespace {

// The programs' highest band-pass filter is centred on 1 kHz.
constexpr double ClassicHighestToneHz = 1000.0;

void WriteBlockFigures(CheckedOutput& stats, const std::string& path, const Decoder& decoder,
                       std::int32_t block) {
    const std::string line = ToLogBytes(FormatStatusLine(ReadStatusLine(decoder)));
    stats.Write(path + ": block " + std::to_string(block) + ": " + line + "\n");
}

// What was read before a read error is still decoded to its end: feed gets
// every chunk read, finish runs in every case, then the error goes on. A
// failed output ends the reading: nothing more could be shown.
template <typename Feed, typename Finish>
DecodeReport DecodeSamples(SoundSource& source, const DecodeOptions& options,
                           const CheckedOutput& out, const CheckedOutput& stats, Feed feed,
                           Finish finish) {
    std::array<std::int16_t, 8192> samples;
    const std::optional<double> length = source.LengthSeconds();
    std::exception_ptr readError;
    try {
        while (!out.Failed() && !stats.Failed()) {
            const std::size_t n = source.Read(samples);
            if (n == 0) break;
            feed({samples.data(), n});
            if (options.Progress && length) options.Progress(source.SecondsRead(), *length);
        }
    } catch (const SoundError&) {
        readError = std::current_exception();
    }
    finish();
    if (readError) std::rethrow_exception(readError);
    return {source.EndedEarly()};
}

DecodeReport DecodeClassic(const std::string& path, const DecodeOptions& options,
                           CheckedOutput& out, CheckedOutput& stats) {
    auto decoder = std::make_unique<Decoder>();  // the text stores are large
    decoder->Settings.FilterMode = options.FilterMode;
    decoder->Settings.Sensitivity = options.Sensitivity;
    SoundSource source(path, options.Raw, EngineInput(DecodeEngine::Classic));

    DecodedTextWriter writer(*decoder, options.Format, out);
    StreamDecoder::BlockObserver observer;
    if (options.Stats) {
        observer = [&stats, &path](const Decoder& d, std::int32_t block) {
            WriteBlockFigures(stats, path, d, block);
        };
    }
    StreamDecoder stream(*decoder, writer, observer);
    return DecodeSamples(
        source, options, out, stats,
        [&](std::span<const std::int16_t> samples) { stream.Feed(samples); },
        [&] {
            stream.Finish();
            writer.Finish();
        });
}

// Each character is written and flushed as the engine prints it, so a live
// pipe shows it within about a second of its end; the figures go out once
// every 40960 samples, as the classic engine's do once a block.
DecodeReport DecodeAdaptive(const std::string& path, const DecodeOptions& options,
                            CheckedOutput& out, CheckedOutput& stats) {
    SoundSource source(path, options.Raw, EngineInput(DecodeEngine::Adaptive));
    bool wrote = false;
    adaptive::AdaptiveDecoder decoder(options.Adaptive, [&](std::string_view text) {
        out.Write(text);
        out.Flush();
        wrote = true;
    });
    std::size_t fed = 0;
    std::int32_t block = 0;
    return DecodeSamples(
        source, options, out, stats,
        [&](std::span<const std::int16_t> samples) {
            decoder.Feed(samples);
            fed += samples.size();
            for (; options.Stats && fed >= DefaultBlockLength; fed -= DefaultBlockLength) {
                const adaptive::AdaptiveReadings r = decoder.Readings();
                char figures[96];
                std::snprintf(figures, sizeof figures, "tone=%.0f Hz WPM=%.0f S/N=%.0f dB\n",
                              r.ToneHz, r.WordsPerMinute, r.SignalToNoiseDb);
                stats.Write(path + ": block " + std::to_string(++block) + ": " + figures);
            }
        },
        [&] {
            decoder.Flush();
            if (wrote) out.Write("\n");
            out.Flush();
        });
}

}  // namespace

DecoderInput EngineInput(DecodeEngine engine) {
    if (engine == DecodeEngine::Adaptive) {
        return {adaptive::AdaptiveSampleRate, adaptive::HighestToneHz};
    }
    return {RateTable[RateIndex], ClassicHighestToneHz};
}

DecodeReport DecodeInput(const std::string& path, const DecodeOptions& options, CheckedOutput& out,
                         CheckedOutput& stats) {
    if (options.Engine == DecodeEngine::Adaptive) return DecodeAdaptive(path, options, out, stats);
    return DecodeClassic(path, options, out, stats);
}

}  // namespace keylark
