#include "engines.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "core/decoder.h"
#include "core/decoder_outlet.h"
#include "core/processing_cycle.h"

namespace keylark::accuracy {

TimedText DecodeClassicTimed(std::span<const std::int16_t> samples) {
    const std::size_t block = DefaultBlockLength;
    std::vector<std::int16_t> analysis(block);
    std::vector<double> envelope(block);
    // The log alone is some 128 KB: too big for the stack.
    auto decoder = std::make_unique<Decoder>();
    decoder->Buffers.AnalysisBuffer = analysis.data();
    decoder->Buffers.EnvelopeArray = envelope.data();
    decoder->Buffers.AnalysisBufferBytes = static_cast<std::uint32_t>(block * sizeof(std::int16_t));
    // As a capture start leaves them.
    decoder->State.RangeHigh = 32767;
    decoder->State.RangeLow = -32768;
    DecoderOutlet outlet;
    TimedText timed;
    for (std::size_t start = 0; start < samples.size() + block; start += block) {
        std::fill(analysis.begin(), analysis.end(), std::int16_t{0});
        if (start < samples.size()) {
            const std::size_t n = std::min(block, samples.size() - start);
            std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(start), n, analysis.begin());
        }
        ProcessBlock(*decoder, outlet);
        // The log only grows while it has room; what a block added is printed at its end.
        const auto log = decoder->Text.LogBuffer.View();
        for (std::size_t i = timed.Text.size(); i < log.size(); ++i) {
            timed.Text += static_cast<char>(log[i]);
            timed.PrintedAt.push_back(std::min(start + block, samples.size()));
        }
    }
    return timed;
}

std::string DecodeClassic(std::span<const std::int16_t> samples) {
    return DecodeClassicTimed(samples).Text;
}

TimedText DecodeAdaptiveTimed(std::span<const std::int16_t> samples) {
    TimedText timed;
    std::size_t fed = 0;
    adaptive::AdaptiveDecoder decoder({}, [&](std::string_view piece) {
        timed.Text += piece;
        timed.PrintedAt.insert(timed.PrintedAt.end(), piece.size(), fed);
    });
    // A tenth of a second at a time: the time of each character to that.
    constexpr std::size_t Chunk = 800;
    while (fed < samples.size()) {
        const std::size_t n = std::min(Chunk, samples.size() - fed);
        decoder.Feed(samples.subspan(fed, n));
        fed += n;
    }
    decoder.Flush();
    return timed;
}

std::string DecodeAdaptive(std::span<const std::int16_t> samples,
                           const adaptive::AdaptiveSettings& settings) {
    std::string text;
    adaptive::AdaptiveDecoder decoder(settings, [&text](std::string_view piece) { text += piece; });
    decoder.Feed(samples);
    decoder.Flush();
    return text;
}

}  // namespace keylark::accuracy
