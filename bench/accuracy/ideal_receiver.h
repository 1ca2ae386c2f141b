// The ideal receiver: the best copy of a keyed signal in white noise that a
// receiver can make when it is told everything but the noise and the
// carrier's phase: the tone, the speed, where each dot-length slot of the
// keying lies, the tone's level and the noise's. An engine's distance from it
// at the same S/N is what finding those for itself and deciding as it goes
// cost the engine.
//
// Each slot's energy at the tone, through a filter matched to a dot, weighs a
// tone of the known level at an unknown phase (Rician) against noise alone
// (Rayleigh); the text is the sequence of signs A-Z and 0-9 with their gaps
// that explains all the slots best, no sign or word likelier than another.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "signal/morse_signal.h"

namespace keylark::accuracy {

struct ReceiverIsTold {
    double ToneHz = 0.0;
    double SampleRate = 8000.0;
    MorseKeyer::Slots Slots{};
    double TonePeak = 0.0;        // in sample units
    double NoiseDeviation = 0.0;  // of one sample
};

// One slot through the dot-length filter at the tone, in units of the noise
// density: Measured is the energy found (1 on average for noise alone), OfTone
// the energy a key-down slot's tone brings (E/N0).
struct SlotEnergy {
    double Measured = 0.0;
    double OfTone = 0.0;
};

std::vector<SlotEnergy> SlotEnergies(std::span<const std::int16_t> samples,
                                     const ReceiverIsTold& told);

// The log of how much likelier the slot's energy is with the tone than without.
double KeyDownEvidence(const SlotEnergy& slot);

// The signs A-Z and 0-9, a character gap (3 slots) or a word gap (7, a blank)
// between each two, that fill the slots exactly and whose key-down slots have
// the most evidence summed.
std::string BestText(std::span<const double> evidence);

// SlotEnergies, KeyDownEvidence and BestText in one.
std::string IdealCopy(std::span<const std::int16_t> samples, const ReceiverIsTold& told);

}  // namespace keylark::accuracy
