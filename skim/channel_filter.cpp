#include "channel_filter.h"

#include <algorithm>
#include <vector>

#include "skim/channelizer.h"
#include "skim/kaiser_lowpass.h"

namespace keylark::skim {

namespace {

// The first filter passes the band whole and is 60 dB down from 222 Hz,
// where what would fold onto 0-28 Hz at the kept ticks' rate (250 Hz) begins.
constexpr double FirstCutoffHz = 125.0;  // half amplitude
constexpr double FirstKaiserBeta = 5.65;
// The narrow one, at the kept ticks' rate.
constexpr double SecondCutoffHz = 20.0;
constexpr double SecondKaiserBeta = 4.5;

template <std::size_t N>
void Fill(std::array<float, N>& taps, std::size_t length, double cutoff, double beta) {
    const std::vector<double> designed = KaiserLowPass(length, cutoff, beta);
    for (std::size_t n = 0; n < length; ++n) taps[n] = static_cast<float>(designed[n]);
}

}  // namespace

ChannelFilter::ChannelFilter() {
    Fill(first_, FirstLength, FirstCutoffHz / TickRate, FirstKaiserBeta);
    constexpr double KeptRate = static_cast<double>(TickRate) / Decimation;
    Fill(second_, SecondLength, SecondCutoffHz / KeptRate, SecondKaiserBeta);
    // The response to one tick at each place between the kept ticks.
    constexpr std::size_t ResponseTicks = SpanTicks + 2 * Decimation;
    std::array<std::vector<double>, Decimation> responses;
    for (std::size_t place = 0; place < Decimation; ++place) {
        ChannelFilterState state(*this);
        for (std::size_t n = 0; n < place; ++n) state.Push({});
        for (std::size_t n = 0; n < ResponseTicks; ++n) {
            responses[place].push_back(state.Push({n == 0 ? 1.0f : 0.0f, 0.0f}).real());
        }
    }
    for (std::size_t a = 1; a <= static_cast<std::size_t>(MostAverageTicks); ++a) {
        double squares = 0.0;
        for (const std::vector<double>& response : responses) {
            double run = 0.0;
            for (std::size_t n = 0; n < response.size() + a - 1; ++n) {
                if (n < response.size()) run += response[n];
                if (n >= a) run -= response[n - a];
                squares += (run / static_cast<double>(a)) * (run / static_cast<double>(a));
            }
        }
        averagedSquares_[a - 1] = squares / Decimation;
    }
}

double ChannelFilter::AveragedSquares(int averageTicks) const {
    return averagedSquares_[static_cast<std::size_t>(std::clamp(averageTicks, 1, MostAverageTicks) - 1)];
}

template <std::size_t Length>
void ChannelFilterState::History<Length>::Push(std::complex<float> value) {
    Newest = Newest == 0 ? Length - 1 : Newest - 1;
    Re[Newest] = Re[Newest + Length] = value.real();
    Im[Newest] = Im[Newest + Length] = value.imag();
}

// Eight sums side by side, added up in a fixed order at the end: the
// compiler may run them as one vector without reordering any sum.
template <std::size_t Length>
std::complex<float> ChannelFilterState::History<Length>::Filter(const std::array<float, Length>& taps) const {
    constexpr std::size_t Lanes = ChannelFilter::Lanes;
    const float* g = taps.data();
    const float* xr = Re.data() + Newest;
    const float* xi = Im.data() + Newest;
    std::array<float, Lanes> re{}, im{};
    for (std::size_t j = 0; j < Length; j += Lanes) {
        for (std::size_t k = 0; k < Lanes; ++k) {
            re[k] += g[j + k] * xr[j + k];
            im[k] += g[j + k] * xi[j + k];
        }
    }
    float sumRe = 0.0f, sumIm = 0.0f;
    for (std::size_t k = 0; k < Lanes; ++k) {
        sumRe += re[k];
        sumIm += im[k];
    }
    return {sumRe, sumIm};
}

void ChannelFilterState::Clear() {
    first_ = {};
    second_ = {};
    phase_ = 0;
    before_ = {};
    newest_ = {};
}

std::complex<float> ChannelFilterState::Push(std::complex<float> value) {
    first_.Push(value);
    if (++phase_ == ChannelFilter::Decimation) {
        phase_ = 0;
        second_.Push(first_.Filter(filter_.FirstTaps()));
        before_ = newest_;
        newest_ = second_.Filter(filter_.SecondTaps());
    }
    const float share = static_cast<float>(phase_) / static_cast<float>(ChannelFilter::Decimation);
    return before_ + share * (newest_ - before_);
}

}  // namespace keylark::skim
