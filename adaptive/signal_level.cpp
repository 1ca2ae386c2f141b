#include "signal_level.h"

#include <algorithm>
#include <cmath>

namespace keylark::adaptive {

namespace {

// The level moves this share of the way to each value that stands nearer
// the mark than the noise: about 50 ms of marks to follow a change. The
// first marks' values move it faster, so that the first dot is weighed at
// about its own level even at 60 WPM.
constexpr double LevelWeight = 1.0 / 48.0;
constexpr double FirstLevelWeight = 1.0 / 8.0;
constexpr int FirstMarkTicks = 48;
// A value far over the mark (a crash of static, a receiver's AGC letting
// the start of a mark through at the noise's gain) moves the level as one
// four times the mark's power would.
constexpr double MostStepPowers = 4.0;
// Until a mark has been seen, and after a long fade, the level is taken as
// no less than the noise.
constexpr double LeastSignalOverNoise = 4.0;
// Below this the samples' rounding is all there is.
constexpr double LeastNoisePower = 1e-6;
// A rise this far over the noise's power, under half the level's, is a
// faded mark's (noise alone stays there for half the average once in
// thousands of tries).
constexpr double RiseOverNoise = 9.0;
constexpr double FadeWeight = 1.0;
// The marks' power as decided moves the calibration this share of the way,
// within these bounds: slowly, as it corrects what the noise does to the
// level learnt, and a fade is the level's own to follow.
constexpr double CalibrationWeight = 0.05;
constexpr double LeastCalibration = 0.25;
constexpr double MostCalibration = 2.0;
// The clarity follows the level over about a second.
constexpr double ClarityWeight = 1.0 / 1000.0;
// The running sums gather rounding; they are summed afresh this often.
constexpr int ResumTicks = 4096;

}  // namespace

void SignalLevel::Reset() {
    signalPower_ = 0.0;
    markTicks_ = 0;
    calibration_ = 1.0;
    calibrated_ = false;
    clarityDb_ = 0.0;
}

void SignalLevel::Calibrate(double share) {
    const double ratio = std::clamp(share * calibration_, LeastCalibration, MostCalibration);
    calibration_ += CalibrationWeight * (ratio - calibration_);
    if (!calibrated_) clarityDb_ = SignalOverNoiseDb();
    calibrated_ = true;
}

void SignalLevel::SetAverageTicks(int ticks) {
    averageTicks_ = std::clamp(ticks, 1, MaxAverageTicks);
    Resum();
}

double SignalLevel::TickNoisePower() const {
    return std::max(tickNoise_, LeastNoisePower);
}

double SignalLevel::AveragedNoise() const {
    return TickNoisePower() / averageTicks_;
}

void SignalLevel::Resum() {
    auto sum = [this](std::size_t back) {
        std::complex<double> total{};
        for (int i = 0; i < averageTicks_; ++i) {
            total += ticks_[(newest_ + 2 * RingTicks - back - static_cast<std::size_t>(i)) % RingTicks];
        }
        return total;
    };
    newestSum_ = sum(0);
    weighedSum_ = sum(LookAheadTicks);
    sinceResum_ = 0;
}

void SignalLevel::Learn(double envelope) {
    const double noise = AveragedNoise();
    const double power = envelope * envelope;
    signalPower_ = std::max(signalPower_, LeastSignalOverNoise * noise);
    // Nearer the mark's power than the noise's: a mark's value.
    if (power > noise + 0.5 * signalPower_) {
        const double step = std::min(power - noise, MostStepPowers * signalPower_) - signalPower_;
        signalPower_ += (markTicks_ < FirstMarkTicks ? FirstLevelWeight : LevelWeight) * step;
        if (markTicks_ < FirstMarkTicks) ++markTicks_;
        riseTicks_ = 0;
        risePeak_ = 0.0;
        afterMark_ = true;
        return;
    }
    // The falling ramp of the mark before is no rise of its own.
    if (afterMark_) {
        afterMark_ = power > RiseOverNoise * noise;
        return;
    }
    // A fade takes the marks under half the level, where they teach
    // nothing: a rise that stands clear of the noise for half the average
    // is a mark's, and the level moves down to it. A long one is taken as
    // soon as it has filled the average: a dash after a pause in which the
    // signal faded is then weighed at its own level from its start, not
    // read as a dot where it has ended at the old one.
    if (power > RiseOverNoise * noise) {
        risePeak_ = std::max(risePeak_, power - noise);
        if (++riseTicks_ >= averageTicks_) FallToRise();
        return;
    }
    if (2 * riseTicks_ >= averageTicks_) FallToRise();
    riseTicks_ = 0;
    risePeak_ = 0.0;
}

// The level moves to the rise's peak; the rest of the mark, if it goes on,
// now stands nearer the level than the noise and teaches it as any mark's.
void SignalLevel::FallToRise() {
    signalPower_ += FadeWeight * (risePeak_ - signalPower_);
    riseTicks_ = 0;
    risePeak_ = 0.0;
}

std::complex<double> SignalLevel::Push(std::complex<double> tick, bool heeded) {
    newest_ = (newest_ + 1) % RingTicks;
    const auto at = [this](std::size_t back) { return ticks_[(newest_ + RingTicks - back) % RingTicks]; };
    const auto length = static_cast<std::size_t>(averageTicks_);
    // The oldest tick leaves each sum as the newest comes in.
    newestSum_ += tick - at(length);
    const std::complex<double> weighed = at(LookAheadTicks);
    weighedSum_ += weighed - at(LookAheadTicks + length);
    ticks_[newest_] = tick;
    if (++sinceResum_ >= ResumTicks) Resum();
    if (heeded) Learn(std::sqrt(std::norm(newestSum_)) / averageTicks_);
    envelope_ = std::sqrt(std::norm(weighedSum_)) / averageTicks_;
    clarityDb_ += ClarityWeight * (SignalOverNoiseDb() - clarityDb_);
    return weighed;
}

double SignalLevel::Amplitude() const {
    return std::sqrt(calibration_ * signalPower_);
}

// Half the amplitude over strong noise, the noise's RMS under weak signals:
// where the two likelihoods meet, within a few per cent either way.
double SignalLevel::Threshold() const {
    return std::sqrt(0.25 * calibration_ * signalPower_ + AveragedNoise());
}

double SignalLevel::SignalOverNoiseDb() const {
    if (!(tickNoise_ > 0.0) || !(signalPower_ > 0.0)) return 0.0;
    return 10.0 * std::log10(calibration_ * signalPower_ / AveragedNoise());
}

}  // namespace keylark::adaptive
