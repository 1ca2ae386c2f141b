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
// The moving average spans this much of a dot: within 2 dB of the matched
// filter's gain on noise, and short enough that the gaps of a speed doubled
// since it was learnt still show. Until the speed is known, 24 ms: still a
// peak on a dot at 60 WPM, and some gain on noise for the slower speeds.
constexpr double AverageDots = 0.6;
constexpr double JoinedAverageDots = 0.4;
constexpr int StartAverageTicks = 24;
constexpr int LeastAverageTicks = 4;
// Smaller changes of the speed leave the filter as it is.
constexpr double AverageChange = 0.12;
// After this long without a tone the next transmission may be another
// station's: its speed and strength are learnt afresh from its first marks.
constexpr int ForgetAfterTicks = 3000;
// Marks that stand on average less than 8 dB over the noise (2.5 times its
// RMS) are as much noise as signal: nothing is printed from them until they
// stand 9 dB over it again. A signal that weak is not copied; what noise
// makes of it is not printed.
constexpr double SquelchCloseDb = 8.0;
constexpr double SquelchOpenDb = 9.0;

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
      timing_(printer_),
      ring_(DelaySamples) {
    Start();
}

void AdaptiveDecoder::Start() {
    baseband_.SetAverageTicks(StartAverageTicks);
    detector_.SetAverageTicks(StartAverageTicks);
    if (fixedToneHz_) baseband_.Tune(*fixedToneHz_, true);
}

void AdaptiveDecoder::Reset() {
    pitch_ = PitchTracker(fixedToneHz_);
    baseband_ = Baseband{};
    detector_ = KeyDetector{};
    timing_.Reset();
    std::fill(ring_.begin(), ring_.end(), std::int16_t{0});
    position_ = 0;
    wasOpen_ = false;
    marksClear_ = false;
    quietTicks_ = 0;
    keyDown_ = false;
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
    // Silence through the delay, the baseband's average and the decisions'
    // look-ahead behind it.
    static constexpr std::array<std::int16_t, 512> Silence{};
    constexpr std::size_t FlushSamples =
        DelaySamples + 2 * Baseband::MaxAverageTicks * Baseband::Decimation;
    for (std::size_t fed = 0; fed < FlushSamples; fed += Silence.size()) Feed(Silence);
    timing_.EndOfSignal();
}

AdaptiveReadings AdaptiveDecoder::Readings() const {
    AdaptiveReadings readings;
    const ToneEstimate& tone = pitch_.Estimate();
    readings.TonePresent = tone.Present;
    // Held with no tone, or kept from the timing while the marks are unclear.
    readings.Squelched = !tone.Present || (detector_.Primed() && !marksClear_);
    readings.ToneHz = tone.Found ? tone.ToneHz : 0.0;
    // PARIS: a dot of 1200 ms / WPM.
    if (timing_.SpeedKnown()) readings.WordsPerMinute = 1200.0 / timing_.UnitTicks();
    if (detector_.NoiseLevel() > 0.0 && detector_.SignalLevel() > 0.0) {
        readings.SignalToNoiseDb =
            20.0 * std::log10(detector_.SignalLevel() / detector_.NoiseLevel());
    }
    return readings;
}

void AdaptiveDecoder::Decode(std::span<const std::int16_t> delayed) {
    baseband_.Mix(delayed, [this](double envelope) { OnTick(envelope); });
}

bool AdaptiveDecoder::MarksClear() {
    if (!detector_.Primed()) return true;  // the first marks are held by the timing
    const double db = detector_.MarksOverNoiseDb();
    marksClear_ = marksClear_ ? db >= SquelchCloseDb : db >= SquelchOpenDb;
    return marksClear_;
}

void AdaptiveDecoder::OnTick(double envelope) {
    const bool present = pitch_.Estimate().Present;
    detector_.Push(envelope, baseband_.OnTone());
    bool keyDown = false;
    while (detector_.DecideNext(!present, keyDown)) {
        const bool open = present && MarksClear();
        if (open) {
            timing_.Step(keyDown);
        } else if (wasOpen_) {
            timing_.EndOfSignal();
        }
        quietTicks_ = present ? 0 : std::min(quietTicks_ + 1, ForgetAfterTicks + 1);
        if (quietTicks_ == ForgetAfterTicks) {
            timing_.Reset();
            detector_.Reset();
        }
        wasOpen_ = open;
        keyDown_ = keyDown;
    }
    if (tickSink_) {
        // The middle of the detector's hysteresis, back in the envelope's
        // units: the envelope is the amplitude with the noise power on top.
        const double half = 0.5 * detector_.SignalLevel();
        const double noise = detector_.NoiseLevel();
        tickSink_({envelope, std::sqrt(half * half + noise * noise), keyDown_});
    }
    if (!keyDown_) FitAverage();
}

void AdaptiveDecoder::FollowTone(ToneChange change) {
    if (change != ToneChange::None) Retune(change);
    UpdateNoise();
}

// The noise in the baseband's average of 8 M samples, from the noise near the
// tone in a spectrum bin, which sums the window's squares (3/8 of its length).
void AdaptiveDecoder::UpdateNoise() {
    constexpr double WindowSquares = 0.375 * static_cast<double>(PowerSpectrum::WindowLength);
    const double samplesAveraged =
        static_cast<double>(Baseband::Decimation * baseband_.AverageTicks());
    detector_.SetNoisePower(pitch_.Estimate().NoiseBinPower / (WindowSquares * samplesAveraged));
}

void AdaptiveDecoder::Retune(ToneChange change) {
    const double toneHz = pitch_.Estimate().ToneHz;
    if (change == ToneChange::Drifted) {
        baseband_.Tune(toneHz, false);
        return;
    }
    timing_.EndOfSignal();
    timing_.Reset();
    detector_.Reset();
    baseband_.Tune(toneHz, true);
}

void AdaptiveDecoder::FitAverage() {
    // Marks running together may mean faster sending than the speed says:
    // a shorter average lets the gaps through until the speed has caught up.
    const double dots = timing_.MarksJoining() ? JoinedAverageDots : AverageDots;
    const int wanted = timing_.SpeedKnown()
                           ? std::clamp(static_cast<int>(std::lround(dots * timing_.UnitTicks())),
                                        LeastAverageTicks, Baseband::MaxAverageTicks)
                           : StartAverageTicks;
    const int current = baseband_.AverageTicks();
    if (std::abs(wanted - current) <= AverageChange * current) return;
    baseband_.SetAverageTicks(wanted);
    detector_.SetAverageTicks(wanted);
    UpdateNoise();
}

}  // namespace keylark::adaptive
