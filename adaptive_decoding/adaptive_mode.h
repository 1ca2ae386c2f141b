// The programs' Adaptive Decoding mode: while it is on, the captured audio
// goes in short pieces to the adaptive decoder instead of the block decoder,
// its characters go to the text pane as they come and to the decoder's text
// stores (word, log, large-type line) as the block decoder's do, and the
// scope shows its picture. The shell owns one of these beside the Decoder.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "adaptive/adaptive_decoder.h"
#include "adaptive_outlet.h"
#include "adaptive_scope.h"

namespace keylark {

struct Decoder;

// The capture ring's buffers in this mode: 256 ms, so that each character
// reaches the pane well within 1.5 s of its end (the decoder itself takes
// about 0.6 s), while ten of them still hold 2.56 s of sound.
inline constexpr std::uint32_t AdaptivePieceLength = 2048;

// Where a word ends on the pane: a blank, or a line break once the line is
// this long, so that the text reads down the pane rather than off its side.
inline constexpr std::size_t DefaultPaneColumns = 28;

struct AdaptiveMode {
    AdaptiveMode();
    AdaptiveMode(const AdaptiveMode&) = delete;
    AdaptiveMode& operator=(const AdaptiveMode&) = delete;

    bool On = false;       // the user's choice
    bool Running = false;  // the ring that runs (or ran last) feeds the adaptive decoder
    bool ForgetRequested = false;  // Calibrate: forget the tone and speed before the next piece
    std::size_t PaneColumns = DefaultPaneColumns;
    std::size_t PaneLineLength = 0;  // characters written on the pane's last line

    // Samples from capture waiting for the next timer tick. A prompt that
    // holds the decoding up meanwhile keeps the newest block's worth.
    std::vector<std::int16_t> Pending;
    std::size_t PendingStart = 0;
    std::size_t PendingCount = 0;

    // Each text the decoder printed while it was last fed, "\n" after each.
    std::string Printed;
    AdaptiveScope Scope;
    std::unique_ptr<adaptive::AdaptiveDecoder> Engine;
};

// Capture's sink: the samples wait for the next tick.
void TakePiece(AdaptiveMode& mode, std::span<const std::int16_t> samples);

// One tick of the processing timer in this mode: feeds what has arrived,
// shows what the decoder printed, then draws and presents the picture and
// sets the timer again. Nothing happens while a pass (of either decoder) is
// interrupted by a prompt, or when nothing is waiting.
void RunAdaptiveCycle(AdaptiveMode& mode, Decoder& decoder, AdaptiveOutlet& outlet);

// Before capture starts (never inside a pass): a run of the adaptive decoder
// before it is brought to an end (what is waiting and what is delayed
// decoded, as if silence followed); a decoder just chosen takes over from the
// other (the block decoder's pending character and word are completed, or it
// starts as after Calibrate). Returns the ring's buffer length for capture:
// AdaptivePieceLength, or 0 for the block decoder's blocks.
std::uint32_t HandOverAtStart(AdaptiveMode& mode, Decoder& decoder, AdaptiveOutlet& outlet);

// Calibrate while the mode runs: the decoder forgets its tone and speed
// before it is fed again, after it has printed what it still held.
void ForgetToneAndSpeed(AdaptiveMode& mode);

}  // namespace keylark
