// A band of keyed signals for the skimmer's tests and accuracy program:
// real audio or I/Q, each signal at its own frequency, speed and S/N, sent by
// hand (elements and gaps of uneven length), fading, starting and stopping;
// white noise, shaped by a receiver's passband if asked, steady carriers and
// sweeps. Rendered a piece at a time, so an hour of 192 kHz I/Q fits anywhere.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "signal/gaussian_noise.h"

namespace keylark {

struct KeyedSignal {
    double FrequencyHz = 700.0;  // audio, or offset from the centre of I/Q
    double WordsPerMinute = 20.0;
    double SnrDb = 20.0;  // tone power over the noise in 500 Hz
    double StartSeconds = 0.0;
    // Messages, a line break between two: a pause of PauseSeconds.
    std::string Text;
    double PauseSeconds = 2.0;
    // Hand sending: each element and gap a random share longer or shorter
    // (its standard deviation).
    double Jitter = 0.0;
    // Fading: down to this many dB under the level, and back, over the period.
    double FadeDb = 0.0;
    double FadePeriodSeconds = 10.0;
};

// A tone that is never keyed: a steady carrier, or a sweep from FrequencyHz
// to ToHz and back over SweepSeconds.
struct UnkeyedTone {
    double FrequencyHz = 1000.0;
    double ToHz = 1000.0;
    double SweepSeconds = 0.0;  // 0: a steady carrier
    double SnrDb = 20.0;
};

struct BandOptions {
    int SampleRate = 48000;
    bool Iq = false;
    double NoiseRms = 300.0;  // per sample (each of I and Q), in 16-bit units
    // Real audio: the noise through a receiver's passband (0 and 0: white).
    double PassbandLowHz = 0.0, PassbandHighHz = 0.0;
    std::uint32_t Seed = 1;
};

class BandSignal {
  public:
    // Throws std::invalid_argument for a character that has no Morse code.
    BandSignal(const BandOptions& options, std::span<const KeyedSignal> signals,
               std::span<const UnkeyedTone> tones);

    // The next samples (Q 0 for real audio).
    void Render(std::span<std::complex<float>> out);

    // When each signal's keying ends (its last mark), in seconds.
    double EndSeconds(std::size_t signal) const { return keyed_[signal].EndSeconds; }
    // When each of its characters ends, in the order keyed.
    const std::vector<double>& CharacterEnds(std::size_t signal) const { return keyed_[signal].CharacterEnds; }

  private:
    struct Keyed {
        std::vector<double> Edges;  // mark starts and ends in turn, seconds
        std::vector<double> CharacterEnds;
        double EndSeconds = 0.0;
        double Amplitude = 0.0;
        std::complex<double> Phase{1.0, 0.0}, Step{1.0, 0.0};
        double FadeDb = 0.0, FadePeriod = 1.0;
        std::size_t Next = 0;  // the first edge not yet passed
    };
    struct Tone {
        UnkeyedTone Settings;
        double Amplitude = 0.0;
        double PhaseTurns = 0.0;
    };
    // A second-order section for the passband (direct form I).
    struct Section {
        double B0 = 1, B1 = 0, B2 = 0, A1 = 0, A2 = 0;
        double X1 = 0, X2 = 0, Y1 = 0, Y2 = 0;
        double Run(double x);
    };

    double KeyGain(Keyed& k, double t);
    double AmplitudeFor(double snrDb) const;

    BandOptions options_;
    std::vector<Keyed> keyed_;
    std::vector<Tone> tones_;
    std::vector<Section> passband_;
    GaussianNoise noise_;
    std::int64_t sample_ = 0;
};

}  // namespace keylark
