#include "adaptive_mode.h"

#include <algorithm>
#include <array>

#include "core/decoder.h"
#include "core/element_timing.h"
#include "core/processing_cycle.h"
#include "core/text_output.h"
#include "core/text_state.h"

namespace keylark {

namespace {

using adaptive::AdaptiveDecoder;

// Fed to the decoder at most this much at a time, one hop of its tone search.
constexpr std::size_t FeedSamples = AdaptivePieceLength;

// The longest text the decoder prints, "<SK>", with room to spare.
using CharacterText = std::array<char16_t, 8>;

std::u16string_view Wide(std::string_view text, CharacterText& into) {
    const std::size_t n = std::min(text.size(), into.size());
    std::copy_n(text.begin(), n, into.begin());  // the decoder prints plain ASCII
    return {into.data(), n};
}

void EndPaneLine(AdaptiveMode& mode, DecoderOutlet& outlet) {
    if (mode.PaneLineLength == 0) return;
    outlet.AppendToLogView(u"\r\n");
    mode.PaneLineLength = 0;
}

// A character to the pane, the word and the large-type line; a word end to
// the log as the block decoder's words go there.
void ShowText(AdaptiveMode& mode, Decoder& decoder, DecoderOutlet& outlet, std::string_view text) {
    CharacterText wide;
    if (text != " ") {
        const std::u16string_view shown = Wide(text, wide);
        AddCharacter(decoder.Text, shown);
        outlet.AppendToLogView(shown);
        mode.PaneLineLength += shown.size();
        return;
    }
    CompleteWord(decoder, outlet);
    decoder.Text.WordBuffer.Clear();
    if (mode.PaneLineLength >= mode.PaneColumns) {
        EndPaneLine(mode, outlet);
    } else if (mode.PaneLineLength > 0) {
        outlet.AppendToLogView(u" ");
        ++mode.PaneLineLength;
    }
}

// The decoder's texts, in order. Nothing feeds the decoder meanwhile, not
// even from inside a prompt for a full log: the pass is under way.
void ShowPrinted(AdaptiveMode& mode, Decoder& decoder, DecoderOutlet& outlet) {
    const std::string_view printed = mode.Printed;
    std::size_t from = 0;
    for (std::size_t end = printed.find('\n'); end != std::string_view::npos;
         from = end + 1, end = printed.find('\n', from)) {
        ShowText(mode, decoder, outlet, printed.substr(from, end - from));
    }
    mode.Printed.clear();
}

// Takes up to `into.size()` waiting samples; returns how many.
std::size_t TakePending(AdaptiveMode& mode, std::span<std::int16_t> into) {
    const std::size_t n = std::min(into.size(), mode.PendingCount);
    for (std::size_t i = 0; i < n; ++i) {
        into[i] = mode.Pending[(mode.PendingStart + i) % mode.Pending.size()];
    }
    mode.PendingStart = (mode.PendingStart + n) % mode.Pending.size();
    mode.PendingCount -= n;
    return n;
}

void FeedPending(AdaptiveMode& mode, Decoder& decoder, DecoderOutlet& outlet) {
    std::array<std::int16_t, FeedSamples> chunk;
    while (mode.PendingCount > 0) {
        const std::span<const std::int16_t> piece(chunk.data(), TakePending(mode, chunk));
        mode.Scope.AddSamples(piece);
        mode.Engine->Feed(piece);
        ShowPrinted(mode, decoder, outlet);
    }
}

// What the decoder still holds is printed as if silence followed. Its delay
// then holds silence, as at its start, and so does the picture.
void FlushEngine(AdaptiveMode& mode, Decoder& decoder, DecoderOutlet& outlet) {
    mode.Engine->Flush();
    ShowPrinted(mode, decoder, outlet);
    mode.Scope.Clear();
}

void StartAfresh(AdaptiveMode& mode) {
    mode.Engine->Reset();
    mode.Scope.Clear();
    mode.ForgetRequested = false;
}

void ForgetIfAsked(AdaptiveMode& mode, Decoder& decoder, DecoderOutlet& outlet) {
    if (!mode.ForgetRequested) return;
    FlushEngine(mode, decoder, outlet);
    StartAfresh(mode);
}

void Draw(AdaptiveMode& mode, const Decoder& decoder, AdaptiveOutlet& outlet) {
    outlet.DrawAdaptiveScope(
        mode.Scope.Compose(mode.Engine->Readings(), decoder.Text.TickerLine.View()));
    outlet.PresentScope();
}

}  // namespace

AdaptiveMode::AdaptiveMode()
    : Pending(DefaultBlockLength),
      Scope(DefaultBlockLength),
      Engine(std::make_unique<AdaptiveDecoder>(adaptive::AdaptiveSettings{},
                                               [this](std::string_view text) {
                                                   Printed += text;
                                                   Printed += '\n';
                                               })) {
    Printed.reserve(1024);
    Engine->SetTickSink([this](const adaptive::AdaptiveTick& tick) { Scope.AddTick(tick); });
}

void TakePiece(AdaptiveMode& mode, std::span<const std::int16_t> samples) {
    const std::size_t capacity = mode.Pending.size();
    for (const std::int16_t s : samples) {
        // Full: the oldest waiting sample makes room.
        if (mode.PendingCount == capacity) {
            mode.PendingStart = (mode.PendingStart + 1) % capacity;
            --mode.PendingCount;
        }
        mode.Pending[(mode.PendingStart + mode.PendingCount++) % capacity] = s;
    }
}

void RunAdaptiveCycle(AdaptiveMode& mode, Decoder& decoder, AdaptiveOutlet& outlet) {
    if (!mode.Running || !decoder.State.Capturing || mode.PendingCount == 0 ||
        decoder.Guard.PassInProgress) {
        return;
    }
    decoder.Guard.PassInProgress = true;
    ForgetIfAsked(mode, decoder, outlet);
    FeedPending(mode, decoder, outlet);
    Draw(mode, decoder, outlet);
    decoder.Guard.PassInProgress = false;
    if (decoder.State.Capturing) outlet.RearmTimer();
    if (decoder.Guard.StartDeferred) {
        decoder.Guard.StartDeferred = false;
        outlet.StartDeferredCapture();
    }
}

std::uint32_t HandOverAtStart(AdaptiveMode& mode, Decoder& decoder, AdaptiveOutlet& outlet) {
    // A prompt for a full log may open here: nothing may start meanwhile.
    decoder.Guard.PassInProgress = true;
    if (mode.Running) {
        FeedPending(mode, decoder, outlet);
        FlushEngine(mode, decoder, outlet);
        if (mode.ForgetRequested) StartAfresh(mode);
    }
    if (mode.On && !mode.Running) {
        CompletePending(decoder, outlet);
        StartAfresh(mode);
    }
    if (!mode.On && mode.Running) {
        EndPaneLine(mode, outlet);
        Calibrate(decoder);
    }
    mode.Running = mode.On;
    decoder.Guard.PassInProgress = false;
    // A start asked for meanwhile is this one.
    decoder.Guard.StartDeferred = false;
    return mode.On ? AdaptivePieceLength : 0;
}

void ForgetToneAndSpeed(AdaptiveMode& mode) {
    if (mode.Running) mode.ForgetRequested = true;
}

}  // namespace keylark
