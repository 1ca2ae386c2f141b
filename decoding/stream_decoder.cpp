#include "stream_decoder.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/decoder.h"
#include "core/element_timing.h"
#include "core/processing_cycle.h"
#include "signal/gaussian_noise.h"

namespace keylark {

namespace {

// The input's last 100 ms give the level the padding holds.
constexpr std::size_t LevelWindow = 800;

}  // namespace

StreamDecoder::StreamDecoder(Decoder& decoder, DecoderOutlet& outlet, BlockObserver observer)
    : decoder_(decoder),
      outlet_(outlet),
      observer_(std::move(observer)),
      analysis_(decoder.Settings.BlockLength),
      envelope_(decoder.Settings.BlockLength) {
    decoder.Buffers.AnalysisBuffer = analysis_.data();
    decoder.Buffers.EnvelopeArray = envelope_.data();
    decoder.Buffers.AnalysisBufferBytes =
        static_cast<std::uint32_t>(analysis_.size() * sizeof(std::int16_t));
    // The trace bounds a capture start sets; they also seed the envelope floor.
    decoder.State.RangeHigh = 32767;
    decoder.State.RangeLow = -32768;
}

void StreamDecoder::Feed(std::span<const std::int16_t> samples) {
    while (!samples.empty()) {
        const std::size_t n = std::min(samples.size(), analysis_.size() - filled_);
        std::copy_n(samples.begin(), n, analysis_.begin() + static_cast<std::ptrdiff_t>(filled_));
        filled_ += n;
        samples = samples.subspan(n);
        if (filled_ == analysis_.size()) ProcessFullBlock();
    }
}

void StreamDecoder::Finish() {
    if (blocks_ == 0 && filled_ == 0) return;
    if (filled_ > 0) {
        HoldTheLastLevel();
        ProcessFullBlock();
    }
    // A mark still keyed ends in a block of silence, whose end then completes it.
    if (decoder_.State.KeyDown) {
        std::fill(analysis_.begin(), analysis_.end(), 0);
        ProcessFullBlock();
    }
    // More silent blocks would not do: a block of silence after sound starts with
    // the fading envelope as its loudest part, which the decoder keys as a dot.
    // The pending character ends as it would at the end of a block with no mark.
    decoder_.Readings.MarkStartedInBlock = false;
    FlushBlock(decoder_, outlet_);
}

// Silence after a stretch of noise would make that noise the loudest part of
// the block and key it as a mark; noise at the level the input ended on keeps
// the block as quiet as the input was. Digital silence stays silence.
void StreamDecoder::HoldTheLastLevel() {
    const std::size_t from = filled_ - std::min(filled_, LevelWindow);
    double power = 0.0;
    for (std::size_t i = from; i < filled_; ++i) power += double(analysis_[i]) * analysis_[i];
    const double deviation = std::sqrt(power / static_cast<double>(filled_ - from));
    GaussianNoise noise(1);
    for (std::size_t i = filled_; i < analysis_.size(); ++i) {
        const double value = deviation == 0.0 ? 0.0 : deviation * noise.Sample();
        analysis_[i] = static_cast<std::int16_t>(std::lround(std::clamp(value, -32768.0, 32767.0)));
    }
}

void StreamDecoder::ProcessFullBlock() {
    ProcessBlock(decoder_, outlet_);
    filled_ = 0;
    ++blocks_;
    if (observer_) observer_(decoder_, blocks_);
}

}  // namespace keylark
