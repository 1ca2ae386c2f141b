#include "adaptive/adaptive_decoder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <complex>
#include <numbers>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "signal/code_groups.h"
#include "signal/gaussian_noise.h"
#include "signal/morse_signal.h"

namespace {

// Every allocation in this program is counted, to show that decoding makes none.
std::atomic<std::size_t> allocations{0};

}  // namespace

// Out of line, so that the compiler does not pair a free() it sees inlined
// with a new() elsewhere.
[[gnu::noinline]] void* operator new(std::size_t size) {
    ++allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace keylark::adaptive {
namespace {

SignalOptions Options(double wpm, double toneHz, std::optional<double> snrDb = std::nullopt) {
    SignalOptions options;
    options.WordsPerMinute = wpm;
    options.ToneHz = toneHz;
    options.SnrDb = snrDb;
    // Under the noise's clipping: a clipped recording is weaker than its S/N.
    if (snrDb) {
        options.Amplitude = std::min(options.Amplitude, LoudestUnclippedPeak(*snrDb, options.SampleRate));
    }
    return options;
}

// The characters of a text, its blanks left out.
std::ptrdiff_t Characters(const std::string& text) {
    return std::count_if(text.begin(), text.end(), [](char c) { return c != ' '; });
}

std::string Decode(std::span<const std::int16_t> samples, const AdaptiveSettings& settings = {},
                   std::size_t chunk = 40960) {
    std::string text;
    AdaptiveDecoder decoder(settings, [&text](std::string_view piece) { text += piece; });
    for (std::size_t at = 0; at < samples.size(); at += chunk) {
        decoder.Feed(samples.subspan(at, std::min(chunk, samples.size() - at)));
    }
    decoder.Flush();
    return text;
}

std::vector<std::int16_t> Joined(std::initializer_list<std::vector<std::int16_t>> parts) {
    std::vector<std::int16_t> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(AdaptiveDecoder, FindsTheToneAnywhereInTheBand) {
    for (const double toneHz : {300.0, 700.0, 1500.0, 2400.0}) {
        std::string text;
        AdaptiveDecoder decoder({}, [&text](std::string_view piece) { text += piece; });
        decoder.Feed(KeyText("CQ CQ DE W1XYZ K", Options(20, toneHz, 10.0)));
        EXPECT_NEAR(decoder.Readings().ToneHz, toneHz, 1.0);
        decoder.Flush();
        EXPECT_EQ(text, "CQ CQ DE W1XYZ K ") << toneHz;
    }
}

TEST(AdaptiveDecoder, CopiesEverySpeedExactly) {
    for (const double wpm : {5.0, 20.0, 40.0, 60.0}) {
        std::string text;
        AdaptiveDecoder decoder({}, [&text](std::string_view piece) { text += piece; });
        decoder.Feed(KeyText(wpm < 10 ? "PARIS 73" : "PARIS 73 DE W1XYZ/P?", Options(wpm, 700)));
        EXPECT_NEAR(decoder.Readings().WordsPerMinute, wpm, 0.05 * wpm);
        decoder.Flush();
        EXPECT_EQ(text, wpm < 10 ? "PARIS 73 " : "PARIS 73 DE W1XYZ/P? ") << wpm;
    }
}

// What a band does to a signal while it is copied: a fade to 20 dB under its
// first strength and back, and a change of speed either way. Each is copied
// whole once a few characters have shown the change.
TEST(AdaptiveDecoder, FollowsAFadeAndAChangeOfSpeed) {
    const std::string first = "CQ CQ DE W1XYZ W1XYZ PSE K ";
    const std::string second = "R TNX FER CALL UR RST 599 NAME JOHN QTH BOSTON HW? ";
    std::vector<std::int16_t> fading = KeyText(first + second + first, Options(20, 700));
    for (std::size_t n = 0; n < fading.size(); ++n) {
        // Down 20 dB over 5 s and up again, as a 10 s fade does.
        const double turns = static_cast<double>(n) / (10.0 * 8000.0);
        const double db = -10.0 * (1.0 - std::cos(2.0 * std::numbers::pi * turns));
        fading[n] = static_cast<std::int16_t>(std::lround(fading[n] * std::pow(10.0, db / 20.0)));
    }
    EXPECT_EQ(Decode(fading), first + second + first);
    struct Change {
        double fromWpm;
        double toWpm;
    };
    // Halved from 10 WPM: the lanes that keep searching are those about the
    // speed printed, whichever lane prints it.
    for (const Change change : {Change{15, 30}, Change{30, 15}, Change{10, 5}}) {
        SignalOptions before = Options(change.fromWpm, 700);
        before.TrailSeconds = 0.0;
        SignalOptions after = Options(change.toWpm, 700);
        // A word's gap at the slower speed between them.
        after.LeadSeconds = 7.0 * 1.2 / std::min(change.fromWpm, change.toWpm);
        const std::string text = Decode(Joined({KeyText(first + first, before), KeyText(second, after)}));
        EXPECT_THAT(text, testing::StartsWith(first + first)) << change.fromWpm;
        // Within five characters of the change.
        EXPECT_THAT(text, testing::EndsWith(second.substr(5))) << change.fromWpm << " to " << change.toWpm;
    }
}

TEST(AdaptiveDecoder, PrintsNothingForNoiseOrACarrier) {
    SignalOptions noise = Options(20, 700, 0.0);
    noise.LeadSeconds = 30.0;
    EXPECT_EQ(Decode(KeyText("", noise)), "");

    for (const std::optional<double> snrDb : {std::optional<double>(), std::optional(10.0)}) {
        // One dash of 30 s.
        EXPECT_EQ(Decode(KeyText("T", Options(3.0 * 1.2 / 30.0, 700, snrDb))), "");
    }
}

// However strong the signal was, the squelch closes within two seconds and a
// half of its last mark, as the newest audio goes (the decisions run half a
// second behind it).
TEST(AdaptiveDecoder, TheToneIsGoneSoonAfterTheSendingStops) {
    SignalOptions options = Options(20, 700, 40.0);
    options.TrailSeconds = 3.0;
    const std::vector<std::int16_t> samples = KeyText("CQ DE W1XYZ", options);
    AdaptiveDecoder decoder({}, [](std::string_view) {});
    const std::span<const std::int16_t> all(samples);
    decoder.Feed(all.first(samples.size() - 8000 * 3));
    EXPECT_TRUE(decoder.Readings().TonePresent);
    decoder.Feed(all.subspan(samples.size() - 8000 * 3, 8000 * 5 / 2));
    EXPECT_FALSE(decoder.Readings().TonePresent);
}

// A sound server with nothing playing, or a muted input, gives digital
// silence; then the receiver's noise comes, and a second later the signal.
// Whatever the silence's length (here across one spectrum hop, after 5 s),
// the first word is copied whole, as when the noise is there from the start.
TEST(AdaptiveDecoder, CopiesTheFirstWordAfterDigitalSilence) {
    const std::vector<std::int16_t> signal = KeyText("CQ CQ DE W2XYZ", Options(30, 700, 6.0));
    for (std::size_t lead = 40000; lead < 40000 + 2048; lead += 101) {
        std::vector<std::int16_t> samples(lead, 0);
        samples.insert(samples.end(), signal.begin(), signal.end());
        EXPECT_EQ(Decode(samples), "CQ CQ DE W2XYZ ") << lead << " samples of silence";
    }
}

// A clean signal at 5 WPM may be taken, from its first marks, for one at
// 15 WPM whose dashes are its dots: printed as a stream of T. Such a lock
// is dropped within a few characters, wherever the signal starts against
// the analysis, and the rest is copied at the right speed.
TEST(AdaptiveDecoder, DropsALockThatPrintsOneSignOverAndOver) {
    for (int i = 0; i < 24; i += 2) {
        SignalOptions options = Options(5, 500 + 10 * (i % 7));
        options.LeadSeconds = 0.5 + 0.037 * i;
        EXPECT_THAT(Decode(KeyText("NICE QSO HPE CU AGN", options)), testing::EndsWith(" QSO HPE CU AGN "))
            << options.LeadSeconds << " s before the signal";
    }
}

// A machine-sent signal at 5 WPM keys every mark at one phase of the
// slowest lane's frames; wherever they straddled its frames badly, a faster
// lane read the first word's dots as dashes (`ES` as `T TTT`) until the
// lock was dropped. Copied whole from its first word, placed as above, in
// all 36 of these (25 before the slowest lane had a twin half a frame off).
TEST(AdaptiveDecoder, CopiesASlowSignalsFirstWordWhereverItStarts) {
    const std::string_view texts[] = {"NICE QSO", "ES GUD DX", "SINCE 1968"};
    int whole = 0;
    for (const std::string_view text : texts) {
        for (int i = 0; i < 24; i += 2) {
            SignalOptions options = Options(5, 500 + 10 * (i % 7));
            options.LeadSeconds = 0.5 + 0.037 * i;
            whole += Decode(KeyText(text, options)) == std::string(text) + " " ? 1 : 0;
        }
    }
    EXPECT_GE(whole, 33);
}

// A carrier tuned across the band (800 Hz in 2.4 s, as strong as the
// signal) crosses the tone in about 80 ms, as long as a dot, and the search
// would take it for one (an E in every one of these gaps, unguarded):
// crossing in the gaps between words, either way, it prints nothing there.
TEST(AdaptiveDecoder, ACarrierTunedAcrossTheWordGapsPrintsNothing) {
    constexpr std::string_view Text = "CQ CQ DE W1XYZ W1XYZ K";
    // The middle of each word gap, in dots from the first mark.
    constexpr double GapDots[] = {30.5, 64.5, 82.5, 162.5, 242.5};
    constexpr double DotSeconds = 0.06;
    for (std::size_t gap = 0; gap < std::size(GapDots); ++gap) {
        for (const bool upwards : {true, false}) {
            SignalOptions options = Options(20, 700, 20.0);
            options.Seed = static_cast<std::uint32_t>(2 * gap + upwards + 1);
            options.LeadSeconds = 2.0;
            SweepOptions sweep;
            sweep.FromHz = upwards ? 300.0 : 1100.0;
            sweep.ToHz = upwards ? 1100.0 : 300.0;
            sweep.Seconds = 2.4;  // at 700 Hz half way
            sweep.StartSeconds = options.LeadSeconds + GapDots[gap] * DotSeconds - 0.5 * sweep.Seconds;
            options.Receiver.Sweep = sweep;
            EXPECT_EQ(Decode(KeyText(Text, options)), std::string(Text) + " ")
                << "crossing in word gap " << gap << (upwards ? ", upwards" : ", downwards");
        }
    }
}

// A weak signal (1.5 dB under the noise in 500 Hz) opens the squelch only
// after its first marks have shown how clearly they stand over the noise;
// what they spelt meanwhile is printed as it opens, so the first word is
// there, as it is when the signal is strong.
TEST(AdaptiveDecoder, CopiesAWeakSignalsFirstWord) {
    for (const std::uint32_t seed : {1U, 2U, 3U, 4U, 5U, 6U}) {
        SignalOptions options = Options(20, 700, -1.5);
        options.Seed = seed;
        EXPECT_THAT(Decode(KeyText("CQ CQ DE W2XYZ W2XYZ K", options)), testing::StartsWith("CQ "))
            << "seed " << seed;
    }
}

// At -4 dB in 500 Hz the level learnt from the marks scatters by a dB
// either way through its average, about the squelch's threshold: once open
// on the signal, the squelch stays open through those dips, and nearly every
// character is printed (seven in ten were, when it closed at each).
TEST(AdaptiveDecoder, KeepsPrintingAWeakSignalThroughItsLevelsDips) {
    const std::string text = "CQ CQ CQ DE W1XYZ W1XYZ K ";
    const std::string sent = text + text + text + text + text;
    std::ptrdiff_t printed = 0;
    std::ptrdiff_t keyed = 0;
    for (const std::uint32_t seed : {3U, 4U, 5U}) {
        SignalOptions options = Options(20, 700, -4.0);
        options.Seed = seed;
        printed += Characters(Decode(KeyText(sent, options)));
        keyed += Characters(sent);
    }
    EXPECT_GE(printed, keyed * 85 / 100);
}

// At -5 dB in 500 Hz the level's average of a signal being copied dips
// under the squelch for seconds now and then: what the search found while
// it was shut is printed as it opens again (one in nine of one recording's
// characters were dropped when it was not).
TEST(AdaptiveDecoder, KeepsWhatAWeakSignalSpeltWhileItsSquelchDipped) {
    std::ptrdiff_t printed = 0;
    std::ptrdiff_t keyed = 0;
    for (const std::uint32_t seed : {1U, 2U, 3U}) {
        const std::string groups = CodeGroups(30, seed);
        SignalOptions options = Options(20, 700, -5.0);
        options.Seed = seed;
        const std::string decoded = Decode(KeyText(groups, options));
        printed += Characters(decoded);
        keyed += Characters(groups);
    }
    EXPECT_GE(printed, keyed * 98 / 100);
}

// At -4 dB in 500 Hz the squelch opens seconds after a signal's first marks
// (4 to 11 s at 20 WPM): what the signal spelt meanwhile is printed as it
// opens, its first word too. Half its Vs were lost when only the last 2.4 s
// were.
TEST(AdaptiveDecoder, KeepsTheFirstWordOfASignalTheSquelchOpensOnLate) {
    const std::string first = "VVV VVV DE W1XYZ ";
    const std::string text = "CQ CQ DE W1XYZ K ";
    std::ptrdiff_t printed = 0;
    std::ptrdiff_t keyed = 0;
    for (const std::uint32_t seed : {1U, 2U, 3U, 4U, 5U, 6U, 7U, 8U}) {
        SignalOptions options = Options(20, 700, -4.0);
        options.Seed = seed;
        const std::string decoded = Decode(KeyText(first + text + text + text + text, options));
        const std::string before = decoded.substr(0, decoded.find("DE"));
        printed += std::count(before.begin(), before.end(), 'V');
        keyed += 6;
    }
    EXPECT_GE(printed, keyed * 2 / 3);
}

// At -6 dB in 500 Hz a lane at another speed may explain a second or two of
// the marks better than the right one by chance (running a few together):
// the speed printed stays the sending's while the squelch is open. One of
// these recordings was copied at 12 to 15 WPM for 37 s when any lane 15
// nats better took over.
TEST(AdaptiveDecoder, KeepsAWeakSignalsSpeed) {
    const std::string text = "CQ CQ CQ DE W1XYZ W1XYZ K ";
    const std::vector<std::int16_t> signal = KeyText(text + text + text + text + text, [] {
        SignalOptions options = Options(20, 700, -6.0);
        options.Seed = 5;
        return options;
    }());
    AdaptiveDecoder decoder({}, [](std::string_view) {});
    int open = 0;
    int elsewhere = 0;
    for (std::size_t at = 0; at < signal.size(); at += 4000) {
        decoder.Feed(std::span(signal).subspan(at, std::min<std::size_t>(4000, signal.size() - at)));
        const AdaptiveReadings readings = decoder.Readings();
        if (readings.Squelched || readings.WordsPerMinute == 0.0) continue;
        ++open;
        if (std::abs(readings.WordsPerMinute - 20.0) > 3.0) ++elsewhere;
    }
    EXPECT_GT(open, 20);
    EXPECT_LE(elsewhere, open / 10) << open << " half seconds open";
}

// A signal deep under the noise (-8 dB in 500 Hz; at -6 dB the engine still
// copies some of its words) is not copied; what the noise makes of its marks
// is not printed either: at most a character or two before the squelch
// closes, never a stream of them.
TEST(AdaptiveDecoder, PrintsNextToNothingForASignalDrownedInNoise) {
    const std::string text = "CQ CQ CQ DE W1XYZ W1XYZ K ";
    const std::string decoded =
        Decode(KeyText(text + text + text + text + text, Options(20, 700, -8.0)));
    EXPECT_LE(Characters(decoded), 4)
        << decoded;
}

// Noise as a receiver's 500 Hz filter leaves it, 340 to 860 Hz and nothing
// outside: a sum of tones every 2 Hz with fixed random phases, each turned by
// its own rotation, at the given RMS from the given second on (silence before).
std::vector<std::int16_t> PassbandNoise(std::size_t samples, double fromSeconds, double rms) {
    constexpr double Low = 340.0, High = 860.0, Step = 2.0;
    std::vector<std::complex<double>> phase, turn;
    std::uint32_t seed = 12345;
    for (double f = Low; f <= High; f += Step) {
        seed = seed * 1664525U + 1013904223U;
        phase.push_back(std::polar(1.0, 2.0 * std::numbers::pi * (seed >> 8) / 16777216.0));
        turn.push_back(std::polar(1.0, 2.0 * std::numbers::pi * f / 8000.0));
    }
    const double each = rms * std::sqrt(2.0 / static_cast<double>(phase.size()));
    std::vector<std::int16_t> out(samples);
    for (std::size_t n = 0; n < samples; ++n) {
        double sum = 0.0;
        for (std::size_t k = 0; k < phase.size(); ++k) {
            sum += phase[k].real();
            phase[k] *= turn[k];
        }
        if (static_cast<double>(n) >= fromSeconds * 8000.0) {
            out[n] = static_cast<std::int16_t>(std::clamp(std::lround(each * sum), -32768L, 32767L));
        }
    }
    return out;
}

// The way a receiver's AGC leaves a message: its filter's noise 20 dB under the
// tone from the start and while it is keyed, then 20 dB higher once it ends.
// The message is copied from its first character, and nothing is printed in
// the noise before or after it, which stands far over the band's median but
// not over its own neighbours.
TEST(AdaptiveDecoder, PrintsNothingInAReceiversPassbandOfNoise) {
    SignalOptions options = Options(20, 600);
    options.Amplitude = 0.3;
    std::vector<std::int16_t> samples = KeyText("CQ DE W1XYZ K", options);
    const double toneRms = 0.3 * 32767.0 / std::sqrt(2.0);
    const std::vector<std::int16_t> quiet = PassbandNoise(samples.size(), 0.0, 0.1 * toneRms);
    for (std::size_t n = 0; n < samples.size(); ++n) {
        samples[n] = static_cast<std::int16_t>(samples[n] + quiet[n]);
    }
    const std::vector<std::int16_t> after = PassbandNoise(8000 * 20, 0.0, toneRms);
    samples.insert(samples.end(), after.begin(), after.end());
    EXPECT_EQ(Decode(samples), "CQ DE W1XYZ K ");
}

TEST(AdaptiveDecoder, ReadsProceduralSignalsAsChosen) {
    // Two letters keyed with an element gap between them make one sign.
    auto sign = [](const char* letters) {
        SignalOptions options = Options(20, 700);
        options.CharacterGapDots = 1.0;
        options.LeadSeconds = 0.42;  // a word gap
        options.TrailSeconds = 0.0;
        return KeyText(letters, options);
    };
    SignalOptions start = Options(20, 700);
    start.TrailSeconds = 0.0;
    const std::vector<std::int16_t> samples = Joined({KeyText("CQ", start), sign("NU"), sign("AR"),
                                                      sign("SK"), sign("KN"), KeyText("K", start)});

    EXPECT_EQ(Decode(samples), "CQ = + <SK> <KN> K ");
    AdaptiveSettings prosigns;
    prosigns.Signs = SignReading::Prosigns;
    EXPECT_EQ(Decode(samples, prosigns), "CQ <BT> <AR> <SK> <KN> K ");
}

TEST(AdaptiveDecoder, GivesTheSameTextWhateverTheChunkSize) {
    const std::vector<std::int16_t> samples = KeyText("CQ DE W1XYZ K", Options(25, 900, 6.0));
    const std::string whole = Decode(samples, {}, 40960);
    EXPECT_EQ(whole, "CQ DE W1XYZ K ");
    EXPECT_EQ(Decode(samples, {}, 1), whole);
    EXPECT_EQ(Decode(samples, {}, 577), whole);
}

TEST(AdaptiveDecoder, AllocatesNothingOnceMade) {
    const std::vector<std::int16_t> samples = KeyText("CQ CQ DE W1XYZ K", Options(20, 700, 3.0));
    std::array<char, 64> printed{};
    std::size_t length = 0;
    AdaptiveDecoder decoder({}, [&](std::string_view piece) {
        for (const char c : piece) {
            if (length < printed.size()) printed[length++] = c;
        }
    });
    const std::size_t before = allocations;
    for (int pass = 0; pass < 3; ++pass) decoder.Feed(samples);
    decoder.Flush();
    EXPECT_EQ(allocations - before, 0U);
    EXPECT_EQ(std::string_view(printed.data(), length).substr(0, 17), "CQ CQ DE W1XYZ K ");
}

TEST(AdaptiveDecoder, AFixedToneCopiesThatSignalAmongTwo) {
    const std::vector<std::int16_t> strong = KeyText("CQ CQ DE W1XYZ", Options(20, 600));
    SignalOptions weakOptions = Options(18, 900);
    weakOptions.Amplitude = 0.25;
    std::vector<std::int16_t> weak = KeyText("TEST DE G4ABC", weakOptions);
    weak.resize(strong.size());
    std::vector<std::int16_t> both(strong.size());
    std::transform(strong.begin(), strong.end(), weak.begin(), both.begin(),
                   [](std::int16_t a, std::int16_t b) { return static_cast<std::int16_t>(a + b); });

    EXPECT_EQ(Decode(both), "CQ CQ DE W1XYZ ");
    AdaptiveSettings fixed;
    fixed.ToneHz = 900.0;
    EXPECT_THAT(Decode(both, fixed), testing::StartsWith("TEST DE G4ABC"));
}

// Seconds from the start of the signal to the end of each character's last mark.
std::vector<double> CharacterEnds(std::string_view text, const SignalOptions& options) {
    std::vector<double> ends;
    double dots = 0.0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ') {
            dots += options.WordGapDots - options.CharacterGapDots;
            continue;
        }
        if (!ends.empty()) dots += options.CharacterGapDots;
        const std::u16string_view pattern = PatternFor(text[i]);
        for (std::size_t e = 0; e < pattern.size(); ++e)
            dots += (e > 0) + (pattern[e] == u'-' ? 3 : 1);
        ends.push_back(options.LeadSeconds + dots * 1.2 / options.WordsPerMinute);
    }
    return ends;
}

TEST(AdaptiveDecoder, PrintsEachCharacterSoonAfterItsEnd) {
    // The delay is the half second the tone search looks ahead and the
    // search's own, until later ticks no longer change the character: at
    // most 1.5 s at 20 WPM and 3 s at 5 WPM. The first character may wait
    // a few dots more, while slower speeds are still as likely.
    struct Case {
        double wpm;
        double mostSeconds;
    };
    for (const Case c : {Case{20, 1.5}, Case{5, 3.0}}) {
        SignalOptions options = Options(c.wpm, 700);
        options.TrailSeconds = 4.0;
        const std::string text = "TEST 5";
        const std::vector<double> ends = CharacterEnds(text, options);
        std::vector<double> printedAt;
        std::size_t fed = 0;
        AdaptiveDecoder decoder({}, [&](std::string_view piece) {
            if (piece != " ") printedAt.push_back(static_cast<double>(fed) / 8000.0);
        });
        const std::vector<std::int16_t> samples = KeyText(text, options);
        // Ten milliseconds at a time, so the time of each character is known.
        while (fed < samples.size()) {
            const std::size_t n = std::min<std::size_t>(80, samples.size() - fed);
            decoder.Feed(std::span(samples).subspan(fed, n));
            fed += n;
        }
        ASSERT_EQ(printedAt.size(), ends.size()) << c.wpm;
        const double dotSeconds = 1.2 / c.wpm;
        EXPECT_LT(printedAt[0] - ends[0], c.mostSeconds + 4.0 * dotSeconds) << c.wpm;
        for (std::size_t i = 1; i < ends.size(); ++i) {
            EXPECT_LT(printedAt[i] - ends[i], c.mostSeconds) << c.wpm << " WPM, character " << i;
        }
    }
}

TEST(AdaptiveDecoder, FlushPrintsWhatIsStillPending) {
    SignalOptions options = Options(20, 700);
    options.TrailSeconds = 0.0;
    std::string text;
    AdaptiveDecoder decoder({}, [&text](std::string_view piece) { text += piece; });
    decoder.Feed(KeyText("CQ DE W1XYZ", options));
    EXPECT_THAT(text, testing::StartsWith("CQ DE W1X"));
    EXPECT_NE(text, "CQ DE W1XYZ ");
    decoder.Flush();
    EXPECT_EQ(text, "CQ DE W1XYZ ");
}

TEST(AdaptiveDecoder, ResetForgetsTheToneAndTheSpeed) {
    std::string text;
    AdaptiveDecoder decoder({}, [&text](std::string_view piece) { text += piece; });
    decoder.Feed(KeyText("CQ CQ DE W1XYZ", Options(15, 600, 10.0)));
    decoder.Flush();
    ASSERT_NEAR(decoder.Readings().ToneHz, 600.0, 1.0);
    ASSERT_GT(decoder.Readings().WordsPerMinute, 0.0);

    decoder.Reset();
    const AdaptiveReadings forgotten = decoder.Readings();
    EXPECT_EQ(forgotten.ToneHz, 0.0);
    EXPECT_EQ(forgotten.WordsPerMinute, 0.0);
    EXPECT_TRUE(forgotten.Squelched);
    // A signal at another tone and twice the speed, from its first character.
    text.clear();
    decoder.Feed(KeyText("TEST DE G4ABC", Options(30, 1200, 10.0)));
    decoder.Flush();
    EXPECT_EQ(text, "TEST DE G4ABC ");
    EXPECT_NEAR(decoder.Readings().ToneHz, 1200.0, 1.0);
    EXPECT_NEAR(decoder.Readings().WordsPerMinute, 30.0, 3.0);
}

// One tick per 8 samples; the key is down for as long as the signal was keyed,
// with the envelope above the threshold then, and squelched in noise alone.
TEST(AdaptiveDecoder, ReportsEveryTicksDecision) {
    const SignalOptions options = Options(20, 700, 10.0);
    const std::vector<std::int16_t> keyed = KeyText("PARIS PARIS", options);
    std::size_t ticks = 0, down = 0, downAbove = 0;
    AdaptiveDecoder decoder({}, [](std::string_view) {});
    decoder.SetTickSink([&](const AdaptiveTick& tick) {
        ++ticks;
        down += tick.KeyDown;
        downAbove += tick.KeyDown && tick.Envelope > tick.Threshold;
    });
    const std::vector<std::int16_t> noise = KeyText(" ", options);
    decoder.Feed(noise);
    EXPECT_TRUE(decoder.Readings().Squelched);
    const std::size_t half = keyed.size() / 2;
    decoder.Feed(std::span(keyed).first(half));
    EXPECT_FALSE(decoder.Readings().Squelched);
    decoder.Feed(std::span(keyed).subspan(half));
    decoder.Feed(noise);
    EXPECT_EQ(ticks, (2 * noise.size() + keyed.size()) / AdaptiveTickSamples);
    // PARIS is 22 dots of marks; two of them at 60 ms a dot.
    const double keyedTicks = 2 * 22 * 60.0;
    EXPECT_NEAR(static_cast<double>(down), keyedTicks, 0.1 * keyedTicks);
    EXPECT_GT(static_cast<double>(downAbove), 0.9 * static_cast<double>(down));
}

// The programs' own example of what Adaptive Decoding copies: a 30 WPM call
// 6 dB over the noise in 500 Hz, at a level where no sample clips (the
// loudest is 15924).
constexpr std::string_view SixDbCall = "CQ CQ DE W2XYZ W2XYZ K";

SignalOptions SixDbCallOptions() {
    SignalOptions options = Options(30, 700, 6.0);
    options.Amplitude = 0.1;
    return options;
}

// The tone search takes a spectrum every hop, and the envelope a value every
// tick: a recording may start anywhere against either. The same recording is
// shifted in 24 steps across one hop, either by cutting its lead of noise
// short or after a second of a quiet input (a sound card recording before the
// receiver's audio reaches it), and is copied the same, from its first word,
// whichever samples the hops begin on.
TEST(AdaptiveDecoder, CopiesTheSameWhereverTheInputStartsAgainstTheHops) {
    constexpr std::size_t HopSamples = AdaptiveDelaySamples / 2;
    constexpr int Placements = 24;
    struct Start {
        const char* what;
        std::size_t quietSamples;  // silence before the recording
        bool shiftCutsTheLead;     // or lengthens the silence
    };
    const Start starts[] = {
        {"its lead of noise cut short by", 0, true},
        {"after a second of silence and", 8000, false},
    };
    const std::vector<std::int16_t> recording = KeyText(SixDbCall, SixDbCallOptions());
    for (const Start& start : starts) {
        for (int k = 0; k < Placements; ++k) {
            const auto shift = static_cast<std::size_t>(
                std::lround(static_cast<double>(k * HopSamples) / Placements));
            std::vector<std::int16_t> input(
                start.quietSamples + (start.shiftCutsTheLead ? 0 : shift), 0);
            input.insert(input.end(), recording.begin() + (start.shiftCutsTheLead ? shift : 0),
                         recording.end());
            EXPECT_EQ(Decode(input), std::string(SixDbCall) + " ")
                << start.what << " " << shift << " samples";
        }
    }
}

// Nothing in the engine stands on the input's level: the same recording, its
// loudest sample at full scale and then 10 to 40 dB below it, is copied the
// same. At -40 dB the noise's deviation is still 68 steps of a sample, 47 dB
// over the rounding's 0.29.
TEST(AdaptiveDecoder, CopiesTheSameWhateverTheInputsGain) {
    const std::vector<std::int16_t> recording = KeyText(SixDbCall, SixDbCallOptions());
    const int loudest = std::abs(*std::max_element(
        recording.begin(), recording.end(),
        [](std::int16_t a, std::int16_t b) { return std::abs(a) < std::abs(b); }));
    for (const double gainDb : {0.0, -10.0, -20.0, -30.0, -40.0}) {
        const double scale = 32767.0 / loudest * std::pow(10.0, gainDb / 20.0);
        std::vector<std::int16_t> scaled(recording.size());
        std::transform(recording.begin(), recording.end(), scaled.begin(), [scale](std::int16_t s) {
            return static_cast<std::int16_t>(std::lround(scale * s));
        });
        EXPECT_EQ(Decode(scaled), std::string(SixDbCall) + " ") << gainDb << " dB";
    }
}

TEST(AdaptiveDecoder, RejectsAFixedToneOutsideTheBandAndAMissingSink) {
    auto sink = [](std::string_view) {};
    for (const double toneHz : {100.0, 3000.0, std::nan("")}) {
        AdaptiveSettings settings;
        settings.ToneHz = toneHz;
        EXPECT_THROW(
            {
                try {
                    AdaptiveDecoder decoder(settings, sink);
                } catch (const std::invalid_argument& e) {
                    EXPECT_STREQ(e.what(), "the tone must lie between 150 and 2500 Hz");
                    throw;
                }
            },
            std::invalid_argument);
    }
    EXPECT_THROW(AdaptiveDecoder({}, nullptr), std::invalid_argument);
}

}  // namespace
}  // namespace keylark::adaptive
