// ProcessBlock over one 40960-sample block of keyed CW in noise, as the
// programs run it once every 5.12 s: for each filter mode on a block whose
// S/N opens the decode gate, so that the element decisions are timed too, and
// once on a block below the gate. With a filter, the filter's recursion alone
// runs over the same block in the same loop, interleaved: no pass over the
// block can beat that chain of dependent roundings, so it is the bound, and
// ratio_to_filter says how close ProcessBlock comes to it. Without a filter
// the envelope's recursion (a multiply and an add per sample, in order) is
// the bound, run alone the same way for ratio_to_envelope.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "core/bandpass_filter.h"
#include "core/decoder.h"
#include "core/decoder_outlet.h"
#include "core/level_tracking.h"
#include "core/processing_cycle.h"
#include "signal/morse_signal.h"

namespace {

struct BlockCase {
    std::int32_t filterMode;
    double toneHz;
    double snrDb;  // in the generator's 500 Hz band
    bool opensGate;
};

// Without a filter the whole band's noise sits in the envelope: 15 dB in
// 500 Hz leaves the envelope at 9 dB, below the gate, and 30 dB opens it.
constexpr BlockCase Cases[] = {
    {0, 500.0, 30.0, true},     {250, 250.0, 15.0, true}, {500, 500.0, 15.0, true},
    {1000, 1000.0, 15.0, true}, {0, 500.0, 15.0, false},
};

std::vector<std::int16_t> CwBlock(const BlockCase& c) {
    keylark::SignalOptions options;
    options.ToneHz = c.toneHz;
    options.SnrDb = c.snrDb;
    options.LeadSeconds = 0.2;
    std::vector<std::int16_t> samples = keylark::KeyText("CQ CQ DE K1ABC K1ABC PSE K", options);
    samples.resize(keylark::DefaultBlockLength);
    return samples;
}

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_ProcessBlock(benchmark::State& state) {
    const BlockCase& c = *std::find_if(std::begin(Cases), std::end(Cases), [&](const BlockCase& k) {
        return k.filterMode == state.range(0) && k.snrDb == static_cast<double>(state.range(1));
    });
    const std::vector<std::int16_t> block = CwBlock(c);
    std::vector<std::int16_t> analysis(block.size());
    std::vector<std::int16_t> filterOnly(block.size());
    std::vector<double> envelope(block.size());
    keylark::Decoder decoder;
    decoder.Buffers.AnalysisBuffer = analysis.data();
    decoder.Buffers.EnvelopeArray = envelope.data();
    decoder.Settings.FilterMode = c.filterMode;
    decoder.State.RangeHigh = 32767;
    decoder.State.RangeLow = -32768;
    const keylark::BandpassDesign* design = keylark::FindBandpassDesign(c.filterMode);
    keylark::DecoderOutlet outlet;
    // A decoder that has been running: the envelope carries in from the last block.
    std::copy(block.begin(), block.end(), analysis.begin());
    keylark::ProcessBlock(decoder, outlet);
    // The envelope alone runs in a decoder of its own over the same block.
    keylark::Decoder envelopeOnly = decoder;
    std::vector<std::int16_t> unfiltered = block;
    std::vector<double> envelopeOut(block.size());
    envelopeOnly.Buffers.AnalysisBuffer = unfiltered.data();
    envelopeOnly.Buffers.EnvelopeArray = envelopeOut.data();
    double processSeconds = 0.0;
    double boundSeconds = 0.0;
    for (auto _ : state) {
        // The filter works in place, so every pass starts from the captured
        // block; the copies are left out of the time.
        if (design != nullptr) {
            std::copy(block.begin(), block.end(), filterOnly.begin());
            const auto start = Clock::now();
            keylark::RunBandpass<keylark::BuildVariant>(*design, filterOnly);
            boundSeconds += SecondsSince(start);
            benchmark::DoNotOptimize(filterOnly.data());
        } else {
            const auto start = Clock::now();
            keylark::ComputeEnvelope(envelopeOnly);
            boundSeconds += SecondsSince(start);
            benchmark::DoNotOptimize(envelopeOut.data());
        }
        std::copy(block.begin(), block.end(), analysis.begin());
        const auto start = Clock::now();
        keylark::ProcessBlock(decoder, outlet);
        const double took = SecondsSince(start);
        benchmark::DoNotOptimize(decoder.State.DotLength);
        state.SetIterationTime(took);
        processSeconds += took;
    }
    if (keylark::DecodeGate(decoder) != c.opensGate) {
        const std::string why = "the block's S/N (" +
                                std::to_string(decoder.Readings.SignalToNoise) +
                                " dB) is on the wrong side of the decode gate";
        state.SkipWithError(why.c_str());
    }
    const double samples =
        static_cast<double>(block.size()) * static_cast<double>(state.iterations());
    state.counters["SN_dB"] = decoder.Readings.SignalToNoise;
    state.counters["ns_per_sample"] = processSeconds * 1e9 / samples;
    const std::string bound = design != nullptr ? "filter" : "envelope";
    state.counters[bound + "_ns_per_sample"] = boundSeconds * 1e9 / samples;
    state.counters["ratio_to_" + bound] = processSeconds / boundSeconds;
    state.SetLabel(c.opensGate ? "above the gate" : "below the gate");
}

// The level scan alone over the filtered 500 Hz block: vectorised, it costs
// a small fraction of a pass (items are samples).
void BM_ScanLevels(benchmark::State& state) {
    std::vector<std::int16_t> block = CwBlock({500, 500.0, 15.0, true});
    keylark::RunBandpass<keylark::BuildVariant>(*keylark::FindBandpassDesign(500), block);
    keylark::Decoder decoder;
    decoder.Buffers.AnalysisBuffer = block.data();
    for (auto _ : state) {
        keylark::ScanLevels(decoder);
        benchmark::DoNotOptimize(decoder.Readings.BlockPeak);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(block.size()) * state.iterations());
}

void BlockArguments(benchmark::internal::Benchmark* b) {
    b->ArgNames({"FilterMode", "SnrDb"});
    for (const BlockCase& c : Cases) b->Args({c.filterMode, static_cast<std::int64_t>(c.snrDb)});
}

}  // namespace

BENCHMARK(BM_ProcessBlock)->Apply(BlockArguments)->UseManualTime()->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_ScanLevels)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
