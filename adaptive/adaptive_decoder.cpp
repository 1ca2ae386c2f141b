#include "adaptive_decoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

namespace keylark::adaptive {

namespace {

constexpr std::size_t DelaySamples = AdaptiveDelaySamples;
// A spectrum every 256 ms; the ring holds two of these hops.
constexpr std::size_t HopSamples = DelaySamples / 2;
// The average the signal's level is learnt through spans this much of a
// dot: within 2 dB of the matched filter's gain on noise. Until the speed
// is known, and in the baseband's own, 24 ms: still a peak on a dot at 60 WPM.
constexpr double AverageDots = 0.6;
constexpr int StartAverageTicks = 24;
constexpr int LeastAverageTicks = 4;
// Smaller changes of the speed leave the average as it is.
constexpr double AverageChange = 0.12;
// After this long without a tone the next transmission may be another
// station's: its speed and strength are learnt afresh from its first marks.
constexpr int ForgetAfterTicks = 3000;
constexpr std::size_t EndingGapTicks = 512;
static_assert(AdaptiveSampleRate / Baseband::Decimation == SweepGuard::TicksPerSecond);
// Marks that have not stood 7.5 dB over the noise through that average
// (about 5 dB under the noise in 500 Hz at 20 WPM) are copied more wrong
// than right: nothing is printed from them until they do. Once they have,
// the squelch closes only under 6 dB (6.5 dB under the noise): the level
// learnt from a weak signal's marks scatters by a dB either way, and a
// squelch closing at each dip dropped the characters of a signal that was
// copied.
constexpr double SquelchCloseDb = 6.0;
constexpr double SquelchOpenDb = 7.5;
// Under this the marks are weak enough that the search's lanes gain on one
// another by chance by more than on a clear signal.
constexpr double WeakMarksDb = 10.0;
// Under this the level learnt scatters by a dB or more tick by tick, which
// costs the search more than the steady level's lag behind a receiver's
// AGC or a crash would; over it the level learnt is weighed as it stands.
constexpr double SteadyLevelDb = 13.0;

const AdaptiveSettings& Checked(const AdaptiveSettings& settings) {
    if (settings.ToneHz &&
        !(*settings.ToneHz >= LowestToneHz && *settings.ToneHz <= HighestToneHz)) {
        throw std::invalid_argument("the tone must lie between 150 and 2500 Hz");
    }
    return settings;
}

AdaptiveDecoder::TextSink Checked(AdaptiveDecoder::TextSink sink) {
    if (!sink) throw std::invalid_argument("the decoder needs somewhere to put its text");
    return sink;
}

}  // namespace

AdaptiveDecoder::AdaptiveDecoder(const AdaptiveSettings& settings, TextSink sink)
    : printer_(Checked(settings).Signs, Checked(std::move(sink))),
      fixedToneHz_(settings.ToneHz),
      pitch_(settings.ToneHz),
      tables_(printer_.Table()),
      search_(tables_, printer_),
      ring_(DelaySamples) {
    Start();
}

void AdaptiveDecoder::Start() {
    baseband_.SetAverageTicks(StartAverageTicks);
    level_.SetAverageTicks(StartAverageTicks);
    if (fixedToneHz_) baseband_.Tune(*fixedToneHz_, true);
}

void AdaptiveDecoder::Reset() {
    pitch_ = PitchTracker(fixedToneHz_);
    baseband_ = Baseband{};
    level_ = SignalLevel{};
    guard_.Reset();
    limit_.Reset();
    search_.Reset();
    std::fill(ring_.begin(), ring_.end(), std::int16_t{0});
    position_ = 0;
    wasOpen_ = false;
    marksClear_ = false;
    quietTicks_ = 0;
    Start();
}

void AdaptiveDecoder::Feed(std::span<const std::int16_t> samples) {
    while (!samples.empty()) {
        const std::size_t n = std::min(samples.size(), HopSamples - position_ % HopSamples);
        // The ring's oldest samples leave it into the decoder as the new ones
        // take their place; a hop never wraps round the ring.
        const std::span<std::int16_t> slots(ring_.data() + position_, n);
        Decode(slots);
        std::copy_n(samples.begin(), n, slots.begin());
        samples = samples.subspan(n);
        position_ = (position_ + n) % DelaySamples;
        if (position_ % HopSamples != 0) continue;
        const std::span<const std::int16_t> ring(ring_);
        FollowTone(pitch_.Analyse(ring.subspan(position_), ring.first(position_)));
    }
}

void AdaptiveDecoder::Flush() {
    // Silence through the delay, the level's look-ahead, and a gap after
    // the last mark long enough to end a character at 5 WPM.
    static constexpr std::array<std::int16_t, 512> Silence{};
    constexpr std::size_t FlushSamples =
        DelaySamples + (SignalLevel::LookAheadTicks + EndingGapTicks) * Baseband::Decimation;
    for (std::size_t fed = 0; fed < FlushSamples; fed += Silence.size()) Feed(Silence);
    search_.EndOfSignal();
}

AdaptiveReadings AdaptiveDecoder::Readings() const {
    AdaptiveReadings readings;
    const ToneEstimate& tone = pitch_.Estimate();
    readings.TonePresent = tone.Present;
    readings.Squelched = !tone.Present || !marksClear_;
    readings.ToneHz = tone.Found ? tone.ToneHz : 0.0;
    // PARIS: a dot of 1200 ms / WPM.
    if (search_.SpeedKnown()) readings.WordsPerMinute = 1200.0 / search_.UnitTicks();
    readings.SignalToNoiseDb = level_.SignalOverNoiseDb();
    return readings;
}

void AdaptiveDecoder::Decode(std::span<const std::int16_t> delayed) {
    baseband_.Mix(delayed, [this](double) { OnTick(); });
}

bool AdaptiveDecoder::MarksClear() {
    const double db = level_.ClarityDb();
    marksClear_ = marksClear_ ? db >= SquelchCloseDb : db >= SquelchOpenDb;
    return marksClear_;
}

void AdaptiveDecoder::OnTick() {
    const bool present = pitch_.Estimate().Present;
    // Without a tone the ticks are gaps: what is pending ends, and the
    // signal's level is kept for its return.
    const std::complex<double> newest = guard_.Push(present ? baseband_.NewestTick() : 0.0);
    limit_.Push(newest);
    // The level's average ends at the newest tick: while a swept carrier
    // lies within the average's own band (its first null, 1000 Hz over its
    // ticks) about the average's middle, its beat with the tone stands in
    // the average's values, and they teach the level nothing.
    const double average = level_.AverageTicks();
    const double middle = static_cast<double>(guard_.Pushed() - 1) - 0.5 * average;
    const std::complex<double> tick =
        level_.Push(newest, !guard_.Within(middle, SweepGuard::TicksPerSecond / average));
    // The tick handed on is that many older than the one pushed.
    const std::int64_t handedOn = guard_.Pushed() - 1 - static_cast<std::int64_t>(SignalLevel::LookAheadTicks);
    const bool crossed = guard_.Crossed(handedOn);
    const bool open = present && MarksClear();
    // What was found while the squelch was open is printed as it closes.
    if (wasOpen_ && !open) search_.EndOfSignal();
    search_.SetOpen(open);
    search_.SetMarksWeak(level_.ClarityDb() < WeakMarksDb);
    // Until a character has been decided the level is the signal's first
    // marks' own.
    if (search_.Decided() == 0) steady_.Reset();
    const double amplitude = steady_.Push(level_.Amplitude(), level_.ClarityDb() < SteadyLevelDb);
    const double noise = level_.TickNoisePower();
    search_.Step(limit_.Limit(tick, amplitude, noise), amplitude, noise, crossed);
    // A character newly printed: its marks tell the level (after the
    // search is reset, the count starts again).
    if (search_.Decided() != decided_) {
        if (search_.Decided() > decided_) level_.Calibrate(search_.MarkShare());
        decided_ = search_.Decided();
    }
    wasOpen_ = open;
    quietTicks_ = present ? 0 : std::min(quietTicks_ + 1, ForgetAfterTicks + 1);
    if (quietTicks_ == ForgetAfterTicks) {
        search_.Reset();
        level_.Reset();
    }
    if (tickSink_) tickSink_({level_.Envelope(), level_.Threshold(), search_.KeyDown()});
    FitAverage();
}

void AdaptiveDecoder::FollowTone(ToneChange change) {
    if (change != ToneChange::None) Retune(change);
    UpdateNoise();
}

// The noise in a tick, the mean of 8 samples, from the noise near the tone
// in a spectrum bin, which sums the window's squares (3/8 of its length).
void AdaptiveDecoder::UpdateNoise() {
    constexpr double WindowSquares = 0.375 * static_cast<double>(PowerSpectrum::WindowLength);
    level_.SetTickNoisePower(pitch_.Estimate().NoiseBinPower /
                                  (WindowSquares * Baseband::Decimation));
}

void AdaptiveDecoder::Retune(ToneChange change) {
    const double toneHz = pitch_.Estimate().ToneHz;
    if (change == ToneChange::Drifted) {
        baseband_.Tune(toneHz, false);
        return;
    }
    search_.EndOfSignal();
    search_.Reset();
    level_.Reset();
    guard_.Reset();
    baseband_.Tune(toneHz, true);
}

void AdaptiveDecoder::FitAverage() {
    const int wanted =
        search_.SpeedKnown()
            ? std::clamp(static_cast<int>(std::lround(AverageDots * search_.UnitTicks())),
                         LeastAverageTicks, SignalLevel::MaxAverageTicks)
            : StartAverageTicks;
    const int current = level_.AverageTicks();
    if (std::abs(wanted - current) <= AverageChange * current) return;
    level_.SetAverageTicks(wanted);
}

}  // namespace keylark::adaptive
