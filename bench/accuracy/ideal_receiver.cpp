#include "ideal_receiver.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <string_view>

#include "adaptive/log_bessel.h"
#include "signal/code_groups.h"

namespace keylark::accuracy {

namespace {

// A sign as its key-down slots from the sign's first and its length in slots.
struct SignSlots {
    char Character;
    std::vector<std::size_t> KeyDown;
    std::size_t Length = 0;
};

std::vector<SignSlots> Signs() {
    std::vector<SignSlots> signs;
    for (const char c : GroupCharacters) {
        SignSlots sign{c, {}, 0};
        for (const char16_t element : PatternFor(c)) {
            if (sign.Length > 0) ++sign.Length;  // the gap between elements
            const std::size_t slots = element == u'-' ? 3 : 1;
            for (std::size_t i = 0; i < slots; ++i) sign.KeyDown.push_back(sign.Length++);
        }
        signs.push_back(std::move(sign));
    }
    return signs;
}

constexpr std::size_t CharacterGapSlots = 3;
constexpr std::size_t WordGapSlots = 7;

}  // namespace

std::vector<SlotEnergy> SlotEnergies(std::span<const std::int16_t> samples,
                                     const ReceiverIsTold& told) {
    if (!(told.NoiseDeviation > 0.0)) {
        throw std::invalid_argument("the ideal receiver weighs the tone against noise: none given");
    }
    std::vector<SlotEnergy> slots(told.Slots.Count);
    const double turnPerSample = told.ToneHz / told.SampleRate;
    const double variance = told.NoiseDeviation * told.NoiseDeviation;
    // A sample stands for the moment half a sample after its start.
    auto firstSampleFrom = [&](std::size_t slot) {
        const double at =
            told.Slots.FirstSampleAt + static_cast<double>(slot) * told.Slots.SlotSamples;
        return static_cast<std::size_t>(std::max(0.0, std::ceil(at - 0.5)));
    };
    for (std::size_t k = 0; k < slots.size(); ++k) {
        const std::size_t from = firstSampleFrom(k);
        const std::size_t to = std::min(firstSampleFrom(k + 1), samples.size());
        if (to <= from) continue;
        // exp(-i w n), turned a sample at a time from the slot's first; the
        // phase is taken modulo a turn so that it stays exact far into a recording.
        const double start =
            -2.0 * std::numbers::pi * std::fmod(turnPerSample * static_cast<double>(from), 1.0);
        double re = std::cos(start), im = std::sin(start);
        const double stepRe = std::cos(2.0 * std::numbers::pi * turnPerSample);
        const double stepIm = -std::sin(2.0 * std::numbers::pi * turnPerSample);
        double sumRe = 0.0, sumIm = 0.0;
        for (std::size_t n = from; n < to; ++n) {
            sumRe += samples[n] * re;
            sumIm += samples[n] * im;
            const double nextRe = re * stepRe - im * stepIm;
            im = re * stepIm + im * stepRe;
            re = nextRe;
        }
        // Over N samples the noise puts N sigma^2 / 2 into each of the two
        // parts and a tone of peak A brings A N / 2 at its phase: in units of
        // the two parts' noise together, A^2 N / (4 sigma^2).
        const auto length = static_cast<double>(to - from);
        slots[k].Measured = (sumRe * sumRe + sumIm * sumIm) / (length * variance);
        slots[k].OfTone = told.TonePeak * told.TonePeak * length / (4.0 * variance);
        // The mix in units of one part's noise, sqrt(N sigma^2 / 2), times
        // the tone's there, sqrt(2 OfTone).
        const double scale = std::sqrt(2.0 * slots[k].OfTone / (0.5 * length * variance));
        slots[k].Weighed = {sumRe * scale, sumIm * scale};
    }
    return slots;
}

std::string BestText(std::span<const SlotEnergy> slots) {
    static const std::vector<SignSlots> signs = Signs();
    const std::size_t count = slots.size();
    if (count == 0) return "";
    // A sign's key-down slots at one unknown phase from slot t: I0 of their
    // weighed mixes summed, over the energy their tone brings.
    const auto evidence = [&](std::size_t t, const SignSlots& sign) {
        std::complex<double> weighed{};
        double ofTone = 0.0;
        for (const std::size_t slot : sign.KeyDown) {
            weighed += slots[t + slot].Weighed;
            ofTone += slots[t + slot].OfTone;
        }
        return adaptive::LogBesselI0(std::abs(weighed)) - ofTone;
    };
    constexpr double Unreached = -std::numeric_limits<double>::infinity();
    // best[t]: the most evidence of signs and gaps that fill the slots before
    // t, with a sign starting at t; and the sign and gap that led there.
    struct Step {
        std::size_t From = 0;
        std::size_t Sign = 0;
        bool WordGap = false;
    };
    std::vector<double> best(count, Unreached);
    std::vector<Step> came(count);
    best[0] = 0.0;
    double bestEnd = Unreached;
    Step end;
    for (std::size_t t = 0; t < count; ++t) {
        if (best[t] == Unreached) continue;
        for (std::size_t s = 0; s < signs.size(); ++s) {
            const SignSlots& sign = signs[s];
            const std::size_t after = t + sign.Length;
            if (after > count) continue;
            const double score = best[t] + evidence(t, sign);
            if (after == count) {
                if (score > bestEnd) {
                    bestEnd = score;
                    end = {t, s, false};
                }
                continue;
            }
            for (const std::size_t gap : {CharacterGapSlots, WordGapSlots}) {
                const std::size_t next = after + gap;
                if (next < count && score > best[next]) {
                    best[next] = score;
                    came[next] = {t, s, gap == WordGapSlots};
                }
            }
        }
    }
    if (bestEnd == Unreached) return "";
    std::string reversed(1, signs[end.Sign].Character);
    for (std::size_t t = end.From; t > 0; t = came[t].From) {
        if (came[t].WordGap) reversed += ' ';
        reversed += signs[came[t].Sign].Character;
    }
    return {reversed.rbegin(), reversed.rend()};
}

std::string IdealCopy(std::span<const std::int16_t> samples, const ReceiverIsTold& told) {
    return BestText(SlotEnergies(samples, told));
}

}  // namespace keylark::accuracy
