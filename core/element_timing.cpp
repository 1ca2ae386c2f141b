#include "element_timing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "decoder_outlet.h"
#include "text_output.h"

namespace keylark {

std::int32_t RunningAverage(History& history, std::int32_t& count, std::int32_t v) {
    if (count < static_cast<std::int32_t>(HistorySlots)) {
        history[static_cast<std::size_t>(count)] = v;
        ++count;
    } else {
        std::shift_left(history.begin(), history.end(), 1);
        history.back() = v;
    }
    const std::int32_t sum = std::accumulate(history.begin(), history.begin() + count, 0);
    return sum / count;
}

std::int32_t Speed(std::int32_t sampleRate, std::int32_t dotLength) {
    // dotLength is at least 200 here (marks are at least MinimumRun long).
    return static_cast<std::int32_t>(std::trunc(static_cast<double>(sampleRate) * 1.2 / dotLength));
}

namespace {

// A position later than the current index belongs to the previous block.
std::int32_t MoveIntoPast(std::int32_t& position, std::int32_t i, std::int32_t blockLength) {
    if (position > i) position -= blockLength;
    return i - position;
}

void CharacterEnded(Decoder& decoder, DecoderOutlet& outlet) {
    TextState& text = decoder.Text;
    CompleteCharacter(text);
    outlet.AppendToLogView(text.ElementPattern.View());
    outlet.AppendToLogView(u"|");
    text.ElementPattern.Clear();
}

void WordEnded(Decoder& decoder, DecoderOutlet& outlet) {
    TextState& text = decoder.Text;
    CompleteWord(decoder, outlet);
    outlet.AppendToLogView(text.WordBuffer.View());
    outlet.AppendToLogView(u"\r\n");
    text.WordBuffer.Clear();
    text.ElementPattern.Clear();
}

void KeyDownEdge(Decoder& decoder, DecoderOutlet& outlet, std::int32_t i,
                 std::int32_t blockLength) {
    DecoderState& st = decoder.State;
    const std::int32_t gap = MoveIntoPast(st.GapStart, i, blockLength);
    if (gap < MinimumRun) return;
    decoder.Readings.MarkStartedInBlock = true;
    if (gap > WordGapDots * st.DotLength) {
        st.WordGapAverage = RunningAverage(st.WordGapHistory, st.WordGapCount, gap);
    }
    if (gap > CharacterGapDots * st.DotLength) CharacterEnded(decoder, outlet);
    // Read afresh: a command run inside a prompt above may have recalibrated.
    if (gap > WordGapDots * st.DotLength) WordEnded(decoder, outlet);
    st.MarkStart = i;
    st.KeyDown = true;
}

void AddCalibrationMark(DecoderState& st, std::int32_t length, std::int32_t blockLength,
                        std::int32_t sampleRate) {
    if (st.CalibrationCount >= CalibrationMarkCount) return;
    st.CalibrationMarks[static_cast<std::size_t>(st.CalibrationCount)] = length;
    if (++st.CalibrationCount < CalibrationMarkCount) return;
    const auto [lo, hi] =
        std::minmax_element(st.CalibrationMarks.begin(), st.CalibrationMarks.end());
    st.DotLength = (std::min(*lo, blockLength) + std::max(*hi, 0)) / 4;
    st.WordsPerMinute = Speed(sampleRate, st.DotLength);
}

void KeyUpEdge(Decoder& decoder, DecoderOutlet& outlet, std::int32_t i, std::int32_t blockLength) {
    DecoderState& st = decoder.State;
    const std::int32_t length = MoveIntoPast(st.MarkStart, i, blockLength);
    if (length < MinimumRun) return;
    const std::int32_t sampleRate = decoder.Settings.SampleRate;
    AddCalibrationMark(st, length, blockLength, sampleRate);
    const bool isDash = length > DashDots * st.DotLength;
    outlet.DrawMark(st.MarkStart, i, isDash);
    // More than 11 elements are dropped: such a pattern matches no character anyway.
    decoder.Text.ElementPattern.Append(isDash ? u"-" : u".");
    if (!isDash && st.CalibrationCount >= CalibrationMarkCount) {
        st.DotLength = RunningAverage(st.DotHistory, st.DotHistoryCount, length);
        st.WordsPerMinute = Speed(sampleRate, st.DotLength);
    }
    st.GapStart = i;
    st.KeyDown = false;
}

// Two envelope values and their comparison masks, in the compiler's vector
// extension: plain C++ offers no way to test several values at once.
using EnvelopePair = double __attribute__((vector_size(16)));
using MaskPair = std::int64_t __attribute__((vector_size(16)));

// The first index from i on whose envelope lies on the other side of the
// threshold from the key (NaN is not above), or blockLength.
std::int32_t NextCrossing(const double* envelope, double threshold, bool keyDown, std::int32_t i,
                          std::int32_t blockLength) {
    // Edges are rare: whole runs of samples are tested at once, then the one
    // run that holds the edge sample by sample.
    constexpr std::int32_t Run = 16;
    const EnvelopePair level = {threshold, threshold};
    const MaskPair key = keyDown ? MaskPair{-1, -1} : MaskPair{0, 0};
    while (i + Run <= blockLength) {
        MaskPair crossed = {0, 0};
        for (std::int32_t k = 0; k < Run; k += 2) {
            EnvelopePair pair;
            std::memcpy(&pair, envelope + i + k, sizeof pair);
            crossed |= (pair > level) ^ key;
        }
        if ((crossed[0] | crossed[1]) != 0) break;
        i += Run;
    }
    while (i < blockLength && (envelope[i] > threshold) == keyDown) ++i;
    return i;
}

}  // namespace

void DecideElements(Decoder& decoder, DecoderOutlet& outlet) {
    const std::int32_t blockLength = static_cast<std::int32_t>(decoder.Settings.BlockLength);
    const double* envelope = decoder.Buffers.EnvelopeArray;
    const double threshold = decoder.Readings.Threshold;
    for (std::int32_t i = 0; i < blockLength; ++i) {
        i = NextCrossing(envelope, threshold, decoder.State.KeyDown, i, blockLength);
        if (i == blockLength) break;
        // An edge too soon after the last one leaves the key as it was; the
        // next sample is looked at again against the same key state.
        if (decoder.State.KeyDown) {
            KeyUpEdge(decoder, outlet, i, blockLength);
        } else {
            KeyDownEdge(decoder, outlet, i, blockLength);
        }
    }
}

void FlushBlock(Decoder& decoder, DecoderOutlet& outlet) {
    if (decoder.Readings.MarkStartedInBlock || decoder.Text.ElementPattern.Empty()) return;
    CharacterEnded(decoder, outlet);
    WordEnded(decoder, outlet);
}

void CompletePending(Decoder& decoder, DecoderOutlet& outlet) {
    const TextState& text = decoder.Text;
    if (text.ElementPattern.Empty() && text.WordBuffer.Empty()) return;
    if (!text.ElementPattern.Empty()) CharacterEnded(decoder, outlet);
    WordEnded(decoder, outlet);
}

}  // namespace keylark
