/*
 * Turns text into a keyed tone with optional noise and receiver effects. The text is first laid
 * out as key-down spans measured in dots, and the sample loop then walks those spans once in time
 * order to shape the tone. Speed and sample rate come in only when spans are scaled to samples.
 * Noise joins the shaped tone before the receiver model, so the model works on their sum, and
 * rounding to 16 bits comes last. Text that cannot be keyed throws during layout, before the
 * sample buffer is allocated.
 */
#include "morse_signal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "core/morse_table.h"
#include "tools/gaussian_noise.h"
#include "tools/portable_math.h"

namespace keylark {

namespace {

constexpr double FullScale = 32767.0;

// One key-down, from its start to its end in dot lengths after the lead.
struct MarkSpan {
    double StartDots;
    double EndDots;
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string NameCharacter(char c) {
    const auto byte = static_cast<unsigned char>(c);
    char name[16];
    if (byte >= 0x21 && byte <= 0x7e) {
        std::snprintf(name, sizeof name, "'%c'", c);
    } else {
        std::snprintf(name, sizeof name, "byte 0x%02X", byte);
    }
    return name;
}

std::vector<MarkSpan> LayOutMarks(std::string_view text, const SignalOptions& options) {
    std::vector<MarkSpan> marks;
    double at = 0.0;
    bool first = true;
    bool wordEnded = false;
    for (const char c : text) {
        if (IsBlank(c)) {
            // Blanks before the first character are ignored, and a run of blanks counts as one
            // word gap. Trailing blanks add nothing, because a gap is added only in front of a
            // character.
            wordEnded = !first;
            continue;
        }
        const std::u16string_view pattern = PatternFor(c);
        if (pattern.empty()) {
            throw std::invalid_argument("no Morse code for " + NameCharacter(c));
        }
        // With the default gaps, "EE" gives marks at 0-1 and 4-5, while "E E" gives 0-1 and 8-9.
        if (!first) at += wordEnded ? options.WordGapDots : options.CharacterGapDots;
        first = false;
        wordEnded = false;
        for (std::size_t i = 0; i < pattern.size(); ++i) {
            if (i > 0) at += 1.0;  // element gap
            const double length = pattern[i] == u'-' ? 3.0 : 1.0;
            marks.push_back({at, at + length});
            at += length;
        }
    }
    return marks;
}

// Key gain on one side of an edge, x samples inside the mark: a raised
// cosine centred on the edge, so the mark keeps its length at half amplitude.
double EdgeGain(double x, double edgeSamples) {
    // A zero edge width means hard keying, and returning here also avoids dividing by it below.
    if (edgeSamples <= 0.0) return x > 0.0 ? 1.0 : 0.0;
    if (x <= -edgeSamples / 2) return 0.0;
    if (x >= edgeSamples / 2) return 1.0;
    // On the edge itself x is 0, so this takes the sine of an eighth of a turn, whose square is
    // 0.5. The two ends give 0 and 1 and so meet the constant parts without a step.
    const double s = SineOfTurns((x / edgeSamples + 0.5) / 4.0);
    return s * s;
}

std::int16_t ToSample(double value) {
    return static_cast<std::int16_t>(std::lround(std::clamp(value, -32768.0, 32767.0)));
}

}  // namespace

std::u16string_view PatternFor(char c) {
    const char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    // Going through unsigned char keeps bytes above 0x7F within 0x80-0xFF; a signed char would be
    // sign-extended when widened.
    const auto code = static_cast<char16_t>(static_cast<unsigned char>(upper));
    for (const MorseRow& row : MorseTable) {
        if (row.Text.size() == 1 && row.Text[0] == code) return row.Pattern;
    }
    return {};
}

std::vector<std::int16_t> KeyText(std::string_view text, const SignalOptions& options) {
    // Written as a negation so that a NaN speed is refused too.
    if (!(options.WordsPerMinute > 0.0) || options.SampleRate <= 0) {
        throw std::invalid_argument("the speed and the sample rate must be above 0");
    }
    const std::vector<MarkSpan> marks = LayOutMarks(text, options);
    const double rate = options.SampleRate;
    // At 20 words per minute and 8000 samples per second a dot is 480 samples.
    const double dotSamples = rate * 1.2 / options.WordsPerMinute;
    const double edgeSamples = std::max(0.0, options.EdgeMs * rate / 1000.0);
    const double lead = std::round(std::max(0.0, options.LeadSeconds) * rate);
    // Half of the last trailing edge lies beyond the mark's nominal end and needs room. A lone "E"
    // with default options takes 480 + 20 samples here, and 16500 with lead and trail.
    const double keyed =
        marks.empty() ? 0.0 : std::ceil(marks.back().EndDots * dotSamples + edgeSamples / 2);
    const double trail = std::round(std::max(0.0, options.TrailSeconds) * rate);
    std::vector<std::int16_t> samples(static_cast<std::size_t>(lead + keyed + trail));

    const double peak = options.Amplitude * FullScale;
    std::optional<GaussianNoise> noise;
    double deviation = 0.0;
    if (options.SnrDb) {
        noise.emplace(options.Seed);
        deviation = DeviationForSnr(peak, *options.SnrDb, options.SampleRate);
    }
    std::optional<ReceiverModel> receiver;
    if (options.Receiver.Any()) {
        receiver.emplace(options.Receiver, peak, options.SampleRate, options.Seed);
    }

    auto gainAt = [&](double t, const MarkSpan& mark) {
        const double start = lead + mark.StartDots * dotSamples;
        const double end = lead + mark.EndDots * dotSamples;
        // The smaller gain rules, so a mark shorter than its edges peaks below full gain instead
        // of jumping between the two curves.
        return std::min(EdgeGain(t - start, edgeSamples), EdgeGain(end - t, edgeSamples));
    };
    std::size_t next = 0;  // the first mark whose trailing edge is not yet over
    for (std::size_t n = 0; n < samples.size(); ++n) {
        const double t = static_cast<double>(n) + 0.5;  // a sample stands for its interval's middle
        while (next < marks.size() &&
               lead + marks[next].EndDots * dotSamples + edgeSamples / 2 <= t) {
            ++next;
        }
        double gain = 0.0;
        // Edges of neighbouring marks overlap only when a gap is shorter than an edge.
        for (std::size_t m = next; m < std::min(next + 2, marks.size()); ++m) {
            // The stronger mark wins rather than the sum, which keeps the gain at or below 1 where
            // edges overlap.
            gain = std::max(gain, gainAt(t, marks[m]));
        }
        double value = 0.0;
        if (gain > 0.0) {
            // The phase follows the sample number from the start of the signal, not from each
            // mark, so the tone stays coherent across gaps.
            value = peak * gain * SineOfTurns(options.ToneHz * static_cast<double>(n) / rate);
        }
        // Noise is drawn for each sample, keyed or not, so the lead, gaps and trail carry it as
        // well.
        if (noise) value += deviation * noise->Sample();
        if (receiver) value = receiver->Process(value);
        samples[n] = ToSample(value);
    }
    return samples;
}

}  // namespace keylark
