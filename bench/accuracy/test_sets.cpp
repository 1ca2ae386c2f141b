/*
 * Builds test recordings, each a pair of 16-bit samples and the text a decoder should print. Plain
 * ones come straight from KeyText. Those with hand timing, fading or drift are composed without
 * noise, in doubles where samples are scaled or summed, and get the options' noise once at the
 * end, so that the effect leaves the noise alone. A second signal or clicks go on top of an
 * already noisy recording. Speed changes and pauses join separately keyed pieces end to end.
 * Random choices derive from the options' seed, with a different offset for each use.
 */
#include "test_sets.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <stdexcept>
#include <string_view>

#include "scoring.h"
#include "signal/code_groups.h"

namespace keylark::accuracy {

namespace {

// Made-up contacts in the usual abbreviations, with calls, reports and the
// table's common punctuation.
constexpr std::string_view Corpus =
    "CQ CQ CQ DE W1XYZ W1XYZ K "
    "W1XYZ DE G4ABC G4ABC GM OM TNX FER CALL UR RST 579 579 NAME HR IS JOHN JOHN "
    "QTH IS BRISTOL BRISTOL HW CPY? W1XYZ DE G4ABC KN "
    "G4ABC DE W1XYZ R R TNX FER RPRT UR RST 599 NAME IS MARY QTH NR BOSTON "
    "RIG IS A HOMEBREW TX AT 5 WATTS ANT IS A DIPOLE UP 30 FT WX HR SUNNY ES WARM "
    "TEMP 24 C. HW? G4ABC DE W1XYZ K "
    "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 1234567890 "
    "PSE QSL VIA BURO OR DIRECT TO MY QTH, 73 ES GUD DX "
    "DE VK2/DL7ZZ QRV ON 14.025 ES 7.012 MHZ AT 0900 UTC DAILY "
    "QRL? QRL? QRZ? DE JA1QRP JA1QRP "
    "SORRY QRM HR PSE AGN UR NAME? NAME KENJI KENJI QTH TOKYO "
    "FB KENJI TNX FER NICE QSO HPE CU AGN SN 73 "
    "MY KEY IS A STRAIGHT KEY FROM 1952 ES I LIKE IT VY MUCH "
    "CONDX ARE POOR TODAY WID QSB ES SOME QRN FROM A STORM NEARBY "
    "TEST TEST DE OH2XX OH2XX 5NN 023 5NN 023 "
    "NR 117/3 RCVD OK, TU ES GL IN THE CONTEST "
    "ANT HR IS A 3 EL YAGI AT 18 M ES PWR 100 W "
    "OP HR IS 72 YRS ES LICENSED SINCE 1968 "
    "WL BE QRT NW FER DINNER, VY 73 TO U ES URS ";

// Skips blanks from at, returns the word there and leaves at just past it. An empty result means
// the end of the text, which callers use to stop or wrap round. The view points into text, which
// must outlive it.
std::string_view NextWord(std::string_view text, std::size_t& at) {
    while (at < text.size() && text[at] == ' ') ++at;
    const std::size_t start = at;
    while (at < text.size() && text[at] != ' ') ++at;
    return text.substr(start, at - start);
}

class Uniform {
  public:
    explicit Uniform(std::uint32_t seed) : engine_(seed) {}
    // In [0, 1); the engine's output is fixed by the standard, unlike its distributions.
    double Next() { return static_cast<double>(engine_()) / 4294967296.0; }

  private:
    std::mt19937 engine_;
};

// A dot lasts 1.2 / WPM seconds: at 8000 Hz and 20 WPM, 480 samples. Kept as a double so that
// rounding does not build up over many marks.
double DotSamples(const SignalOptions& options) {
    return options.SampleRate * 1.2 / options.WordsPerMinute;
}

std::size_t SecondsToSamples(double seconds, const SignalOptions& options) {
    return static_cast<std::size_t>(std::lround(seconds * options.SampleRate));
}

// Removes only the S/N setting, from a copy; tone, timing, seed and receiver settings stay as they
// were.
SignalOptions Clean(SignalOptions options) {
    options.SnrDb.reset();
    return options;
}

// The generator's noise alone, as it would lie under a signal with these options.
std::vector<std::int16_t> NoiseOnly(std::size_t samples, const SignalOptions& options) {
    if (!options.SnrDb && !options.Receiver.Any()) return std::vector<std::int16_t>(samples);
    SignalOptions quiet = options;
    // An empty text leaves only the lead, so the lead is made as long as the noise wanted. The
    // resize below settles any rounding in the generator's length.
    quiet.LeadSeconds = static_cast<double>(samples) / options.SampleRate;
    quiet.TrailSeconds = 0.0;
    std::vector<std::int16_t> noise = KeyText("", quiet);
    noise.resize(samples);
    return noise;
}

// Adds part into sum starting at offset, which may be negative. Samples falling outside sum are
// dropped and sum never grows, so callers must size it first.
void AddInto(std::vector<double>& sum, const std::vector<std::int16_t>& part, std::ptrdiff_t offset,
             double gain = 1.0) {
    for (std::size_t i = 0; i < part.size(); ++i) {
        const std::ptrdiff_t at = offset + static_cast<std::ptrdiff_t>(i);
        if (at >= 0 && at < static_cast<std::ptrdiff_t>(sum.size())) {
            sum[static_cast<std::size_t>(at)] += gain * part[i];
        }
    }
}

// The one place where sums return to 16 bits. Clamping comes before the conversion, since a click
// or a loud second signal can take a sum past full scale.
std::vector<std::int16_t> ToSamples(const std::vector<double>& sum) {
    std::vector<std::int16_t> samples(sum.size());
    std::transform(sum.begin(), sum.end(), samples.begin(), [](double v) {
        return static_cast<std::int16_t>(std::lround(std::clamp(v, -32768.0, 32767.0)));
    });
    return samples;
}

std::vector<double> ToSum(const std::vector<std::int16_t>& samples) {
    return {samples.begin(), samples.end()};
}

// The signal with the options' noise added over its whole length.
std::vector<std::int16_t> WithNoise(const std::vector<double>& clean,
                                    const SignalOptions& options) {
    std::vector<double> sum = clean;
    AddInto(sum, NoiseOnly(sum.size(), options), 0);
    return ToSamples(sum);
}

}  // namespace

// Repeats the corpus from its start when it runs out. Words are kept whole, so the text may run
// over the count: 6 characters from the first word give "CQ CQ CQ", 8 long. The skip is below the
// word count, so it never runs off the end.
std::string PracticeText(std::size_t characters, std::uint32_t seed) {
    std::size_t words = 0;
    for (std::size_t at = 0; !NextWord(Corpus, at).empty();) ++words;
    std::size_t at = 0;
    for (std::size_t skip = (seed * 37U) % words; skip > 0; --skip) NextWord(Corpus, at);
    std::string text;
    while (text.size() < characters) {
        std::string_view word = NextWord(Corpus, at);
        if (word.empty()) {
            at = 0;
            continue;
        }
        if (!text.empty()) text += ' ';
        text += word;
    }
    return text;
}

Recording Keyed(const std::string& text, const SignalOptions& options) {
    return {KeyText(text, options), text};
}

Recording HandSent(const std::string& text, const SignalOptions& options, double jitter) {
    Uniform uniform(options.Seed + 1000U);
    const double dot = DotSamples(options);
    // Draws a length evenly within the jitter fraction. For a 1440-sample dash and jitter 0.2 that
    // is 1152 up to 1728 samples. Jitter must stay below 1 to keep each length above zero, as the
    // keying speed is found by dividing by it.
    auto jittered = [&](double dots) {
        return dots * dot * (1.0 + jitter * (2.0 * uniform.Next() - 1.0));
    };

    struct Mark {
        double Start, Length;
    };
    std::vector<Mark> marks;
    double at = static_cast<double>(SecondsToSamples(options.LeadSeconds, options));
    bool first = true, wordEnded = false;
    for (const char c : text) {
        if (c == ' ') {
            // Blanks before the first character add no gap, and a run of blanks counts as one word
            // gap.
            wordEnded = !first;
            continue;
        }
        const std::u16string_view pattern = PatternFor(c);
        if (pattern.empty())
            throw std::invalid_argument("no Morse code for a character of the text");
        if (!first) at += jittered(wordEnded ? options.WordGapDots : options.CharacterGapDots);
        first = false;
        wordEnded = false;
        for (std::size_t i = 0; i < pattern.size(); ++i) {
            if (i > 0) at += jittered(1.0);
            const double length = jittered(pattern[i] == u'-' ? 3.0 : 1.0);
            marks.push_back({at, length});
            at += length;
        }
    }
    std::vector<double> sum(static_cast<std::size_t>(at) +
                            SecondsToSamples(options.TrailSeconds, options));
    // Each mark is a dot keyed at the speed that makes it this long; its
    // lead holds the first half of its rising edge.
    SignalOptions piece = Clean(options);
    piece.LeadSeconds = options.EdgeMs / 2000.0;
    piece.TrailSeconds = 0.0;
    const auto lead = static_cast<std::ptrdiff_t>(SecondsToSamples(piece.LeadSeconds, options));
    for (const Mark& mark : marks) {
        // The inverse of DotSamples: a mark of 960 samples at 8000 Hz is a dot at 10 WPM. "E" is a
        // single dot, so each call yields exactly one mark.
        piece.WordsPerMinute = options.SampleRate * 1.2 / mark.Length;
        AddInto(sum, KeyText("E", piece),
                static_cast<std::ptrdiff_t>(std::lround(mark.Start)) - lead);
    }
    return {WithNoise(sum, options), text};
}

Recording Fading(const std::string& text, const SignalOptions& options, double depthDb,
                 double periodSeconds) {
    std::vector<double> sum = ToSum(KeyText(text, Clean(options)));
    for (std::size_t n = 0; n < sum.size(); ++n) {
        const double turns = static_cast<double>(n) / (periodSeconds * options.SampleRate);
        // Starts at full strength, reaches the full depth at half a period and returns. With a
        // depth of 20 dB the gain is -10 dB at a quarter period and -20 dB at half, a factor of
        // 0.1.
        const double gainDb = -0.5 * depthDb * (1.0 - std::cos(2.0 * std::numbers::pi * turns));
        sum[n] *= std::pow(10.0, gainDb / 20.0);
    }
    return {WithNoise(sum, options), text};
}

Recording WithSecondSignal(const std::string& text, const SignalOptions& options, double offsetHz,
                           double levelDb) {
    std::vector<double> sum = ToSum(KeyText(text, options));
    // The first signal already carries the noise; keying the second one clean keeps it from being
    // added twice.
    SignalOptions other = Clean(options);
    other.ToneHz += offsetHz;
    other.Amplitude *= std::pow(10.0, levelDb / 20.0);
    other.WordsPerMinute *= 0.9;
    // Whatever the second station sends beyond the end of the first recording is dropped by
    // AddInto.
    AddInto(sum, KeyText(PracticeText(text.size(), options.Seed + 7U), other), 0);
    return {ToSamples(sum), text};
}

Recording WithClicks(const std::string& text, const SignalOptions& options, double perSecond,
                     double overTonePeak) {
    std::vector<double> sum = ToSum(KeyText(text, options));
    Uniform uniform(options.Seed + 2000U);
    const double height = overTonePeak * options.Amplitude * 32767.0;
    const auto burst = SecondsToSamples(0.001, options);
    double at = 0.0;
    while (true) {
        // Exponential gaps make the clicks independent of each other: at 2 per second and 8000 Hz
        // they average 4000 samples. Next() stays below 1, so the logarithm never sees zero.
        at += -std::log(1.0 - uniform.Next()) * options.SampleRate / perSecond;
        const auto start = static_cast<std::size_t>(at);
        if (start + burst >= sum.size()) break;
        for (std::size_t i = 0; i < burst; ++i) {
            // The sign is drawn for each sample, not once per burst, so a click is a short stretch
            // of noise at constant height.
            sum[start + i] += uniform.Next() < 0.5 ? -height : height;
        }
    }
    return {ToSamples(sum), text};
}

Recording SpeedChange(const std::string& first, const std::string& second,
                      const SignalOptions& options, double newWordsPerMinute) {
    SignalOptions before = options;
    // No trail here, because the second piece's lead supplies the whole word gap; a trail would
    // lengthen it.
    before.TrailSeconds = 0.0;
    SignalOptions after = options;
    after.WordsPerMinute = newWordsPerMinute;
    after.LeadSeconds = 7.0 * 1.2 / newWordsPerMinute;  // a word gap at the new speed
    // Another seed, so that the second piece does not repeat the first one's noise.
    after.Seed = options.Seed + 1U;
    Recording recording{KeyText(first, before), first + " " + second};
    const std::vector<std::int16_t> rest = KeyText(second, after);
    recording.Samples.insert(recording.Samples.end(), rest.begin(), rest.end());
    // Counted in normalized text, as the scoring does. After "CQ DE", 5 characters, the blank is
    // at index 5 and the new speed begins at 6.
    recording.ChangeAt = NormalizeText(first).size() + 1;
    return recording;
}

Recording WithPause(const std::string& first, const std::string& second,
                    const SignalOptions& options, double seconds) {
    SignalOptions before = options;
    // The trail and the second piece's lead are both zero, so the silence between the texts is
    // exactly the pause. The three pieces take three different seeds.
    before.TrailSeconds = 0.0;
    SignalOptions after = options;
    after.LeadSeconds = 0.0;
    after.Seed = options.Seed + 1U;
    SignalOptions pause = options;
    pause.Seed = options.Seed + 2U;
    Recording recording{KeyText(first, before), first + " " + second};
    for (const std::vector<std::int16_t>& part :
         {NoiseOnly(SecondsToSamples(seconds, options), pause), KeyText(second, after)}) {
        recording.Samples.insert(recording.Samples.end(), part.begin(), part.end());
    }
    return recording;
}

Recording Drifting(const std::string& text, const SignalOptions& options, double stepHz) {
    SignalOptions word = Clean(options);
    std::vector<std::int16_t> clean;
    std::size_t at = 0;
    std::string_view next = NextWord(text, at);
    while (!next.empty()) {
        const std::string_view current = next;
        // Looks one word ahead, since only the last word gets the trail.
        next = NextWord(text, at);
        word.TrailSeconds = next.empty() ? options.TrailSeconds : 0.0;
        const std::vector<std::int16_t> keyed = KeyText(current, word);
        clean.insert(clean.end(), keyed.begin(), keyed.end());
        // Takes effect from the next word: 600 Hz with a step of 5 gives 600, 605, 610. The lead
        // is then a word gap, so the options' own lead comes before the first word only.
        word.ToneHz += stepHz;
        word.LeadSeconds = 7.0 * 1.2 / options.WordsPerMinute;
    }
    // Noise goes over the joined words in one piece, so it has no seams at the word boundaries.
    return {WithNoise(ToSum(clean), options), text};
}

ToldRecording Groups(std::size_t count, const SignalOptions& options) {
    const std::string text = CodeGroups(count, options.Seed);
    // Built from the same text and options as the recording below, so the slots and levels told
    // describe those samples. Change one and the other must follow.
    const MorseKeyer keyer(text, options);
    ReceiverIsTold told;
    told.ToneHz = options.ToneHz;
    told.SampleRate = options.SampleRate;
    told.Slots = keyer.KeyingSlots();
    told.TonePeak = keyer.TonePeak();
    told.NoiseDeviation = keyer.NoiseDeviation();
    return {Keyed(text, options), told};
}

Recording NoiseAlone(double seconds, const SignalOptions& options) {
    return {NoiseOnly(SecondsToSamples(seconds, options), options), ""};
}

Recording SteadyCarrier(double seconds, const SignalOptions& options) {
    SignalOptions carrier = options;
    // "T" is one dash of three dots. For 10 seconds this gives 0.36 WPM, a dot of 3.33 s and a
    // dash of 10 s. Sent stays empty, so anything decoded counts as an error.
    carrier.WordsPerMinute = 3.0 * 1.2 / seconds;  // one dash as long as the carrier
    return {KeyText("T", carrier), ""};
}

}  // namespace keylark::accuracy
