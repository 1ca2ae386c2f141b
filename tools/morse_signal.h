// Keyed Morse test signals: text in, 16-bit samples out, the same on every
// platform for the same options and seed. keylark-gen writes them to files;
// the tests feed them to the decoder.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "tools/receiver_model.h"

namespace keylark {

struct SignalOptions {
    double WordsPerMinute = 20.0;  // dot = 1.2 / wpm seconds (PARIS)
    double ToneHz = 700.0;
    double Amplitude = 0.5;  // peak, fraction of 16-bit full scale
    // White noise: tone power to noise power in a 500 Hz band; none = clean.
    std::optional<double> SnrDb;
    std::uint32_t Seed = 1;
    std::int32_t SampleRate = 8000;
    double LeadSeconds = 1.0, TrailSeconds = 1.0;  // silence (or noise) before and after
    double EdgeMs = 5.0;                           // raised-cosine key edges
    // Standard spacing; larger values give Farnsworth spacing.
    double CharacterGapDots = 3.0, WordGapDots = 7.0;
    // What the receiver does to the tone and the white noise together; its
    // levels are relative to the tone's peak, its random parts follow the seed.
    ReceiverOptions Receiver;
};

// Keys text (letters case-insensitive, digits, the table's punctuation,
// blanks as word gaps) in Morse. Throws std::invalid_argument naming the
// first character it cannot key, or receiver options it cannot use.
std::vector<std::int16_t> KeyText(std::string_view text, const SignalOptions& options);

// The element pattern the generator keys for one character ("" if none).
std::u16string_view PatternFor(char c);

}  // namespace keylark
