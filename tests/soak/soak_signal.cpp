#include "soak_signal.h"

#include <algorithm>
#include <string_view>

#include "signal/morse_signal.h"

namespace keylark::soak {

namespace {

// Letters of one or two elements: the shortest words to key.
constexpr std::string_view ShortLetters = "ETIANM";
constexpr std::string_view Letters = "ETIANMSURWDKGOHVFLPJBXCYZQ0123456789";
// Loud and clear: the decoder makes out every word that it is given whole.
constexpr double Amplitude = 0.5;
constexpr double SnrDb = 30.0;

}  // namespace

SoakSignal::SoakSignal(std::uint32_t seed, std::size_t expectedWords)
    : state_(0x9E3779B97F4A7C15ull ^ seed) {
    sent_.reserve(expectedWords);
    // A line of thirty words at 20 WPM, or the longest pause, and a block.
    pending_.reserve(1 << 20);
}

void SoakSignal::NextBlock(std::span<std::int16_t> block) {
    while (pending_.size() - next_ < block.size()) {
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(next_));
        next_ = 0;
        KeyNextLine();
    }
    std::copy_n(pending_.begin() + static_cast<std::ptrdiff_t>(next_), block.size(), block.begin());
    next_ += block.size();
}

void SoakSignal::KeyNextLine() {
    SignalOptions options;
    options.Amplitude = Amplitude;
    options.SnrDb = SnrDb;
    options.Seed = Random(0xFFFFFFFFu);
    options.LeadSeconds = 0.0;
    options.TrailSeconds = 0.0;
    std::string text;
    if (Random(8) == 0) {
        options.LeadSeconds = 2.0 + Random(28);  // noise alone
    } else {
        options.WordsPerMinute = 20.0 + Random(5);
        options.ToneHz = 500.0 + 50.0 * Random(9);
        for (std::uint32_t words = 10 + Random(20); words > 0; --words) {
            std::string word;
            const std::uint32_t length = Random(8) == 0 ? 2 + Random(4) : 1 + Random(4) / 3;
            for (std::uint32_t n = 0; n < length; ++n) {
                const std::string_view from = Random(3) == 0 ? Letters : ShortLetters;
                word.push_back(from[Random(static_cast<std::uint32_t>(from.size()))]);
            }
            sent_.push_back(word);
            text += word + ' ';
        }
        // The last word's gap: a line ends like any word.
        options.TrailSeconds = 7.0 * 1.2 / options.WordsPerMinute;
    }
    const std::vector<std::int16_t> samples = KeyText(text, options);
    pending_.insert(pending_.end(), samples.begin(), samples.end());
}

// SplitMix64: plain, quick and the same everywhere.
std::uint32_t SoakSignal::Random(std::uint32_t below) {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<std::uint32_t>(z % below);
}

}  // namespace keylark::soak
