// The recordings the accuracy program decodes: keyed by the signal generator
// and, for what it does not model, composed from its outputs and post-processed
// here (hand-sent timing, fading, a second signal, clicks, a carrier, a speed
// change, a drifting tone).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ideal_receiver.h"
#include "signal/morse_signal.h"

namespace keylark::accuracy {

struct Recording {
    std::vector<std::int16_t> Samples;
    std::string Sent;  // empty where nothing should be printed
    // For a speed change: the sent character where the new speed begins.
    std::size_t ChangeAt = 0;
};

// About this many characters of amateur-radio practice text, from a place
// in the corpus that the seed picks.
std::string PracticeText(std::size_t characters, std::uint32_t seed);

Recording Keyed(const std::string& text, const SignalOptions& options);

// Every mark and gap stretched or shrunk by up to the jitter fraction, each
// on its own, as a hand key sends.
Recording HandSent(const std::string& text, const SignalOptions& options, double jitter);

// The keyed signal fades between full strength and depthDb below it, in dB
// as a sine of the period; the noise stays.
Recording Fading(const std::string& text, const SignalOptions& options, double depthDb,
                 double periodSeconds);

// A second station, keyed at its own speed with its own text, offsetHz above
// and levelDb relative to the first.
Recording WithSecondSignal(const std::string& text, const SignalOptions& options, double offsetHz,
                           double levelDb);

// Clicks at random moments, perSecond on average: 1 ms bursts of random
// sign at the given multiple of the tone's peak, clipped to full scale.
Recording WithClicks(const std::string& text, const SignalOptions& options, double perSecond,
                     double overTonePeak);

// The first text at the options' speed, a word gap, then the second at the new speed.
Recording SpeedChange(const std::string& first, const std::string& second,
                      const SignalOptions& options, double newWordsPerMinute);

// The first text, seconds of the options' noise alone, then the second.
Recording WithPause(const std::string& first, const std::string& second,
                    const SignalOptions& options, double seconds);

// The tone moves by stepHz at each word.
Recording Drifting(const std::string& text, const SignalOptions& options, double stepHz);

// count random five-character groups keyed with the options (the groups
// from their seed), and what the ideal receiver is told of the recording.
struct ToldRecording {
    Recording Keyed;
    ReceiverIsTold Told;
};
ToldRecording Groups(std::size_t count, const SignalOptions& options);

// Noise alone (the options' S/N sets its level), seconds long.
Recording NoiseAlone(double seconds, const SignalOptions& options);

// A steady unkeyed tone, seconds long, with the options' noise if any.
Recording SteadyCarrier(double seconds, const SignalOptions& options);

}  // namespace keylark::accuracy
