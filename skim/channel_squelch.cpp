#include "channel_squelch.h"

#include <algorithm>
#include <cmath>

namespace keylark::skim {

namespace {

// The envelope's power in 0.5 dB steps from -60 dB (digital silence lies
// under the lowest).
constexpr double LowestDb = -60.0;
constexpr double BinDb = 0.5;
// The quietest and loudest tenths; noise alone has a tenth of its power
// under 0.105 of its mean (its power is exponentially distributed).
constexpr double GapShare = 0.1;
constexpr double NoiseUnderGapShare = 0.10536;
constexpr double MarkShare = 0.9;
constexpr double OpenDb = 9.0;
constexpr double CloseDb = 8.0;

}  // namespace

void ChannelSquelch::Reset() {
    counts_.fill(0);
    count_ = 0;
    next_ = 0;
    sinceTake_ = 0;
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
}

double ChannelSquelch::Quantile(double share) const {
    const auto wanted = static_cast<std::size_t>(share * static_cast<double>(count_));
    std::size_t below = 0;
    for (std::size_t b = 0; b < Bins; ++b) {
        below += counts_[b];
        if (below > wanted) return std::pow(10.0, (LowestDb + (static_cast<double>(b) + 0.5) * BinDb) / 10.0);
    }
    return 0.0;
}

double ChannelSquelch::MarksOverNoiseDb() const {
    if (count_ == 0) return 0.0;
    const double noise = Quantile(GapShare) / NoiseUnderGapShare;
    const double marks = Quantile(MarkShare) - noise;
    return marks > 0.0 ? 10.0 * std::log10(marks / noise) : -100.0;
}

bool ChannelSquelch::Open() {
    if (!Judging()) return false;
    const double db = MarksOverNoiseDb();
    open_ = open_ ? db >= CloseDb : db >= OpenDb;
    return open_;
}

}  // namespace keylark::skim
