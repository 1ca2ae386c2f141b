// ProcessBlock over one 40960-sample block of keyed CW in noise, with and
// without the band-pass filter, as the programs run it once every 5.12 s.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "core/decoder.h"
#include "core/decoder_outlet.h"
#include "core/processing_cycle.h"
#include "tools/morse_signal.h"

namespace {

std::vector<std::int16_t> CwBlock() {
    keylark::SignalOptions options;
    options.ToneHz = 500.0;
    options.SnrDb = 15.0;
    options.LeadSeconds = 0.2;
    std::vector<std::int16_t> samples = keylark::KeyText("CQ CQ DE K1ABC K1ABC PSE K", options);
    samples.resize(keylark::DefaultBlockLength);
    return samples;
}

void BM_ProcessBlock(benchmark::State& state) {
    const std::vector<std::int16_t> block = CwBlock();
    std::vector<std::int16_t> analysis(block.size());
    std::vector<double> envelope(block.size());
    keylark::Decoder decoder;
    decoder.Buffers.AnalysisBuffer = analysis.data();
    decoder.Buffers.EnvelopeArray = envelope.data();
    decoder.Settings.FilterMode = static_cast<std::int32_t>(state.range(0));
    decoder.State.RangeHigh = 32767;
    decoder.State.RangeLow = -32768;
    keylark::DecoderOutlet outlet;
    double totalSeconds = 0.0;
    for (auto _ : state) {
        // The filter works in place, so every pass starts from the captured
        // block; the copy is left out of the time.
        std::copy(block.begin(), block.end(), analysis.begin());
        const auto start = std::chrono::steady_clock::now();
        keylark::ProcessBlock(decoder, outlet);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        benchmark::DoNotOptimize(decoder.State.DotLength);
        state.SetIterationTime(took.count());
        totalSeconds += took.count();
    }
    const double samples = static_cast<double>(block.size()) * static_cast<double>(state.iterations());
    state.counters["ns_per_sample"] = totalSeconds * 1e9 / samples;
}

}  // namespace

BENCHMARK(BM_ProcessBlock)->ArgName("FilterMode")->Arg(0)->Arg(500)->UseManualTime()->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
