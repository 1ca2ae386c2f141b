// The adaptive engine's pitch-search spectrum: one 4096-point power spectrum
// of the window, as the engine takes one every 256 ms hop, from a ring split
// in two pieces; s_per_audio_hour is what the spectra of an hour cost.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "adaptive/fft_power.h"

namespace {

using keylark::adaptive::PowerSpectrum;

void BM_PowerSpectrum(benchmark::State& state) {
    std::vector<std::int16_t> ring(PowerSpectrum::WindowLength);
    std::uint32_t seed = 1;
    for (std::size_t n = 0; n < ring.size(); ++n) {
        seed = seed * 1664525u + 1013904223u;
        const double tone = 8000 * std::sin(0.55 * static_cast<double>(n));
        ring[n] = static_cast<std::int16_t>(tone + static_cast<double>(seed >> 20) - 2048);
    }
    PowerSpectrum spectrum;
    std::vector<double> power(PowerSpectrum::BinCount);
    const std::span<const std::int16_t> whole(ring);
    const std::size_t split = 1000;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        spectrum.Compute(whole.subspan(split), whole.first(split),
                         std::span<double, PowerSpectrum::BinCount>(power));
        benchmark::DoNotOptimize(power.data());
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    // A spectrum every half window of 8000 Hz audio: what the spectra of an
    // hour of audio take, in seconds.
    constexpr double SpectraPerHour = 3600.0 * 8000.0 / (PowerSpectrum::WindowLength / 2);
    state.counters["s_per_audio_hour"] =
        took.count() / static_cast<double>(state.iterations()) * SpectraPerHour;
}

}  // namespace

BENCHMARK(BM_PowerSpectrum)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
