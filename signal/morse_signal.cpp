/*
 * Turns text into key-down spans measured in dots, then into 16-bit samples. The constructor lays
 * out the spans and fixes every length and level; Next then asks GainAt for the key's envelope,
 * multiplies the tone by it, adds noise, passes the sum through the receiver and clips it. The
 * sample counter and the current mark only move forward, so a signal can be drawn in pieces of any
 * size with the same result.
 */
#include "morse_signal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "core/morse_table.h"
#include "signal/gaussian_noise.h"
#include "signal/portable_math.h"

namespace keylark {

namespace {

constexpr double FullScale = 32767.0;

using MarkSpan = MorseKeyer::MarkSpan;

// Sample counts a double holds exactly.
constexpr double MostSamples = 9007199254740992.0;  // 2^53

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
            // Blanks only set a flag, so a run of them makes one word gap, and blanks before the
            // first or after the last character add no time.
            wordEnded = !first;
            continue;
        }
        const std::u16string_view pattern = PatternFor(c);
        if (pattern.empty()) {
            throw std::invalid_argument("no Morse code for " + NameCharacter(c));
        }
        if (!first) at += wordEnded ? options.WordGapDots : options.CharacterGapDots;
        first = false;
        wordEnded = false;
        for (std::size_t i = 0; i < pattern.size(); ++i) {
            if (i > 0) at += 1.0;  // element gap
            // A dash is three dots long: "A" (dot, dash) becomes the marks 0 to 1 and 2 to 5.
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
    if (edgeSamples <= 0.0) return x > 0.0 ? 1.0 : 0.0;
    if (x <= -edgeSamples / 2) return 0.0;
    if (x >= edgeSamples / 2) return 1.0;
    // At the edge's centre, x = 0, this is the sine of an eighth of a turn, whose square is 0.5.
    const double s = SineOfTurns((x / edgeSamples + 0.5) / 4.0);
    return s * s;
}

std::int16_t ToSample(double value) {
    // The clamp must come before the rounding, so that the cast gets a value 16 bits can hold.
    return static_cast<std::int16_t>(std::lround(std::clamp(value, -32768.0, 32767.0)));
}

}  // namespace

std::u16string_view PatternFor(char c) {
    const char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    // Going through unsigned char keeps a byte of 0x80 or more from being sign-extended where char
    // is signed.
    const auto code = static_cast<char16_t>(static_cast<unsigned char>(upper));
    for (const MorseRow& row : MorseTable) {
        if (row.Text.size() == 1 && row.Text[0] == code) return row.Pattern;
    }
    return {};
}

std::vector<std::int16_t> KeyText(std::string_view text, const SignalOptions& options) {
    MorseKeyer keyer(text, options);
    std::vector<std::int16_t> samples(keyer.Length());
    keyer.Next(samples);
    return samples;
}

MorseKeyer::MorseKeyer(std::string_view text, const SignalOptions& options)
    : options_(options), marks_(LayOutMarks(text, options)) {
    // Written as a negation so that a NaN speed is refused too.
    if (!(options.WordsPerMinute > 0.0) || options.SampleRate <= 0) {
        throw std::invalid_argument("the speed and the sample rate must be above 0");
    }
    const double rate = options.SampleRate;
    // At 8000 Hz and 20 words per minute a dot is 8000 * 1.2 / 20 = 480 samples.
    dotSamples_ = rate * 1.2 / options.WordsPerMinute;
    edgeSamples_ = std::max(0.0, options.EdgeMs * rate / 1000.0);
    lead_ = std::round(std::max(0.0, options.LeadSeconds) * rate);
    // The last mark's falling edge is centred on its end, so half an edge still has to fit after
    // it.
    const double keyed =
        marks_.empty() ? 0.0 : std::ceil(marks_.back().EndDots * dotSamples_ + edgeSamples_ / 2);
    const double trail = std::round(std::max(0.0, options.TrailSeconds) * rate);
    const double length = lead_ + keyed + trail;
    // Also catches NaN and infinity, which must not reach the integer cast below.
    if (!(length <= MostSamples)) throw std::invalid_argument("the signal would be too long");
    length_ = static_cast<std::uint64_t>(length);

    peak_ = options.Amplitude * FullScale;
    if (options.SnrDb) {
        noise_.emplace(options.Seed);
        deviation_ = DeviationForSnr(peak_, *options.SnrDb, options.SampleRate);
    }
    if (options.Receiver.Any()) {
        receiver_.emplace(options.Receiver, peak_, options.SampleRate, options.Seed);
    }
}

MorseKeyer::Slots MorseKeyer::KeyingSlots() const {
    const double dots = marks_.empty() ? 0.0 : marks_.back().EndDots;
    return {lead_, dotSamples_, static_cast<std::size_t>(std::lround(dots))};
}

// The key's gain at t samples: edges of neighbouring marks overlap only when
// a gap is shorter than an edge.
double MorseKeyer::GainAt(double t) {
    auto edge = [&](std::size_t m) {
        const double start = lead_ + marks_[m].StartDots * dotSamples_;
        const double end = lead_ + marks_[m].EndDots * dotSamples_;
        return std::min(EdgeGain(t - start, edgeSamples_), EdgeGain(end - t, edgeSamples_));
    };
    // Passed marks are dropped for good, so t must not decrease from one call to the next.
    while (next_ < marks_.size() &&
           lead_ + marks_[next_].EndDots * dotSamples_ + edgeSamples_ / 2 <= t) {
        ++next_;
    }
    double gain = 0.0;
    // Where two edges overlap the larger gain counts, not the sum, so the gain never exceeds 1.
    for (std::size_t m = next_; m < std::min(next_ + 2, marks_.size()); ++m) {
        gain = std::max(gain, edge(m));
    }
    return gain;
}

std::size_t MorseKeyer::Next(std::span<std::int16_t> out) {
    const auto count =
        static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), length_ - made_));
    for (std::size_t i = 0; i < count; ++i, ++made_) {
        const auto n = static_cast<double>(made_);
        const double gain = GainAt(n + 0.5);  // a sample stands for its interval's middle
        double value = 0.0;
        if (gain > 0.0) {
            // The phase comes from the sample number, not from the mark's start, so the tone runs
            // on unbroken behind the key.
            value = peak_ * gain * SineOfTurns(options_.ToneHz * n / options_.SampleRate);
        }
        // Noise is drawn with the key up as well, and before the receiver, so that the filter and
        // the AGC act on tone and noise together.
        if (noise_) value += deviation_ * noise_->Sample();
        if (receiver_) value = receiver_->Process(value);
        if (std::abs(value) > FullScale) ++clipped_;
        out[i] = ToSample(value);
    }
    return count;
}

}  // namespace keylark
