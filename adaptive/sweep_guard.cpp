#include "sweep_guard.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace keylark::adaptive {

namespace {

constexpr double TicksPerSecond = SweepGuard::TicksPerSecond;
// A block's line: its ticks less their mean (so that the keyed tone, still
// at 0 Hz, drops out), turning from tick to tick at a steady pitch. Its
// pitch from the turn over three ticks, which the turn over one places
// among the three's readings. The line counts where the one tick's turn
// holds most of the block's power, as a single line's does (the noise's
// own turn does so in about one block in five thousand): the noise beside
// the tone is no measure here, as the carrier raises it as it comes near.
constexpr std::size_t FineLag = 3;
constexpr double LeastCoherence = 0.7;
// Between these pitches from the tone, a line is seen clearly apart from it
// (nearer, the tone's own keying shares its blocks) and the ticks' own
// filter passes it nearly whole.
constexpr double LeastHz = 50.0;
constexpr double MostHz = 250.0;
// A line followed: at least this many of the blocks held, their pitches on
// one straight line within this spread, running at a rate a tuning hand
// gives. Slower, the carrier stays by the tone so long that the ticks
// marked would hide more marks than it adds (measured at 160 Hz a second:
// 3.7 % of the characters wrong unmarked, 4.9 % marked).
constexpr int LeastBlocks = 8;
constexpr double MostSpreadHz = 25.0;
constexpr double LeastHzPerSecond = 250.0;
constexpr double MostHzPerSecond = 5000.0;
// The ticks marked: those where the carrier's phase stays within a quarter
// turn of its phase at the crossing, which a sum of the ticks takes for a
// tone (rate t^2 / 2 of a turn either side: 39 ms either side at 333 Hz a
// second); predicted no further than this past the blocks it was seen in.
constexpr double MostAheadTicks = 500.0;
// The notch: a zero on the line's pitch and a pole just inside it, 16 Hz
// wide, which passes the tone at 0 Hz nearly whole while the line lies
// more than the notch's own width from it. It follows the line from 5 Hz
// off the tone (nearer, the crossing's ticks are weighed as neither mark
// nor gap) out to where the line is no longer seen.
constexpr double NotchPole = 0.95;
constexpr double NotchFromHz = 5.0;

double TurnHz(std::complex<double> turn, double lag) {
    return std::arg(turn) * TicksPerSecond / (2.0 * std::numbers::pi * lag);
}

}  // namespace

void SweepGuard::Reset() {
    blocks_.fill({});
    crossings_.fill({});
    notching_ = false;
}

std::complex<double> SweepGuard::Push(std::complex<double> tick) {
    ticks_[static_cast<std::size_t>(tick_) % BlockTicks] = tick;
    ++tick_;
    if (static_cast<std::size_t>(tick_) % BlockTicks == 0) {
        EndBlock();
        FindCrossing();
    }
    return Notch(tick);
}

// The line's pitch at the newest tick, from the crossing it was placed at;
// where none lies within reach, the tick passes as it is.
std::complex<double> SweepGuard::Notch(std::complex<double> tick) {
    const auto now = static_cast<double>(tick_ - 1);
    double hz = 0.0;
    bool notching = false;
    for (const Crossing& c : crossings_) {
        const double off = c.OffHz(now);
        if (c.Placed() && std::abs(off) >= NotchFromHz && std::abs(off) <= MostHz) {
            hz = off;
            notching = true;
        }
    }
    std::complex<double> out = tick;
    if (notching) {
        const std::complex<double> turn = std::polar(1.0, 2.0 * std::numbers::pi * hz / TicksPerSecond);
        // Starting, as if it had run on the ticks before.
        if (!notching_) notchOut_ = notchIn_;
        out = tick - turn * notchIn_ + NotchPole * turn * notchOut_;
    }
    notching_ = notching;
    notchIn_ = tick;
    notchOut_ = out;
    return out;
}

void SweepGuard::EndBlock() {
    std::complex<double> mean{};
    for (const auto& t : ticks_) mean += t;
    mean /= static_cast<double>(BlockTicks);
    std::complex<double> turn{}, fineTurn{};
    double power = 0.0;
    for (std::size_t n = 1; n < BlockTicks; ++n) {
        power += std::norm(ticks_[n] - mean);
        turn += (ticks_[n] - mean) * std::conj(ticks_[n - 1] - mean);
        if (n >= FineLag) fineTurn += (ticks_[n] - mean) * std::conj(ticks_[n - FineLag] - mean);
    }
    // The fine turn's readings repeat every 1000 / FineLag Hz; the coarse
    // one says which is the line's.
    const double coarse = TurnHz(turn, 1.0);
    const double period = TicksPerSecond / static_cast<double>(FineLag);
    double hz = TurnHz(fineTurn, static_cast<double>(FineLag));
    hz += period * std::round((coarse - hz) / period);

    Block& block = blocks_[nextBlock_];
    nextBlock_ = (nextBlock_ + 1) % Blocks;
    block.CentreTick = tick_ - static_cast<std::int64_t>(BlockTicks / 2);
    block.Hz = hz;
    block.OffTone = std::abs(turn) > LeastCoherence * power && std::abs(hz) >= LeastHz && std::abs(hz) <= MostHz;
}

// A straight line through the pitches of the blocks off the tone: where it
// reaches the tone, and how long it stays near it.
void SweepGuard::FindCrossing() {
    int count = 0;
    double sumT = 0.0, sumF = 0.0;
    for (const Block& b : blocks_) {
        if (!b.OffTone) continue;
        ++count;
        sumT += static_cast<double>(b.CentreTick);
        sumF += b.Hz;
    }
    if (count < LeastBlocks) return;
    const double meanT = sumT / count, meanF = sumF / count;
    double tt = 0.0, tf = 0.0;
    for (const Block& b : blocks_) {
        if (!b.OffTone) continue;
        const double dt = static_cast<double>(b.CentreTick) - meanT;
        tt += dt * dt;
        tf += dt * (b.Hz - meanF);
    }
    if (!(tt > 0.0)) return;
    const double slope = tf / tt;  // Hz a tick
    const double rate = std::abs(slope) * TicksPerSecond;
    if (rate < LeastHzPerSecond || rate > MostHzPerSecond) return;
    double spread = 0.0;
    double nearest = MostAheadTicks + 1.0;
    const double crossing = meanT - meanF / slope;
    for (const Block& b : blocks_) {
        if (!b.OffTone) continue;
        const double t = static_cast<double>(b.CentreTick);
        const double off = b.Hz - (meanF + slope * (t - meanT));
        spread += off * off;
        nearest = std::min(nearest, std::abs(t - crossing));
    }
    if (std::sqrt(spread / count) > MostSpreadHz || nearest > MostAheadTicks) return;
    const double half = std::sqrt(0.5 / rate) * TicksPerSecond;
    const Crossing found{static_cast<std::int64_t>(std::floor(crossing - half)),
                         static_cast<std::int64_t>(std::ceil(crossing + half)), crossing, slope};
    // The same crossing seen again, from more of the line: placed afresh.
    Crossing& last = crossings_[(nextCrossing_ + Crossings - 1) % Crossings];
    if (found.From <= last.To && found.To >= last.From) {
        last = found;
        return;
    }
    crossings_[nextCrossing_] = found;
    nextCrossing_ = (nextCrossing_ + 1) % Crossings;
}

bool SweepGuard::Crossed(std::int64_t tick) const {
    return std::any_of(crossings_.begin(), crossings_.end(),
                       [tick](const Crossing& c) { return tick >= c.From && tick <= c.To; });
}

bool SweepGuard::Within(double tick, double hz) const {
    return std::any_of(crossings_.begin(), crossings_.end(), [tick, hz](const Crossing& c) {
        return c.Placed() && std::abs(c.OffHz(tick)) <= hz;
    });
}

}  // namespace keylark::adaptive
