// The ideal receiver: the best copy of a keyed signal in white noise that a
// receiver can make when it is told everything but the noise and the
// carrier's phase: the tone, the speed, where each dot-length slot of the
// keying lies, the tone's level and the noise's. An engine's distance from it
// at the same S/N is what finding those for itself and deciding as it goes
// cost the engine.
//
// Each slot's mix at the tone, through a filter matched to a dot, weighs a
// tone of the known level against noise alone; the carrier's phase is
// unknown for each character and the same across its marks, as a
// transmitter's carrier runs on between them (Rician against Rayleigh for
// the character's key-down slots' mixes summed). The text is the sequence
// of signs A-Z and 0-9 with their gaps that explains all the slots best, no
// sign or word likelier than another.
#pragma once

#include <complex>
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
// the energy a key-down slot's tone brings (E/N0); Weighed is the slot's mix
// times the tone's, in units of one part's noise, whose magnitude
// 2 sqrt(OfTone Measured) weighs the slot alone.
struct SlotEnergy {
    double Measured = 0.0;
    double OfTone = 0.0;
    std::complex<double> Weighed{};
};

std::vector<SlotEnergy> SlotEnergies(std::span<const std::int16_t> samples,
                                     const ReceiverIsTold& told);

// The signs A-Z and 0-9, a character gap (3 slots) or a word gap (7, a blank)
// between each two, that fill the slots exactly and whose key-down slots, a
// sign's weighed together at one phase, explain the slots best.
std::string BestText(std::span<const SlotEnergy> slots);

// SlotEnergies and BestText in one.
std::string IdealCopy(std::span<const std::int16_t> samples, const ReceiverIsTold& told);

}  // namespace keylark::accuracy
