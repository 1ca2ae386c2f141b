#include "channel_squelch.h"

#include <algorithm>
#include <cmath>

namespace keylark::skim {

namespace {

// The envelope's power in 0.5 dB steps from -60 dB (digital silence lies
// under the lowest).
constexpr double LowestDb = -60.0;
constexpr double BinDb = 0.5;
// The quietest tenth: noise alone has a tenth of its power under 0.105 of
// its mean (its power is exponentially distributed). A mark stands 6 dB over
// the noise's mean, as noise alone does 1.8 % of the time; marks are judged
// once they fill 4 % of the time heard (160 ms in 4 s).
constexpr double GapShare = 0.1;
constexpr double NoiseUnderGapShare = 0.10536;
constexpr double MarkOverNoise = 4.0;
constexpr double LeastMarkShare = 0.04;
constexpr double OpenDb = 9.0;
constexpr double CloseDb = 8.0;

}  // namespace

void ChannelSquelch::Reset() {
    counts_.fill(0);
    count_ = 0;
    next_ = 0;
    sinceTake_ = 0;
    sinceJudged_ = JudgeEveryTakes;
    open_ = false;
}

void ChannelSquelch::Push(double envelope) {
    if (++sinceTake_ < TicksATake) return;
    sinceTake_ = 0;
    const double power = envelope * envelope;
    const double db = power > 0.0 ? 10.0 * std::log10(power) : LowestDb;
    const auto bin = static_cast<std::uint16_t>(
        std::clamp((db - LowestDb) / BinDb, 0.0, static_cast<double>(Bins - 1)));
    if (count_ == Takes) {
        --counts_[taken_[next_]];
    } else {
        ++count_;
    }
    taken_[next_] = bin;
    ++counts_[bin];
    next_ = (next_ + 1) % Takes;
    ++sinceJudged_;
}

double ChannelSquelch::Quantile(double share) const {
    const auto wanted = static_cast<std::size_t>(share * static_cast<double>(count_));
    std::size_t below = 0;
    for (std::size_t b = 0; b < Bins; ++b) {
        below += counts_[b];
        if (below > wanted) return BinPower(b);
    }
    return 0.0;
}

// Each bin's power at its middle, worked out once for every channel: the
// marks' mean is taken afresh for each channel at every round of decoding.
double ChannelSquelch::BinPower(std::size_t bin) {
    static const std::array<double, Bins> powers = [] {
        std::array<double, Bins> p{};
        for (std::size_t b = 0; b < Bins; ++b) {
            p[b] = std::pow(10.0, (LowestDb + (static_cast<double>(b) + 0.5) * BinDb) / 10.0);
        }
        return p;
    }();
    return powers[bin];
}

std::optional<double> ChannelSquelch::MarksOverNoiseDb() const {
    if (count_ == 0) return std::nullopt;
    // The quietest tenth of the gaps, not of all that was heard: the noise
    // from all of it, the marks over that, and the gaps as what is left,
    // twice over.
    double noise = Quantile(GapShare) / NoiseUnderGapShare;
    double sum = 0.0;
    std::size_t marks = 0;
    for (int pass = 0; pass < 3; ++pass) {
        if (pass > 0) {
            const double gaps = 1.0 - static_cast<double>(marks) / static_cast<double>(count_);
            noise = Quantile(GapShare * gaps) / NoiseUnderGapShare;
        }
        // The marks' mean power, from the middle of each bin they fill.
        sum = 0.0;
        marks = 0;
        for (std::size_t b = 0; b < Bins; ++b) {
            if (counts_[b] == 0) continue;
            const double power = BinPower(b);
            if (power < MarkOverNoise * noise) continue;
            sum += power * counts_[b];
            marks += counts_[b];
        }
    }
    if (static_cast<double>(marks) < LeastMarkShare * static_cast<double>(count_)) return std::nullopt;
    return 10.0 * std::log10(std::max(sum / static_cast<double>(marks) / noise - 1.0, 1e-10));
}

bool ChannelSquelch::Open() {
    if (!Judging()) return false;
    if (sinceJudged_ < JudgeEveryTakes) return open_;
    sinceJudged_ = 0;
    if (const auto db = MarksOverNoiseDb()) open_ = open_ ? *db >= CloseDb : *db >= OpenDb;
    return open_;
}

}  // namespace keylark::skim
