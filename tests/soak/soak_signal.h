// Endless keyed Morse in noise, one capture block after another: lines of
// short words, mostly of one letter, so that the text pane and the log fill
// as fast as real decoding can fill them, at 20 to 24 WPM over a steady
// noise floor, now and then a pause of noise alone. One seed, one sound.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace keylark::soak {

class SoakSignal {
  public:
    // Room for this many words is taken at once (see WordLedger::Reserve).
    SoakSignal(std::uint32_t seed, std::size_t expectedWords);

    void NextBlock(std::span<std::int16_t> block);

    // Every word keyed so far, in order.
    const std::vector<std::string>& SentWords() const { return sent_; }

  private:
    void KeyNextLine();
    std::uint32_t Random(std::uint32_t below);

    std::uint64_t state_;
    std::vector<std::int16_t> pending_;
    std::size_t next_ = 0;
    std::vector<std::string> sent_;
};

}  // namespace keylark::soak
