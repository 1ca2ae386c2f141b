// Keyed Morse test signals: text in, 16-bit samples out, the same on every
// platform for the same options and seed. keylark-gen writes them to files;
// the tests feed them to the decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "signal/gaussian_noise.h"
#include "signal/receiver_model.h"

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

// KeyText a piece at a time, so that neither a long text nor a slow speed
// needs the whole signal in memory: the same samples, as they are made.
class MorseKeyer {
  public:
    // Throws std::invalid_argument as KeyText does, and for a signal longer
    // than a double counts exactly.
    MorseKeyer(std::string_view text, const SignalOptions& options);

    // The samples in all.
    std::uint64_t Length() const { return length_; }
    // Fills the front of out with the next samples; 0 at the end.
    std::size_t Next(std::span<std::int16_t> out);

    // Where the keying's dot-length slots lie, as a receiver told the exact
    // timing knows it: the first mark starts FirstSampleAt samples in (sample
    // n stands for the moment n + 0.5), every slot is SlotSamples long and the
    // last mark ends with the last of the Count slots. Whole slots with the
    // standard spacing; a Farnsworth gap of a fraction of a dot has none.
    struct Slots {
        double FirstSampleAt;
        double SlotSamples;
        std::size_t Count;
    };
    Slots KeyingSlots() const;
    // The tone's peak and the white noise's deviation, in sample units.
    double TonePeak() const { return peak_; }
    double NoiseDeviation() const { return deviation_; }
    // The samples made so far that lay beyond full scale and were clipped:
    // where there are many, the tone and the noise are not what was asked.
    std::uint64_t Clipped() const { return clipped_; }

    // One key-down, from its start to its end in dot lengths after the lead.
    struct MarkSpan {
        double StartDots;
        double EndDots;
    };

  private:
    double GainAt(double t);

    SignalOptions options_;
    std::vector<MarkSpan> marks_;
    double dotSamples_ = 0, edgeSamples_ = 0, lead_ = 0, peak_ = 0, deviation_ = 0;
    std::uint64_t length_ = 0;
    std::uint64_t made_ = 0;
    std::uint64_t clipped_ = 0;
    std::size_t next_ = 0;  // the first mark whose trailing edge is not yet over
    std::optional<GaussianNoise> noise_;
    std::optional<ReceiverModel> receiver_;
};

// The element pattern the generator keys for one character ("" if none).
std::u16string_view PatternFor(char c);

}  // namespace keylark
