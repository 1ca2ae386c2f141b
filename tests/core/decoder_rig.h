// A decoder over test-owned working buffers, as capture leaves it right
// after a start: capturing, full-scale range trackers, zero-filled buffers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/decoder.h"

namespace keylark {

struct DecoderRig {
    explicit DecoderRig(std::uint32_t blockLength = DefaultBlockLength)
        : samples(blockLength), envelope(blockLength) {
        Decoder& d = *decoder;
        d.Settings.BlockLength = blockLength;
        d.Buffers.AnalysisBuffer = samples.data();
        d.Buffers.EnvelopeArray = envelope.data();
        d.Buffers.AnalysisBufferBytes = blockLength * sizeof(std::int16_t);
        d.State.Capturing = true;
        d.State.RangeHigh = 32767;
        d.State.RangeLow = -32768;
    }

    // A finished capture buffer: the whole block is copied in and counted.
    void DeliverBlock(std::span<const std::int16_t> block) {
        std::copy_n(block.begin(), samples.size(), samples.begin());
        ++decoder->State.BlockCount;
    }

    Decoder& operator*() { return *decoder; }
    Decoder* operator->() { return decoder.get(); }

    // On the heap: the log store alone is some 128 KiB.
    std::unique_ptr<Decoder> decoder = std::make_unique<Decoder>();
    std::vector<std::int16_t> samples;
    std::vector<double> envelope;
};

}  // namespace keylark
