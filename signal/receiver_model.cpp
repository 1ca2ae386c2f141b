/*
 * Models what a receiver and its surroundings do to a signal, one sample at a time. The
 * constructor checks the options and works out filter coefficients, AGC steps and the times of the
 * first crash and burst switch. Process then adds crashes and a sweeping tone to the input,
 * filters the sum, levels it and adds bursts. The sources share one sample counter, while the
 * filter, AGC and random streams keep their own state, so samples must be passed in order and
 * exactly once.
 */
#include "receiver_model.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "signal/portable_math.h"

namespace keylark {

namespace {

constexpr double Ln10 = 2.302585092994045684;

bool Within(double value, double low, double high) {
    return std::isfinite(value) && value >= low && value <= high;
}

double FromDb(double db) {
    // Amplitude, not power: 20 dB is a factor of 10.
    return Exponential(db / 20.0 * Ln10);
}

// The share of the way a one-pole smoother moves each sample for this time constant.
double SmootherStep(double ms, double rate) {
    // With 10 ms at 8000 Hz the step is 1 - e^(-1/80), about 0.0124.
    return 1.0 - Exponential(-1000.0 / (ms * rate));
}

double Tangent(double turns) {
    // The angle must stay below a quarter turn, where the cosine reaches 0.
    return SineOfTurns(turns) / SineOfTurns(turns + 0.25);
}

struct Complex {
    double Re, Im;
};

Complex Times(Complex a, Complex b) {
    return {a.Re * b.Re - a.Im * b.Im, a.Re * b.Im + a.Im * b.Re};
}

// The root with the non-negative real part.
Complex SquareRoot(Complex z) {
    const double magnitude = std::sqrt(z.Re * z.Re + z.Im * z.Im);
    const double re = std::sqrt((magnitude + z.Re) / 2.0);
    const double im = std::sqrt(std::max(0.0, (magnitude - z.Re) / 2.0));
    return {re, z.Im < 0.0 ? -im : im};
}

const char* IfFilterFault(const IfFilterOptions& f, double rate) {
    // Both edges must lie strictly inside 0 Hz and half the rate: the warping tangent is 0 at one
    // end and infinite at the other.
    if (!Within(f.WidthHz, 10.0, rate / 2.0) || !Within(f.CentreHz, 0.0, rate / 2.0) ||
        f.CentreHz - f.WidthHz / 2.0 <= 0.0 || f.CentreHz + f.WidthHz / 2.0 >= rate / 2.0) {
        return "the IF filter's band must lie between 0 Hz and half the sample rate, at least "
               "10 Hz wide";
    }
    // Each low-pass pole becomes two band-pass poles, hence the even number; 12 poles need six
    // sections.
    if (f.Poles < 2 || f.Poles > 12 || f.Poles % 2 != 0) {
        return "the IF filter has an even number of poles from 2 to 12";
    }
    return "";
}

}  // namespace

// Returns the text of the first fault found, or an empty string if there is none; the constructor
// throws that text.
const char* ReceiverOptionsFault(const ReceiverOptions& o, std::int32_t sampleRate) {
    const double rate = sampleRate;
    if (o.IfFilter) {
        const char* fault = IfFilterFault(*o.IfFilter, rate);
        if (*fault != '\0') return fault;
    }
    if (o.Agc && !(Within(o.Agc->AttackMs, 0.1, 100.0) && Within(o.Agc->HangMs, 0.0, 2000.0) &&
                   Within(o.Agc->DecayMs, 10.0, 5000.0) && Within(o.Agc->MaxGainDb, 0.0, 100.0))) {
        return "the AGC's attack is 0.1 to 100 ms, its hang 0 to 2000 ms, its decay 10 to "
               "5000 ms and its gain limit 0 to 100 dB";
    }
    if (o.Crashes &&
        !(Within(o.Crashes->PerMinute, 0.0, 600.0) && Within(o.Crashes->LevelDb, -40.0, 60.0))) {
        return "crashes come 0 to 600 times a minute at -40 to 60 dB over the tone";
    }
    if (o.Sweep) {
        const SweepOptions& s = *o.Sweep;
        if (!(Within(s.StartSeconds, 0.0, 86400.0) && Within(s.Seconds, 0.1, 600.0) &&
              Within(s.FromHz, 0.0, rate / 2.0) && Within(s.ToHz, 0.0, rate / 2.0) &&
              Within(s.LevelDb, -60.0, 40.0) &&
              (s.EverySeconds == 0.0 || Within(s.EverySeconds, s.Seconds, 86400.0)))) {
            return "a sweep starts at 0 s or later, lasts 0.1 to 600 s between 0 Hz and half "
                   "the sample rate at -60 to 40 dB over the tone, and repeats (if it does) "
                   "no sooner than it ends";
        }
    }
    if (o.Bursts &&
        !(Within(o.Bursts->OnSeconds, 0.01, 3600.0) && Within(o.Bursts->OffSeconds, 0.01, 3600.0) &&
          Within(o.Bursts->SnrDb, -40.0, 60.0))) {
        return "noise bursts last 0.01 to 3600 s, with gaps of 0.01 to 3600 s, at an S/N of "
               "-40 to 60 dB";
    }
    return "";
}

double ReceiverModel::Biquad::Process(double x) {
    // Transposed direct form II.
    const double y = B0 * x + S1;
    // S1 needs the old S2, so it is updated first. There is no B1 term because the band-pass
    // sections built in the constructor have none.
    S1 = -A1 * y + S2;
    S2 = B2 * x - A2 * y;
    return y;
}

ReceiverModel::ReceiverModel(const ReceiverOptions& options, double tonePeak,
                             std::int32_t sampleRate, std::uint32_t seed)
    : options_(options),
      tonePeak_(tonePeak),
      rate_(sampleRate),
      crashNoise_(seed ^ 0x5eed0001U),
      burstNoise_(seed ^ 0x5eed0002U) {
    if (!(sampleRate > 0) || !std::isfinite(tonePeak) || tonePeak <= 0.0) {
        throw std::invalid_argument("the receiver needs a sample rate and a tone level above 0");
    }
    const char* fault = ReceiverOptionsFault(options, sampleRate);
    if (*fault != '\0') throw std::invalid_argument(fault);

    if (options.IfFilter) {
        // The low-pass prototype's poles, each mapped to a pair of band-pass
        // poles around the centre (both warped ahead of the bilinear step),
        // one section for each with its conjugate.
        const IfFilterOptions& f = *options.IfFilter;
        const double k = 2.0 * rate_;
        // The bilinear step squeezes frequencies towards half the rate; the tangent shifts the
        // edges beforehand so that they land where asked. An edge at 800 Hz and a rate of 8000 Hz
        // gives 0.05 turns.
        const double low = k * Tangent((f.CentreHz - f.WidthHz / 2.0) / rate_ / 2.0);
        const double high = k * Tangent((f.CentreHz + f.WidthHz / 2.0) / rate_ / 2.0);
        const double width = high - low;
        const double centreSquared = low * high;
        const int order = f.Poles / 2;
        // One section, width s / (s^2 + a1 s + a0), through the bilinear step.
        auto addSection = [&](double a1, double a0) {
            // Puts s = k (1 - 1/z) / (1 + 1/z) into the section and divides by d0, so that the
            // leading denominator coefficient is 1.
            const double d0 = k * k + a1 * k + a0;
            Biquad& b = sections_[static_cast<std::size_t>(sectionCount_++)];
            b.B0 = width * k / d0;
            b.B2 = -b.B0;
            b.A1 = (2.0 * a0 - 2.0 * k * k) / d0;
            b.A2 = (k * k - a1 * k + a0) / d0;
        };
        for (int i = 1; 2 * i <= order + 1; ++i) {
            // Butterworth poles on the left half of the unit circle, upper half only. Order 2
            // gives 3/8 of a turn and two sections; order 3 adds 1/2 a turn, the real pole at -1,
            // and makes three.
            const double turns = (2.0 * i + order - 1.0) / (4.0 * order);
            const Complex p{SineOfTurns(turns + 0.25), SineOfTurns(turns)};
            const Complex pw{p.Re * width, p.Im * width};
            const Complex pw2 = Times(pw, pw);
            // A prototype pole p moves to the roots of s^2 - p width s + centreSquared; this is
            // the root of the discriminant.
            const Complex root = SquareRoot({pw2.Re - 4.0 * centreSquared, pw2.Im});
            if (2 * i == order + 1) {
                // The real prototype pole of an odd order maps to one real section.
                addSection(width, centreSquared);
                continue;
            }
            for (const double sign : {1.0, -1.0}) {
                const Complex pole{(pw.Re + sign * root.Re) / 2.0, (pw.Im + sign * root.Im) / 2.0};
                addSection(-2.0 * pole.Re, pole.Re * pole.Re + pole.Im * pole.Im);
            }
        }
    }
    if (options.Agc) {
        attack_ = SmootherStep(options.Agc->AttackMs, rate_);
        decay_ = SmootherStep(options.Agc->DecayMs, rate_);
        // A floor under the level limits the gain: with 60 dB it is a thousandth of the tone's
        // peak.
        minLevel_ = tonePeak_ / FromDb(options.Agc->MaxGainDb);
        hangSamples_ = std::round(options.Agc->HangMs * rate_ / 1000.0);
        level_ = tonePeak_;  // as if the tone had just been there: the noise rises from here
    }
    if (options.Crashes && options.Crashes->PerMinute > 0.0) {
        // Exponential waits make crashes come independently of each other; 60 a minute at 8000 Hz
        // means 8000 samples on average.
        nextCrash_ = -NaturalLog(crashNoise_.Uniform()) * rate_ * 60.0 / options.Crashes->PerMinute;
    }
    if (options.Sweep) sweepAmplitude_ = tonePeak_ * FromDb(options.Sweep->LevelDb);
    if (options.Bursts) {
        burstDeviation_ = DeviationForSnr(tonePeak_, options.Bursts->SnrDb, sampleRate);
        burstSwitch_ = RandomSpan(options.Bursts->OffSeconds);
    }
}

double ReceiverModel::RandomSpan(double meanSeconds) {
    // Between half and one and a half times the mean: a mean of 2 s gives 1 to 3 s.
    return meanSeconds * rate_ * (0.5 + burstNoise_.Uniform());
}

double ReceiverModel::Crash() {
    if (!options_.Crashes) return 0.0;
    // A loop, because several crashes can fall due within one sample.
    while (options_.Crashes->PerMinute > 0.0 && static_cast<double>(n_) >= nextCrash_) {
        // Heights spread over 20 dB below the level; decays of 2 to 20 ms.
        const double height = FromDb(options_.Crashes->LevelDb - 20.0 * crashNoise_.Uniform());
        // A new crash adds to what is left of the last one, but its fade replaces the old fade for
        // the whole sum.
        crashDeviation_ += tonePeak_ * height;
        crashFade_ = Exponential(-1000.0 / ((2.0 + 18.0 * crashNoise_.Uniform()) * rate_));
        nextCrash_ +=
            -NaturalLog(crashNoise_.Uniform()) * rate_ * 60.0 / options_.Crashes->PerMinute;
    }
    // A crash faded this far counts as over, and no more noise is drawn until the next one.
    if (crashDeviation_ < 1e-3) return 0.0;
    const double value = crashDeviation_ * crashNoise_.Sample();
    crashDeviation_ *= crashFade_;
    return value;
}

double ReceiverModel::SweepTone() {
    if (!options_.Sweep) return 0.0;
    const SweepOptions& s = *options_.Sweep;
    double elapsed = static_cast<double>(n_) / rate_ - s.StartSeconds;
    if (elapsed < 0.0) return 0.0;
    // Wraps the time into the current repeat; what is left after the sweep's own length is
    // silence.
    if (s.EverySeconds > 0.0) elapsed = std::fmod(elapsed, s.EverySeconds);
    if (elapsed >= s.Seconds) return 0.0;
    const double hz = s.FromHz + (s.ToHz - s.FromHz) * elapsed / s.Seconds;
    // The phase is summed from the momentary frequency, so the tone has no jumps while it moves.
    // From 300 to 2300 Hz over 10 s, it stands at 1300 Hz after 5 s.
    sweepPhase_ += hz / rate_;
    sweepPhase_ -= std::floor(sweepPhase_);
    return sweepAmplitude_ * SineOfTurns(sweepPhase_);
}

double ReceiverModel::Burst() {
    if (!options_.Bursts) return 0.0;
    if (static_cast<double>(n_) >= burstSwitch_) {
        burstOn_ = !burstOn_;
        // The state has just been flipped, so this is the length of the new span. Adding to the
        // old switch time carries over fractions of a sample.
        burstSwitch_ +=
            RandomSpan(burstOn_ ? options_.Bursts->OnSeconds : options_.Bursts->OffSeconds);
    }
    return burstOn_ ? burstDeviation_ * burstNoise_.Sample() : 0.0;
}

double ReceiverModel::Filter(double x) {
    for (int i = 0; i < sectionCount_; ++i) x = sections_[static_cast<std::size_t>(i)].Process(x);
    return x;
}

double ReceiverModel::Agc(double x) {
    const double magnitude = std::abs(x);
    // The level climbs at the attack rate, and each climb restarts the hang. Only when the hang
    // has run out does the level sink, so the gain holds steady through short gaps.
    if (magnitude > level_) {
        level_ += attack_ * (magnitude - level_);
        hangLeft_ = hangSamples_;
    } else if (hangLeft_ > 0.0) {
        hangLeft_ -= 1.0;
    } else {
        level_ += decay_ * (magnitude - level_);
    }
    // An input whose peaks equal the level comes out at the tone's peak: a level of a tenth of it
    // gives a gain of 10, if the limit allows.
    return x * tonePeak_ / std::max(level_, minLevel_);
}

double ReceiverModel::Process(double antenna) {
    double x = antenna + Crash() + SweepTone();
    if (options_.IfFilter) x = Filter(x);
    if (options_.Agc) x = Agc(x);
    // Added last, so bursts are neither filtered nor able to pull the gain down.
    x += Burst();
    ++n_;
    return x;
}

}  // namespace keylark
