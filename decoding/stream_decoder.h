// Runs the decoder over a stream of samples as the live program does: in
// whole blocks, and at the end with the silence that lets the last
// character and word complete.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace keylark {

struct Decoder;
class DecoderOutlet;

class StreamDecoder {
  public:
    // Called after each processed block with its number, counted from 1.
    using BlockObserver = std::function<void(const Decoder&, std::int32_t block)>;

    // Points the decoder's buffers at storage of its own and starts it as
    // a capture start does.
    StreamDecoder(Decoder& decoder, DecoderOutlet& outlet, BlockObserver observer = {});

    // Processes every block the samples complete.
    void Feed(std::span<const std::int16_t> samples);
    // Processes the last partial block, padded with noise at the level the
    // input ended on (silence after silence), then completes whatever is
    // pending. A stream that gave no samples processes nothing.
    void Finish();

  private:
    void HoldTheLastLevel();
    void ProcessFullBlock();

    Decoder& decoder_;
    DecoderOutlet& outlet_;
    BlockObserver observer_;
    std::vector<std::int16_t> analysis_;
    std::vector<double> envelope_;
    std::size_t filled_ = 0;
    std::int32_t blocks_ = 0;
};

}  // namespace keylark
