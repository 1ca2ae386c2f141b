// The accuracy self-test: both decoders over the generated test sets, one
// table of figures, printed and (given a path) written as markdown.
//
//   keylark-accuracy [--jobs N] [--real-audio FOLDER] [RESULTS.md]
//
// --jobs: threads for the groups' recordings, the longest to make and decode
// (1 unless given); the rest, and the CPU time measured, on one.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "core/decoder.h"
#include "core/decoder_outlet.h"
#include "core/processing_cycle.h"
#include "engines.h"
#include "real_audio.h"
#include "scoring.h"
#include "signal/gaussian_noise.h"
#include "sound/sound_source.h"
#include "table_row.h"
#include "test_sets.h"
#include "weak_signal_rows.h"

namespace {

// Every allocation of the program is counted, to show that decoding makes none.
std::atomic<std::size_t> allocations{0};

}  // namespace

// Out of line: inlined into a caller of the standard allocator, g++ takes
// this free for one of memory from the built-in new and refuses it.
[[gnu::noinline]] void* operator new(std::size_t size) {
    // Counted before the memory is asked for, so a request that fails counts as well. The counter
    // is atomic because the threads of --jobs allocate at the same time. The standard library's
    // own array new ends up here too.
    ++allocations;
    // malloc(0) may return null, which would pass for a failure here, while new has to return a
    // real pointer even for no bytes: a request for 0 bytes asks for 1.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// The memory comes from malloc above, so it has to go back through free. The two forms of delete
// must change together with new.
[[gnu::noinline]] void operator delete(void* p) noexcept {
    std::free(p);
}
// The compiler may call this form where it knows the size. free needs no size, so it is ignored.
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace keylark::accuracy {

namespace {

// The common start of the generated recordings: fields not set here keep their defaults, and
// callers change them on the returned copy. No S/N (nullopt) means a clean tone at the default
// amplitude.
SignalOptions Options(double wpm, double toneHz, std::optional<double> snrDb, std::uint32_t seed) {
    SignalOptions options;
    options.WordsPerMinute = wpm;
    options.ToneHz = toneHz;
    options.SnrDb = snrDb;
    options.Seed = seed;
    // The tone's peak stays at the programs' usual half of full scale where
    // the noise leaves room for it; below about 18 dB the noise across the
    // whole 4 kHz would be clipped (a third of the samples at 0 dB), and the
    // decoders would hear another S/N than the row's: the tone is lowered
    // with the noise under it instead.
    if (snrDb) {
        // The smaller of the two, so this can lower the tone and never raise it. With the noise at
        // an eighth of full scale, as the table's notes say, an S/N of 10 dB in 500 Hz leaves a
        // peak of about 0.2, and the default half is reached near 18 dB.
        options.Amplitude = std::min(options.Amplitude, LoudestUnclippedPeak(*snrDb, options.SampleRate));
    }
    return options;
}

// About this many seconds of text at the speed (ten dots a character).
std::size_t CharactersFor(double seconds, double wpm) {
    // A word a minute is 50 dots a minute, or 5 characters of ten dots, so the characters a second
    // are WPM / 12. 60 s at 20 WPM give 100 characters; 90 s at 5 WPM give 37.5, cut to 37.
    return static_cast<std::size_t>(seconds * wpm / 12.0);
}

// CER over the recordings that make(i) builds for i = 0 .. count - 1.
Row CerRow(std::string set, double limit, std::size_t count,
           const std::function<Recording(std::size_t)>& make) {
    // Each tally sums the edits and the characters sent, and the rate is taken once at the end, so
    // a long recording weighs more than a short one.
    Tally classic, adaptive;
    for (std::size_t i = 0; i < count; ++i) {
        // Built once and given to both decoders, so the two columns are about the same samples. It
        // is dropped before the next one is made, which keeps one recording in memory at a time.
        const Recording recording = make(i);
        classic.Add(DecodeClassic(recording.Samples), recording.Sent);
        adaptive.Add(DecodeAdaptive(recording.Samples), recording.Sent);
    }
    // Written after the loop, since the number of characters is known only then. Both tallies were
    // given the same sent texts, so either one's count would do.
    set += " (" + std::to_string(count) + (count == 1 ? " recording, " : " recordings, ") +
           std::to_string(adaptive.Sent) + " characters)";
    // A limit of 0 stands for no target: the row shows "-" and leaves the verdict empty. Limits
    // are fractions, so 0.01 is shown as "CER ≤ 1 %". The verdict looks at the adaptive decoder
    // alone.
    const bool hasTarget = limit > 0.0;
    return {set, hasTarget ? "CER ≤ " + Format("%g %%", 100.0 * limit) : "-",
            Percent(classic.Rate()), Percent(adaptive.Rate()),
            hasTarget ? (adaptive.Rate() <= limit ? "yes" : "**no**") : ""};
}

// Where the copy fails, how much the decoder prints beyond what was sent:
// characters other than blanks over those sent, summed over the recordings.
Row ExtraCharactersRow(std::string set, double limit, std::size_t count,
                       const std::function<Recording(std::size_t)>& make) {
    std::size_t sent = 0, classic = 0, adaptive = 0;
    // The counts are unsigned, so the difference is taken only when it is above zero. With 300
    // keyed, 312 printed give 12 and 290 give 0: a recording that prints too little does not make
    // up for another that prints too much.
    auto extra = [](std::size_t printed, std::size_t keyed) {
        return printed > keyed ? printed - keyed : 0;
    };
    for (std::size_t i = 0; i < count; ++i) {
        const Recording recording = make(i);
        const std::size_t keyed = CountCharacters(recording.Sent);
        sent += keyed;
        classic += extra(CountCharacters(DecodeClassic(recording.Samples)), keyed);
        adaptive += extra(CountCharacters(DecodeAdaptive(recording.Samples)), keyed);
    }
    // The set must key at least one character, since the sum of those sent is the divisor. The
    // rate is over the whole set and not a mean of the recordings' rates.
    const double rate = static_cast<double>(adaptive) / static_cast<double>(sent);
    return {std::move(set), "≤ " + Format("%g %%", 100.0 * limit) + " of the characters sent",
            Percent(static_cast<double>(classic) / static_cast<double>(sent)), Percent(rate),
            rate <= limit ? "yes" : "**no**"};
}

// Characters printed per minute where nothing was sent.
Row SilenceRow(std::string set, std::size_t count,
               const std::function<Recording(std::size_t)>& make) {
    std::size_t classic = 0, adaptive = 0;
    double minutes = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const Recording recording = make(i);
        classic += CountCharacters(DecodeClassic(recording.Samples));
        adaptive += CountCharacters(DecodeAdaptive(recording.Samples));
        // Taken from the samples made, at 8000 a second and 60 seconds a minute, and not from the
        // length asked for: 480000 samples are one minute.
        minutes += static_cast<double>(recording.Samples.size()) / 8000.0 / 60.0;
    }
    // The verdict uses the unrounded figure, while the cell shows one decimal. Three recordings of
    // 60 s allow 3 characters in all; 1.04 a minute would be shown as 1.0 and still miss the
    // target.
    const double perMinute = adaptive / minutes;
    return {set, "≤ 1 character a minute", Format("%.1f a minute", classic / minutes),
            Format("%.1f a minute", perMinute), perMinute <= 1.0 ? "yes" : "**no**"};
}

// A minute of noise alone between two messages at 10 dB, three times: every
// edit counts as a character printed in the pause, for the messages copy
// without fault at this S/N.
Row PauseRow() {
    Tally classic, adaptive;
    constexpr std::size_t Recordings = 3;
    for (std::size_t i = 0; i < Recordings; ++i) {
        // The noise seeds are 120 to 122, the first texts use the same numbers and the second
        // texts 129 to 131, so none of the six texts shares a seed with another.
        const auto seed = static_cast<std::uint32_t>(120 + i);
        const Recording recording = WithPause(PracticeText(100, seed), PracticeText(100, seed + 9),
                                              Options(20, 700, 10.0, seed), 60.0);
        classic.Add(DecodeClassic(recording.Samples), recording.Sent);
        adaptive.Add(DecodeAdaptive(recording.Samples), recording.Sent);
    }
    // Each recording holds one pause of 60 s, so the number of recordings is also the minutes of
    // pause. Another length of pause needs another divisor here.
    const double minutes = Recordings;
    const double perMinute = static_cast<double>(adaptive.Edits) / minutes;
    return {
        "A minute's pause in 10 dB of noise between two messages, 3 times (edits a minute "
        "of pause)",
        "≤ 1 character a minute",
        Format("%.1f a minute", static_cast<double>(classic.Edits) / minutes),
        Format("%.1f a minute", perMinute), perMinute <= 1.0 ? "yes" : "**no**"};
}

// The receiver that the rows with a target and the rows after silence share. The filter is centred
// on 700 Hz, the tone these rows key; a row with another tone would need its own centre.
ReceiverOptions FilterAndAgc() {
    ReceiverOptions receiver;
    receiver.IfFilter = IfFilterOptions{700.0, 500.0, 8};
    // Assigning the options, even with nothing but defaults, switches the effect on. An effect
    // left unassigned stays out of the receiver, which is how the rows for single effects are
    // made.
    receiver.Agc = AgcOptions{};
    return receiver;
}

// CER and WER over three recordings of 20 WPM practice text at 700 Hz
// through the receiver, in white noise of the S/N; a target where cerLimit
// is above 0, with the WER within twice the CER.
Row ReceiverRow(const std::string& effect, const ReceiverOptions& receiver, double snrDb,
                double cerLimit) {
    Tally classic, adaptive;
    constexpr std::size_t Recordings = 3;
    for (std::size_t i = 0; i < Recordings; ++i) {
        // The seeds depend on the recording's number alone, so each effect and each S/N is
        // measured on the same three texts, and the rows differ by the receiver and the noise
        // level and not by what was keyed.
        const auto seed = static_cast<std::uint32_t>(1200 + i);
        SignalOptions options = Options(20, 700, snrDb, seed);
        options.Receiver = receiver;
        const Recording recording = Keyed(PracticeText(300, seed), options);
        classic.Add(DecodeClassic(recording.Samples), recording.Sent);
        adaptive.Add(DecodeAdaptive(recording.Samples), recording.Sent);
    }
    auto figures = [](const Tally& tally) {
        return "CER " + Percent(tally.Rate()) + ", WER " + Percent(tally.WordRate());
    };
    const bool hasTarget = cerLimit > 0.0;
    // Both conditions have to hold: a CER of 0.8 % allows a WER of up to 1.6 %, and a CER of 0
    // allows no wrong word. Without a target this is worked out too, but not shown.
    const bool met = adaptive.Rate() <= cerLimit && adaptive.WordRate() <= 2.0 * adaptive.Rate();
    return {effect + Format(", 20 WPM, S/N %g dB in 500 Hz", snrDb) + " (" +
                std::to_string(Recordings) + " recordings, " + std::to_string(adaptive.Sent) +
                " characters, " + std::to_string(adaptive.SentWords) + " words)",
            hasTarget ? "CER ≤ " + Format("%g %%", 100.0 * cerLimit) + ", WER ≤ 2 × CER" : "-",
            figures(classic), figures(adaptive), hasTarget ? (met ? "yes" : "**no**") : ""};
}

std::vector<Row> ReceiverRows() {
    struct Effect {
        const char* name;
        ReceiverOptions receiver;
        bool hasTarget;
    };
    // Each of these starts without any effect and is given exactly one, so that its rows show what
    // that effect alone costs.
    ReceiverOptions filter, agc, crashes, sweep, bursts;
    filter.IfFilter = IfFilterOptions{700.0, 500.0, 8};
    agc.Agc = AgcOptions{};
    crashes.Crashes = CrashOptions{10.0, 20.0};
    sweep.Sweep = SweepOptions{5.0, 3.0, 300.0, 1300.0, 0.0, 20.0};
    bursts.Bursts = BurstOptions{1.0, 5.0, 0.0};
    ReceiverOptions all = FilterAndAgc();
    // The combined receiver takes its settings from the single ones, so a change to one of them
    // reaches both and the rows stay comparable.
    all.Crashes = crashes.Crashes;
    all.Sweep = sweep.Sweep;
    all.Bursts = bursts.Bursts;
    // The names spell out by hand the figures set above, and some that are defaults of the
    // options. A change to the settings needs a change to the names, or the table would describe
    // another receiver.
    const Effect effects[] = {
        {"Receiver: IF filter 500 Hz (8-pole Butterworth at the tone)", filter, false},
        {"Receiver: AGC alone (attack 2 ms, hang 100 ms, decay 200 ms)", agc, false},
        {"Receiver: IF filter 500 Hz and AGC", FilterAndAgc(), true},
        {"Receiver: static crashes, 10 a minute, up to 20 dB over the tone", crashes, false},
        {"Receiver: a carrier swept 300 to 1300 Hz in 3 s every 20 s, at the tone's level", sweep,
         false},
        {"Receiver: noise bursts of about 1 s about 5 s apart, S/N 0 dB", bursts, false},
        {"Receiver: all of them (IF filter, AGC, crashes, sweeps, bursts)", all, false},
    };
    std::vector<Row> rows;
    for (const Effect& effect : effects) {
        for (const double snr : {20.0, 10.0, 6.0, 3.0}) {
            // Only the filter with AGC has a target: 1 % at 20, 10 and 6 dB and 3 % at 3 dB. The
            // other effects get 0, which ReceiverRow takes as none.
            const double limit = !effect.hasTarget ? 0.0 : snr >= 6.0 ? 0.01 : 0.03;
            rows.push_back(ReceiverRow(effect.name, effect.receiver, snr, limit));
        }
    }
    return rows;
}

// Ten minutes of what the receiver makes of band noise with nothing keyed.
Row ReceiverNoiseRow() {
    ReceiverOptions receiver = FilterAndAgc();
    receiver.Crashes = CrashOptions{10.0, 20.0};
    // One recording of 600 s, so up to 10 printed characters still meet the target of one a
    // minute. The lambda may hold the receiver by reference because SilenceRow has finished
    // calling it before this function returns.
    return SilenceRow(
        "Receiver noise alone, 10 minutes: IF filter 500 Hz, AGC, 10 crashes a minute", 1,
        [&receiver](std::size_t) {
            SignalOptions options = Options(20, 700, 10.0, 1300);
            options.Receiver = receiver;
            return NoiseAlone(600.0, options);
        });
}

// 30 to 60 s of the receiver's noise, then a message at 15 to 40 WPM: whether
// the first character printed is the first sent.
Row AfterSilenceRow(double snrDb) {
    constexpr std::size_t Recordings = 5;
    const double speeds[Recordings] = {15, 20, 25, 30, 40};
    std::size_t classicRight = 0, adaptiveRight = 0;
    Tally classic, adaptive;
    for (std::size_t i = 0; i < Recordings; ++i) {
        const auto seed = static_cast<std::uint32_t>(1400 + i);
        SignalOptions options = Options(speeds[i], 700, snrDb, seed);
        options.Receiver = FilterAndAgc();
        // The leads are 30, 37.5, 45, 52.5 and 60 s, growing along with the speeds, so each
        // recording pairs its own silence with its own speed.
        options.LeadSeconds = 30.0 + 7.5 * static_cast<double>(i);
        const Recording recording = Keyed(PracticeText(60, seed), options);
        const std::string sent = NormalizeText(recording.Sent);
        const std::string classicText = NormalizeText(DecodeClassic(recording.Samples));
        const std::string adaptiveText = NormalizeText(DecodeAdaptive(recording.Samples));
        // An empty copy counts as wrong, and the test for it has to come before the first
        // character is read. Anything printed during the lead's noise comes first in the text, so
        // it normally fails the comparison; this is how the target's "nothing before it" is
        // checked. The bool adds 0 or 1.
        classicRight += !classicText.empty() && classicText[0] == sent[0];
        adaptiveRight += !adaptiveText.empty() && adaptiveText[0] == sent[0];
        classic.Add(classicText, recording.Sent);
        adaptive.Add(adaptiveText, recording.Sent);
    }
    auto describe = [](std::size_t right, const Tally& tally) {
        return std::to_string(right) + " of " + std::to_string(Recordings) + " right (CER " +
               Percent(tally.Rate()) + ")";
    };
    return {"A new transmission after 30 to 60 s of receiver noise (IF filter 500 Hz, AGC), " +
                Format("S/N %g dB", snrDb) + ", 15 to 40 WPM, 5 recordings: its first character",
            "first character right, nothing before it", describe(classicRight, classic),
            describe(adaptiveRight, adaptive), adaptiveRight == Recordings ? "yes" : "**no**"};
}

// After the change, how many characters pass until the copy is right for good.
std::size_t CharactersToFollow(const std::string& decoded, const Recording& recording) {
    const std::vector<bool> right = CopiedRight(decoded, recording.Sent);
    std::size_t last = 0;
    // Keeps the place of the last wrong character, counted from 1 at the change. With the change
    // at 100 and errors at 101 and 103 the result is 4, though 102 was right; with no error after
    // the change it is 0. A single late error therefore counts the whole way up to it.
    for (std::size_t i = recording.ChangeAt; i < right.size(); ++i) {
        if (!right[i]) last = i - recording.ChangeAt + 1;
    }
    return last;
}

// The worst over five recordings of the characters needed to follow the change.
Row SpeedChangeRow(double from, double to, bool hasTarget) {
    std::size_t worstClassic = 0, worstAdaptive = 0;
    Tally classic, adaptive;
    // The same five seeds serve both directions of the change, so the two rows key the same texts
    // with the speeds swapped.
    for (std::uint32_t seed = 1000; seed < 1005; ++seed) {
        const Recording recording =
            SpeedChange(PracticeText(100, seed), PracticeText(100, seed + 50),
                        Options(from, 700.0, 20.0, seed), to);
        const std::string classicText = DecodeClassic(recording.Samples);
        const std::string adaptiveText = DecodeAdaptive(recording.Samples);
        // The worst recording decides, where a mean would hide one that follows late. The CER
        // printed beside it covers the whole recording, the part before the change included.
        worstClassic = std::max(worstClassic, CharactersToFollow(classicText, recording));
        worstAdaptive = std::max(worstAdaptive, CharactersToFollow(adaptiveText, recording));
        classic.Add(classicText, recording.Sent);
        adaptive.Add(adaptiveText, recording.Sent);
    }
    auto describe = [](std::size_t worst, const Tally& tally) {
        return std::to_string(worst) + " characters at worst (CER " + Percent(tally.Rate()) + ")";
    };
    return {Format("Speed change from %g", from) +
                Format(" to %g WPM within one recording, 20 dB (5 recordings)", to),
            hasTarget ? "followed within 5 characters" : "-", describe(worstClassic, classic),
            describe(worstAdaptive, adaptive),
            hasTarget ? (worstAdaptive <= 5 ? "yes" : "**no**") : ""};
}

// Seconds from the end of each character to its printing, at the worst, for
// every character but the first (which waits for a second mark to show the
// speed). A character ends where the clean signal falls silent for more
// than two dots.
// The decisions wait until later marks no longer change them: longer at a
// slower speed, up to 3 s at 5 WPM, and 1.5 s at 20 WPM and faster.
Row DelayRow() {
    struct Speed {
        double Wpm;
        double MostSeconds;
    };
    std::string figures;
    bool met = true;
    for (const Speed speed : {Speed{5.0, 3.0}, Speed{20.0, 1.5}, Speed{60.0, 1.5}}) {
        const double wpm = speed.Wpm;
        // No noise: the search for the characters' ends below takes samples of exactly 0 as
        // silence, which noise would break.
        SignalOptions options = Options(wpm, 700.0, std::nullopt, 1);
        // The decoder is not flushed here, so the last character is printed only if enough audio
        // follows it. The trail also gives that character the two dots of silence that mark its
        // end.
        options.TrailSeconds = 2.0;
        const std::vector<std::int16_t> samples = KeyText(PracticeText(30, 7), options);
        // A dot lasts 1.2 / WPM seconds: at 20 WPM 0.06 s or 480 samples, so two dots are 960.
        // That lies between the one dot of silence inside a character and the three dots after it.
        const auto twoDots = static_cast<std::size_t>(2.0 * 8000.0 * 1.2 / wpm);
        std::vector<std::size_t> ends;
        std::size_t silent = 0;
        bool keyed = false;  // the lead's silence ends nothing
        for (std::size_t n = 0; n < samples.size(); ++n) {
            keyed = keyed || samples[n] != 0;
            // A sample of 0 where the tone crosses zero also counts, but the next sample of the
            // tone starts the count again long before two dots are reached.
            silent = samples[n] == 0 ? silent + 1 : 0;
            // Equality, so a gap gives one end however long it lasts. The end is the first silent
            // sample: with the tone's last sample at 999 and 960 samples to wait, the test is met
            // at n = 1959 and 1000 is stored.
            if (keyed && silent == twoDots) ends.push_back(n + 1 - silent);
        }
        std::vector<std::size_t> printed;
        std::size_t fed = 0;
        adaptive::AdaptiveDecoder decoder({}, [&](std::string_view text) {
            // Blanks are left out because the ends are those of characters alone. The time is the
            // start of the ten milliseconds being fed, since fed moves on only after Feed returns.
            if (text != " ") printed.push_back(fed);
        });
        // Ten milliseconds at a time, so the time of each character is known.
        while (fed < samples.size()) {
            // The last piece may be shorter than 80 samples; subspan must not reach past the end
            // of the recording.
            const std::size_t n = std::min<std::size_t>(80, samples.size() - fed);
            decoder.Feed(std::span(samples).subspan(fed, n));
            fed += n;
        }
        // Ends and printed characters are paired by their index, which means something only when
        // there are equally many. Otherwise 99 s stands, more than either limit, and the speed
        // fails. The loop below stops at the shorter of the two lists either way.
        double worst = printed.size() == ends.size() ? 0.0 : 99.0;  // a character lost
        for (std::size_t i = 1; i < std::min(ends.size(), printed.size()); ++i) {
            worst = std::max(worst, static_cast<double>(printed[i] - ends[i]) / 8000.0);
        }
        met = met && worst <= speed.MostSeconds;
        if (!figures.empty()) figures += ", ";
        figures += Format("%.2f s", worst) + Format(" at %g WPM", wpm);
    }
    // The classic column is not measured here: that decoder works a block of 40960 samples at a
    // time, which is 5.12 s at 8000 a second.
    return {"Delay from a character's end to its printing, clean, at the worst",
            "at most 3 s at 5 WPM, 1.5 s at 20 and 60 WPM", "5.12 s steps", figures,
            met ? "yes" : "**no**"};
}

double CpuSeconds(std::clock_t since) {
    // std::clock counts the processor time of the whole program, all its threads together, so
    // nothing else may run while an hour is being timed.
    return static_cast<double>(std::clock() - since) / CLOCKS_PER_SEC;
}

// One hour of audio through each decoder: a minute of 20 WPM in 10 dB of
// noise, sixty times over. Each decoder decodes its hour three times, afresh,
// and the least CPU time stands: a busy machine only ever adds to it.
// The allocations are the first hour's.
std::vector<Row> ThroughputRows() {
    const Recording minute =
        Keyed(PracticeText(CharactersFor(60.0, 20.0), 5), Options(20, 700, 10.0, 5));
    constexpr int Repeats = 60;
    const double audioSeconds = Repeats * static_cast<double>(minute.Samples.size()) / 8000.0;

    // The buffers and the outlet are made once, before any counting starts. The classic decoder
    // holds plain pointers into these vectors, so they must not be resized or go away while it
    // runs.
    std::vector<std::int16_t> analysis(DefaultBlockLength);
    std::vector<double> envelope(DefaultBlockLength);
    DecoderOutlet outlet;
    std::size_t printed = 0;
    double classicSeconds = 0.0, adaptiveSeconds = 0.0;
    std::size_t classicAllocations = 0, adaptiveAllocations = 0;
    constexpr int Hours = 3;
    for (int hour = 0; hour < Hours; ++hour) {
        // Built before the counter is read, so the memory a decoder takes for itself at the start
        // is not put down to the decoding. The adaptive decoder below is treated the same way.
        auto classic = std::make_unique<Decoder>();
        classic->Buffers.AnalysisBuffer = analysis.data();
        classic->Buffers.EnvelopeArray = envelope.data();
        classic->State.RangeHigh = 32767;
        classic->State.RangeLow = -32768;
        const std::size_t classicBefore = allocations;
        std::clock_t start = std::clock();
        std::size_t filled = 0;
        for (int r = 0; r < Repeats; ++r) {
            for (const std::int16_t s : minute.Samples) {
                analysis[filled++] = s;
                // A block is handed over only when it is full, and filled is not reset between the
                // repeats, so blocks run on across the joins as they would in one long recording.
                if (filled < analysis.size()) continue;
                ProcessBlock(*classic, outlet);
                filled = 0;
            }
        }
        const double classicHour = CpuSeconds(start);
        if (hour == 0) classicAllocations = allocations - classicBefore;

        // The receiver of the text only adds up lengths. Gathering the text in a string would
        // allocate, and those allocations would be counted as the decoder's.
        adaptive::AdaptiveDecoder decoder(
            {}, [&printed](std::string_view text) { printed += text.size(); });
        const std::size_t adaptiveBefore = allocations;
        start = std::clock();
        for (int r = 0; r < Repeats; ++r) decoder.Feed(minute.Samples);
        // Inside the timed stretch, so that the work on the last characters, still held back by
        // the decoder, belongs to the hour as well.
        decoder.Flush();
        const double adaptiveHour = CpuSeconds(start);
        if (hour == 0) adaptiveAllocations = allocations - adaptiveBefore;

        // The first hour sets the figure and later ones can only lower it. Starting from 0 with
        // std::min alone would leave it at 0.
        classicSeconds = hour == 0 ? classicHour : std::min(classicSeconds, classicHour);
        adaptiveSeconds = hour == 0 ? adaptiveHour : std::min(adaptiveSeconds, adaptiveHour);
    }

    // The sixty minutes of text are a little shorter than an hour: the
    // times are for an hour of audio, as the row says.
    auto speed = [&](double seconds) {
        // With 3500 s of audio decoded in 0.70 s, this prints 0.72 s for a full hour and 5000
        // times real time. The second figure needs no scaling, as it is already a ratio.
        return Format("%.2f s", seconds * 3600.0 / audioSeconds) +
               Format(" (%.0f times real time)", audioSeconds / seconds);
    };
    const double perHour = adaptiveSeconds * 3600.0 / audioSeconds;
    return {
        {"CPU time for one hour of audio (20 WPM, 10 dB)", "under 2 s", speed(classicSeconds),
         speed(adaptiveSeconds), perHour < 2.0 ? "yes" : "**no**"},
        {"Allocations while decoding that hour", "none (flat memory)",
         std::to_string(classicAllocations), std::to_string(adaptiveAllocations),
         adaptiveAllocations == 0 ? "yes" : "**no**"},
    };
}

using Make = std::function<Recording(std::size_t)>;

// The 20 dB signal most impairments start from, with seeds 80, 81 and 82 for their three
// recordings. They share the noise seeds, so the differences between their rows come from the
// impairment and the text.
SignalOptions Impaired(std::size_t i) {
    return Options(20, 700, 20.0, 80 + static_cast<std::uint32_t>(i));
}

std::vector<Row> AllRows(const std::string& realAudio, std::vector<Row> weakSignalRows) {
    std::vector<Row> rows;
    // One tone for each recording: the index runs up to the count of 6 given to CerRow below, so
    // the list and that count must change together.
    const double tones[] = {300, 500, 700, 1000, 1500, 2000};
    for (const double wpm : {5.0, 10.0, 15.0, 20.0, 25.0, 30.0, 40.0, 50.0, 60.0}) {
        // Captures by reference, the speed of this turn of the loop included. CerRow makes its
        // recordings before it returns, so the lambda must not be kept for later.
        const Make clean = [&](std::size_t i) {
            // 90 s of text give 37 characters at 5 WPM and 450 at 60 WPM, so the recordings last
            // about as long at each speed.
            return Keyed(PracticeText(CharactersFor(90.0, wpm), 100 + i),
                         Options(wpm, tones[i], std::nullopt, 1));
        };
        rows.push_back(CerRow(Format("Clean, %g WPM, tones 300 to 2000 Hz", wpm), 0.01, 6, clean));
    }
    rows.push_back(CerRow("Clean, 20 WPM, tones 150 and 2500 Hz", 0.01, 2, [](std::size_t i) {
        return Keyed(PracticeText(150, 200 + i),
                     Options(20, i == 0 ? 150.0 : 2500.0, std::nullopt, 1));
    }));
    for (const double snr : {20.0, 10.0, 6.0, 3.0, 0.0, -3.0}) {
        // Targets stand at 3 dB (2 %) and 0 dB (10 %); the other levels get 0 and so are shown
        // without one. The comparisons with == hold because the values come straight from the list
        // above and are never calculated.
        const double limit = snr == 3.0 ? 0.02 : snr == 0.0 ? 0.10 : 0.0;
        const Make noisy = [&](std::size_t i) {
            return Keyed(PracticeText(300, 300 + i),
                         Options(20, 700, snr, 40 + static_cast<std::uint32_t>(i)));
        };
        rows.push_back(CerRow(Format("20 WPM, 700 Hz, white noise, S/N %g dB in 500 Hz", snr),
                              limit, 5, noisy));
        if (snr < 0.0) {
            // Decodes the -3 dB set a second time: the same maker with the same seeds builds the
            // same recordings again, and here the characters printed beyond those sent are counted
            // instead of the edits.
            rows.push_back(ExtraCharactersRow(
                Format("20 WPM, 700 Hz, white noise, S/N %g dB", snr) +
                    ": characters printed beyond those sent",
                0.05, 5, noisy));
        }
    }
    for (Row& row : weakSignalRows) rows.push_back(std::move(row));
    rows.push_back(SilenceRow("Noise alone, 60 s", 3, [](std::size_t i) {
        return NoiseAlone(60.0, Options(20, 700, 0.0, 60 + static_cast<std::uint32_t>(i)));
    }));
    rows.push_back(
        SilenceRow("Steady carrier, 60 s, clean and in 10 dB of noise", 2, [](std::size_t i) {
            // The first recording is clean and the second has the noise. One figure covers both:
            // two minutes in all, so two characters together still meet the target.
            const std::optional<double> snr = i == 0 ? std::nullopt : std::optional(10.0);
            return SteadyCarrier(60.0, Options(20, 700, snr, 70));
        }));
    rows.push_back(PauseRow());
    struct Impairment {
        const char* set;
        double limit;
        Make make;
    };
    const Impairment impairments[] = {
        {"Hand-sent, every mark and gap jittered by up to 20 %, 20 dB", 0.05,
         [](std::size_t i) { return HandSent(PracticeText(300, 400 + i), Impaired(i), 0.2); }},
        {"QSB, fading 20 dB with a 10 s period, 20 dB", 0.05,
         [](std::size_t i) { return Fading(PracticeText(300, 500 + i), Impaired(i), 20.0, 10.0); }},
        {"QSB, fading 20 dB with a 5 s period, 20 dB", 0.0,
         [](std::size_t i) { return Fading(PracticeText(300, 500 + i), Impaired(i), 20.0, 5.0); }},
        // Weak signals fade too: the level followed through a fade near
        // the noise, where its values scatter the most.
        {"QSB near the noise, fading 10 dB with a 5 s period, 6 dB", 0.0,
         [](std::size_t i) {
             // Not from Impaired, which fixes the S/N at 20 dB: this row needs 6 dB, and it has
             // seeds of its own.
             const SignalOptions options =
                 Options(20, 700, 6.0, 180 + static_cast<std::uint32_t>(i));
             return Fading(PracticeText(300, 520 + i), options, 10.0, 5.0);
         }},
        {"Second signal 150 Hz above at -6 dB, 20 dB", 0.05,
         [](std::size_t i) {
             return WithSecondSignal(PracticeText(300, 600 + i), Impaired(i), 150.0, -6.0);
         }},
        {"Impulse noise, 10 clicks a second at 4 times the tone, 20 dB", 0.05,
         [](std::size_t i) {
             return WithClicks(PracticeText(300, 700 + i), Impaired(i), 10.0, 4.0);
         }},
        {"Farnsworth, 25 WPM characters spaced as 10 WPM, 20 dB", 0.0,
         [](std::size_t i) {
             SignalOptions options = Options(25, 700, 20.0, 90 + static_cast<std::uint32_t>(i));
             // Three times the usual gaps of 3 and 7 dots. The dots are still those of 25 WPM, so
             // the characters keep their speed and only the spaces between them grow.
             options.CharacterGapDots = 9.0;
             options.WordGapDots = 21.0;
             return Keyed(PracticeText(200, 800 + i), options);
         }},
        {"Tone drifting 2 Hz a word from 600 Hz, 20 WPM, 20 dB", 0.0,
         [](std::size_t i) {
             return Drifting(PracticeText(300, 900 + i),
                             Options(20, 600, 20.0, 95 + static_cast<std::uint32_t>(i)), 2.0);
         }},
    };
    for (const Impairment& impairment : impairments) {
        rows.push_back(CerRow(impairment.set, impairment.limit, 3, impairment.make));
    }
    for (Row& row : ReceiverRows()) rows.push_back(std::move(row));
    rows.push_back(ReceiverNoiseRow());
    for (const double snr : {20.0, 10.0}) rows.push_back(AfterSilenceRow(snr));
    // Only the change to the faster speed has a target; the way back is shown for comparison.
    rows.push_back(SpeedChangeRow(15.0, 30.0, true));
    rows.push_back(SpeedChangeRow(30.0, 15.0, false));
    for (Row& row : RealAudioRows(realAudio)) rows.push_back(std::move(row));
    rows.push_back(DelayRow());
    for (Row& row : ThroughputRows()) rows.push_back(std::move(row));
    return rows;
}

// The notes are fixed text and repeat settings made elsewhere in the program, such as the block
// length and the sample rate, so a change there has to be made here as well.
std::string Table(const std::vector<Row>& rows, const std::string& reachTable) {
    std::ostringstream out;
    out << "# Decoder accuracy\n\n"
           "Made by `make accuracy` (the keylark-accuracy program) from the project's own "
           "generated recordings at 8000 Hz and from the development set's off-air recordings "
           "(`../shared/real-audio`, `make accuracy REAL_AUDIO=folder` elsewhere); every figure "
           "below is measured, none is copied.\n\n"
           "- Classic: the block decoder as the programs start it (no filter, sensitivity 0.5), "
           "`ProcessBlock` over 40960-sample blocks, the last block padded with silence and one "
           "block of silence after it; its text is the log.\n"
           "- Adaptive: `AdaptiveDecoder` with its defaults (tone and speed found by itself), fed "
           "the whole recording, then `Flush`.\n"
           "- CER: Levenshtein distance between the decoded and the sent text (uppercased, blanks "
           "collapsed) over the sent length, summed over the set's recordings.\n"
           "- WER (receiver rows): the same distance over words, over the sent words, so that "
           "words run together or split show.\n"
           "- S/N: tone power to noise power in a 500 Hz band (white noise made at full width "
           "before the receiver's IF filter, where there is one). The tone's peak is half of "
           "full scale where the noise leaves room; below about 18 dB it is lowered so that the "
           "noise over the whole band stays at an eighth of full scale (RMS) and is never "
           "clipped; the groups' rows keep it at 0.03.\n"
           "- Receiver rows: the signal generator's receiver model (signal/receiver_model.h, "
           "keylark-gen's receiver options) between the keyed tone and the decoder.\n"
           "- Real audio: read as keylark-decode reads it. Where nothing is keyed, the "
           "characters printed while the stretch is fed, from 2 s after keying stopped (the "
           "delay to printing and the squelch's closing). The beacons: the text aligned with the "
           "least edits to the beacon's text repeated, scored from the first cycle it covers in "
           "full (starting with its first character copied right) to the last, with blanks and "
           "without (the beacon's own spacing is irregular); a cycle is intact when both KD4YDD "
           "and EM84AB come out right.\n"
           "- Ideal receiver (the groups' rows): a decoder told the tone, the speed, where "
           "each dot-length slot of the keying lies, the tone's level and the noise's, but not "
           "the carrier's phase (bench/accuracy/ideal_receiver.h). Each slot's mix through a "
           "dot-length filter matched to the tone is weighed as a tone of that level, a "
           "character's key-down slots together at one unknown phase (Rician) against noise "
           "alone (Rayleigh), as a transmitter's carrier runs on between the marks and the "
           "adaptive engine weighs them; the text is the sequence of signs A-Z and 0-9, with "
           "character and word gaps, that explains every slot best; no sign is likelier than "
           "another. Below the engines' rows it is measured at weaker points of its own (20 WPM "
           "-6 and -7 dB, 12 WPM -10 dB, 35 WPM -5.5 dB) for its 1 % and 10 % points. The groups are drawn evenly from the 36 signs, so "
           "no knowledge of the language helps either decoder. A dot's energy over the noise's "
           "density is the S/N in 500 Hz plus 10 log10(500 Hz x the dot's length): 14.8 dB at "
           "20 WPM, 2.2 dB less at 12 WPM and 2.4 dB more at 35 WPM.\n"
           "- Rows without a target are there to show where each decoder stands beyond the "
           "targets. Every recording comes from a fixed seed, so the figures other than the CPU "
           "time are the same on every run; the CPU time is this machine's.\n\n"
           "| Set | Target | Classic | Adaptive | Adaptive meets it | Ideal receiver |\n"
           "|---|---|---|---|---|---|\n";
    for (const Row& row : rows) {
        // The cells are written as they are, so a name or figure must not hold a vertical bar or a
        // line break: either would break the row apart.
        out << "| " << row.Set << " | " << row.Target << " | " << row.Classic << " | "
            << row.Adaptive << " | " << row.Met << " |";
        // Rows without a figure for the ideal receiver end after five cells; Markdown tables show
        // the missing sixth as empty.
        if (!row.Ideal.empty()) out << " " << row.Ideal << " |";
        out << "\n";
    }
    out << "\n## Groups: the S/N each decoder needs\n\n"
           "Where each decoder's CER on the groups reaches 1 % and 10 %, between the measured "
           "points above (the CER taken as exponential in dB between two points), and how many "
           "dB more than the ideal receiver an engine needs there. Outside the points only a "
           "bound is known.\n\n"
        << reachTable;
    return out.str();
}

}  // namespace

}  // namespace keylark::accuracy

int main(int argc, char** argv) {
    // The development set lies beside the repository unless told otherwise.
    std::string realAudio = "../shared/real-audio";
    std::string results;
    unsigned jobs = 1;
    // An option given last, without its value, matches neither of the first two branches and,
    // starting with "-", not the third either, so it ends in the usage message. So does a second
    // path for the results.
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--real-audio" && i + 1 < argc) {
            realAudio = argv[++i];
        } else if (argument == "--jobs" && i + 1 < argc) {
            // atoi gives 0 for text that is no number, which the clamp turns into 1; 1000 becomes
            // 64.
            jobs = static_cast<unsigned>(std::clamp(std::atoi(argv[++i]), 1, 64));
        } else if (results.empty() && !argument.starts_with("-")) {
            results = argument;
        } else {
            std::cerr << "usage: keylark-accuracy [--jobs N] [--real-audio FOLDER] [RESULTS.md]\n";
            return 2;
        }
    }
    std::string table;
    try {
        // Runs before the other rows are made and is alone in being given the threads. Its rows
        // are then moved into the table's list, while the text on the S/N needed stays in weak and
        // goes to the table's end.
        keylark::accuracy::WeakSignalFigures weak = keylark::accuracy::WeakSignalRows(jobs);
        table = keylark::accuracy::Table(
            keylark::accuracy::AllRows(realAudio, std::move(weak.Rows)), weak.ReachTable);
    } catch (const keylark::SoundError& error) {
        // The table is put together only after each row is done, so an error in the audio ends the
        // program with nothing printed to the standard output and no results file touched.
        std::cerr << "keylark-accuracy: " << error.what() << "\n";
        return 1;
    }
    // Printed before the file is opened: if writing fails, the figures of a long run are still on
    // the screen.
    std::cout << table;
    if (!results.empty()) {
        // Binary keeps the line ends as a single "\n" on Windows too, so the file has the same
        // bytes on each system.
        std::ofstream file(results, std::ios::binary);
        file << table;
        // One test covers opening, writing and flushing: a stream that failed to open ignores the
        // text and stays failed. Without the flush, a full disk might show only when the file is
        // closed, after the test.
        if (!file.flush()) {
            std::cerr << "keylark-accuracy: cannot write " << results << "\n";
            return 1;
        }
    }
    // A missed target does not change the exit code: 0 says that the figures were made, and the
    // verdicts have to be read from the table. 1 stands for an audio or file error, 2 for wrong
    // arguments.
    return 0;
}
