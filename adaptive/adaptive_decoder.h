// The adaptive decoder: 16-bit samples at 8000 Hz in, in chunks of any size,
// text out through a callback within about a second of each character's end.
// It finds the tone and the speed by itself and prints nothing where no keyed
// signal is: no tone standing out beside its own noise, or marks too close to
// the noise to tell from it. Everything it needs is allocated when it is made.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "baseband.h"
#include "impulse_limit.h"
#include "key_search.h"
#include "pitch_tracker.h"
#include "sign_table.h"
#include "signal_level.h"
#include "steady_level.h"
#include "sweep_guard.h"

namespace keylark::adaptive {

inline constexpr std::int32_t AdaptiveSampleRate = 8000;
// The key decisions run this many samples behind the newest one fed: the
// pitch search looks at them first.
inline constexpr std::size_t AdaptiveDelaySamples = PowerSpectrum::WindowLength;
// One envelope value, and one key decision, per this many samples.
inline constexpr std::size_t AdaptiveTickSamples = Baseband::Decimation;

struct AdaptiveSettings {
    // Fixes the tone, LowestToneHz to HighestToneHz; unset, it is searched for.
    std::optional<double> ToneHz;
    SignReading Signs = SignReading::Punctuation;
};

struct AdaptiveReadings {
    bool TonePresent = false;
    double ToneHz = 0.0;           // 0 until a tone is found
    double WordsPerMinute = 0.0;   // 0 until the speed is known
    double SignalToNoiseDb = 0.0;  // mark level over the noise after the filter
    bool Squelched = true;  // no keyed signal, or marks too unclear to print: nothing is printed
};

// What the key decisions saw at one tick, for a picture of them.
struct AdaptiveTick {
    double Envelope = 0.0;   // the envelope the decision was made on
    double Threshold = 0.0;  // where key-down and key-up part, in the envelope's units
    bool KeyDown = false;    // the latest decision
};

class AdaptiveDecoder {
  public:
    // Receives each character's text ("A", "<SK>", "*" for an unknown
    // pattern) and " " at each word end.
    using TextSink = std::function<void(std::string_view text)>;
    // Receives every tick's decision, AdaptiveTickSamples samples apart.
    using TickSink = std::function<void(const AdaptiveTick& tick)>;

    // Throws std::invalid_argument for a fixed tone out of range or no sink.
    AdaptiveDecoder(const AdaptiveSettings& settings, TextSink sink);
    AdaptiveDecoder(const AdaptiveDecoder&) = delete;
    AdaptiveDecoder& operator=(const AdaptiveDecoder&) = delete;

    void Feed(std::span<const std::int16_t> samples);
    // The end of the input: decodes what is still delayed and prints what is
    // pending, as if silence followed. Feeding may go on afterwards.
    void Flush();
    // Forgets the tone and the speed, and what is still delayed: listening
    // starts afresh. A fixed tone stays.
    void Reset();
    // Null: no ticks are reported.
    void SetTickSink(TickSink sink) { tickSink_ = std::move(sink); }

    AdaptiveReadings Readings() const;

  private:
    class Printer : public ElementSink {
      public:
        Printer(SignReading signs, TextSink sink) : table_(signs), sink_(std::move(sink)) {}
        void OnCharacter(ElementPattern pattern) override { sink_(table_.Look(pattern)); }
        void OnWordEnd() override { sink_(" "); }
        const SignTable& Table() const { return table_; }

      private:
        SignTable table_;
        TextSink sink_;
    };

    void Start();
    void Decode(std::span<const std::int16_t> delayed);
    void OnTick();
    bool MarksClear();
    void FollowTone(ToneChange change);
    void Retune(ToneChange change);
    void UpdateNoise();
    void FitAverage();

    Printer printer_;
    std::optional<double> fixedToneHz_;
    TickSink tickSink_;
    PitchTracker pitch_;
    Baseband baseband_;
    SignalLevel level_;
    SteadyLevel steady_;
    SweepGuard guard_;
    ImpulseLimit limit_;
    SearchTables tables_;
    KeySearch search_;

    // The newest half second: the pitch search looks at it while the key
    // decisions run that far behind, so a tone is found before its first mark.
    std::vector<std::int16_t> ring_;
    std::size_t position_ = 0;
    bool wasOpen_ = false;     // characters were printed at the last tick
    bool marksClear_ = false;  // the squelch on the marks' clarity is open
    std::uint64_t decided_ = 0;  // characters the search had learnt the level from
    int quietTicks_ = 0;  // ticks since the tone went, counted up to forgetting
};

}  // namespace keylark::adaptive
