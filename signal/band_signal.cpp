/*
 * Synthesizes a stretch of radio band: noise, Morse signals keyed from text, and steady or
 * sweeping tones, as real audio or as I/Q. The constructor turns the texts into key-down and
 * key-up times and works out amplitudes and filter coefficients; Render then mixes the sum block
 * by block. The sample count, filter memories, phases and key positions carry over between calls,
 * so successive blocks join into one continuous signal.
 */
#include "band_signal.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "signal/morse_signal.h"

namespace keylark {

namespace {

// Signal-to-noise ratios are stated against the noise within this width.
constexpr double NoiseBandHz = 500.0;
constexpr double EdgeSeconds = 0.005;  // raised-cosine key edges
constexpr double ShortestShare = 0.3;  // of a jittered element's length

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

// The coefficients come already divided by a0. The older values must be shifted before the newer
// ones are overwritten.
double BandSignal::Section::Run(double x) {
    const double y = B0 * x + B1 * X1 + B2 * X2 - A1 * Y1 - A2 * Y2;
    X2 = X1;
    X1 = x;
    Y2 = Y1;
    Y1 = y;
    return y;
}

// Solves the tone's power for its amplitude. At 10 dB, NoiseRms 1 and a rate of 8000, real audio
// gives sqrt(2 * 10 * 500 / 4000) = 1.58 and I/Q sqrt(10 * 2 * 500 / 8000) = 1.12. With NoiseRms 0
// the amplitude is 0 whatever the ratio.
double BandSignal::AmplitudeFor(double snrDb) const {
    const double snr = std::pow(10.0, snrDb / 10.0);
    const double variance = options_.NoiseRms * options_.NoiseRms;
    // Real: a tone A cos has power A^2 / 2, the noise in 500 Hz is its share
    // of half the rate. I/Q: a tone A exp has power A^2; the noise (I and Q
    // each of the variance) is 2 variance over the whole rate.
    if (!options_.Iq) return std::sqrt(2.0 * snr * variance * NoiseBandHz / (0.5 * options_.SampleRate));
    return std::sqrt(snr * 2.0 * variance * NoiseBandHz / options_.SampleRate);
}

// Edges holds key-down and key-up times in turn, in seconds. An "A" at 20 words a minute, from 0
// and without jitter, gives 0, 0.06, 0.12 and 0.30. A character without a pattern throws.
BandSignal::BandSignal(const BandOptions& options, std::span<const KeyedSignal> signals,
                       std::span<const UnkeyedTone> tones)
    : options_(options), noise_(options.Seed) {
    // Timing and starting phases have their own generator, so adding a signal does not shift the
    // noise samples.
    GaussianNoise timing(options.Seed ^ 0x9e3779b9U);
    for (const KeyedSignal& s : signals) {
        Keyed k;
        // The standard word is 50 dots long: 20 words a minute make a dot of 0.06 s.
        const double dot = 1.2 / s.WordsPerMinute;
        auto uneven = [&](double length) {
            // The floor keeps lengths positive, and so the edges in ascending order, however far
            // the sample falls: Jitter 0.2 and a sample of -4 give 0.2, raised to 0.3.
            return length * std::max(ShortestShare, 1.0 + s.Jitter * timing.Sample());
        };
        double at = s.StartSeconds;
        bool first = true, wordEnded = false, paused = false;
        for (const char c : s.Text) {
            // Blanks before the first character add nothing, and a run of them counts as one word
            // gap. A line break within the text adds PauseSeconds once, on top of that gap's 7
            // dots.
            if (c == '\n') paused = !first;
            if (IsBlank(c)) {
                wordEnded = !first;
                continue;
            }
            const std::u16string_view pattern = PatternFor(c);
            if (pattern.empty()) throw std::invalid_argument(std::string("no Morse code for ") + c);
            if (paused) at += s.PauseSeconds;
            if (!first) at += uneven((wordEnded ? 7.0 : 3.0) * dot);
            first = false;
            wordEnded = false;
            paused = false;
            for (std::size_t i = 0; i < pattern.size(); ++i) {
                if (i > 0) at += uneven(dot);
                k.Edges.push_back(at);
                at += uneven(pattern[i] == u'-' ? 3.0 * dot : dot);
                k.Edges.push_back(at);
            }
            k.CharacterEnds.push_back(at);
        }
        k.EndSeconds = at;
        k.Amplitude = AmplitudeFor(s.SnrDb);
        k.Phase = std::polar(1.0, 2.0 * std::numbers::pi * timing.Sample());
        // One sample's turn as a complex factor: 600 Hz at 8000 samples a second is 0.075 of a
        // circle.
        k.Step = std::polar(1.0, 2.0 * std::numbers::pi * s.FrequencyHz / options.SampleRate);
        k.FadeDb = s.FadeDb;
        // Render divides by the period, so it must not be 0.
        k.FadePeriod = std::max(s.FadePeriodSeconds, 0.1);
        keyed_.push_back(std::move(k));
    }
    for (const UnkeyedTone& t : tones) tones_.push_back({t, AmplitudeFor(t.SnrDb), 0.0});
    // The passband shapes the noise alone; Render adds the signals after it. I/Q leaves the list
    // of sections empty.
    if (!options.Iq && options.PassbandHighHz > options.PassbandLowHz && options.PassbandLowHz > 0) {
        // Two Butterworth sections each side: 24 dB an octave beyond the edges.
        const double q[2] = {0.5412, 1.3066};
        for (int side = 0; side < 2; ++side) {
            for (const double quality : q) {
                const double f = side == 0 ? options.PassbandLowHz : options.PassbandHighHz;
                const double w = 2.0 * std::numbers::pi * f / options.SampleRate;
                const double alpha = std::sin(w) / (2.0 * quality);
                const double c = std::cos(w);
                const double a0 = 1.0 + alpha;
                Section s;
                if (side == 0) {  // high-pass
                    s.B0 = (1.0 + c) / 2.0 / a0;
                    s.B1 = -(1.0 + c) / a0;
                } else {  // low-pass
                    s.B0 = (1.0 - c) / 2.0 / a0;
                    s.B1 = (1.0 - c) / a0;
                }
                s.B2 = s.B0;
                s.A1 = -2.0 * c / a0;
                s.A2 = (1.0 - alpha) / a0;
                passband_.push_back(s);
            }
        }
    }
}

// The key's gain at t: raised-cosine edges centred on each mark's ends.
double BandSignal::KeyGain(Keyed& k, double t) {
    while (k.Next + 1 < k.Edges.size() && k.Edges[k.Next + 1] + EdgeSeconds / 2 <= t) k.Next += 2;
    // Next has moved past the marks that are over and does not go back, so t must not decrease
    // from call to call. After the last mark the gain stays 0.
    if (k.Next + 1 >= k.Edges.size()) return 0.0;
    const double start = k.Edges[k.Next], end = k.Edges[k.Next + 1];
    // Rises from 0 at 2.5 ms before the edge through 0.5 on it to 1 at 2.5 ms after.
    auto edge = [](double x) {
        if (x <= -EdgeSeconds / 2) return 0.0;
        if (x >= EdgeSeconds / 2) return 1.0;
        const double s = std::sin(0.5 * std::numbers::pi * (x / EdgeSeconds + 0.5));
        return s * s;
    };
    return std::min(edge(t - start), edge(end - t));
}

void BandSignal::Render(std::span<std::complex<float>> out) {
    const double rate = options_.SampleRate;
    std::vector<double> re(out.size()), im(out.size());
    for (std::size_t n = 0; n < out.size(); ++n) {
        double x = options_.NoiseRms * noise_.Sample();
        for (Section& s : passband_) x = s.Run(x);
        re[n] = x;
        im[n] = options_.Iq ? options_.NoiseRms * noise_.Sample() : 0.0;
    }
    // The key and the fading change slowly: worked out once a millisecond
    // and followed in a straight line between.
    const std::size_t perMs = static_cast<std::size_t>(rate / 1000.0);
    for (Keyed& k : keyed_) {
        // The rate must be at least 1000, or this step would be 0. The last step is cut short at
        // the block's end.
        for (std::size_t from = 0; from < out.size(); from += perMs) {
            const std::size_t to = std::min(from + perMs, out.size());
            const double t0 = static_cast<double>(sample_ + static_cast<std::int64_t>(from)) / rate;
            const double t1 = static_cast<double>(sample_ + static_cast<std::int64_t>(to)) / rate;
            auto level = [&](double t) {
                // The loss swings from 0 dB at time 0 to FadeDb half a period later and back; a
                // FadeDb of 20 takes the amplitude down to a tenth.
                const double fade = k.FadeDb * 0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * t / k.FadePeriod));
                return k.Amplitude * std::pow(10.0, -fade / 20.0);
            };
            const double g0 = KeyGain(k, t0) * level(t0), g1 = KeyGain(k, t1) * level(t1);
            for (std::size_t n = from; n < to; ++n) {
                if (g0 != 0.0 || g1 != 0.0) {
                    const double g = g0 + (g1 - g0) * static_cast<double>(n - from) / static_cast<double>(to - from);
                    re[n] += g * k.Phase.real();
                    im[n] += g * k.Phase.imag();
                }
                // Turns through the silent stretches too, so the carrier keeps its phase from mark
                // to mark.
                k.Phase *= k.Step;
            }
        }
        // Repeated multiplication lets rounding change the length, which would creep into the
        // amplitude.
        k.Phase /= std::abs(k.Phase);
    }
    for (Tone& tone : tones_) {
        for (std::size_t n = 0; n < out.size(); ++n) {
            const double t = static_cast<double>(sample_ + static_cast<std::int64_t>(n)) / rate;
            double f = tone.Settings.FrequencyHz;
            if (tone.Settings.SweepSeconds > 0.0) {
                const double u = std::fmod(t / tone.Settings.SweepSeconds, 1.0);
                // A triangle, there and back in SweepSeconds: from 500 to 900 Hz, u = 0.25 gives
                // 700 Hz and u = 0.5 gives 900.
                const double tri = u < 0.5 ? 2.0 * u : 2.0 - 2.0 * u;
                f += (tone.Settings.ToHz - tone.Settings.FrequencyHz) * tri;
            }
            // The phase is summed sample by sample, so a changing frequency makes no jumps; whole
            // turns are dropped to keep precision.
            tone.PhaseTurns = std::fmod(tone.PhaseTurns + f / rate, 1.0);
            const double a = 2.0 * std::numbers::pi * tone.PhaseTurns;
            re[n] += tone.Amplitude * std::cos(a);
            if (options_.Iq) im[n] += tone.Amplitude * std::sin(a);
        }
    }
    for (std::size_t n = 0; n < out.size(); ++n) {
        // Real audio is the real part: a cosine of the tone's amplitude.
        out[n] = {static_cast<float>(re[n]), static_cast<float>(im[n])};
    }
    // Moved on last, because the loops above count their time from the block's first sample.
    sample_ += static_cast<std::int64_t>(out.size());
}

}  // namespace keylark
