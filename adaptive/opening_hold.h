// What a signal spells while the squelch is shut, held back: a weak
// signal's first characters are found before its marks have stood clear of
// the noise long enough to open the squelch, and those of a weak signal
// being copied while its level's average dips under it for a moment; both
// would be lost with them. When it opens they are given out, those that
// ended lately; if it never does (noise, a carrier), nothing is.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "element_sink.h"
#include "sign_table.h"

namespace keylark::adaptive {

class OpeningHold {
  public:
    // A character that ended at the tick, or the end of the word before
    // the next; the oldest go once the hold is full.
    void Character(ElementPattern pattern, std::int64_t endTick);
    void WordEnd();
    // The characters that ended at sinceTick or later, and the word ends
    // between them, into the sink; the hold is empty after.
    void Release(ElementSink& sink, std::int64_t sinceTick);
    void Clear() { count_ = 0; }

  private:
    struct Held {
        ElementPattern Pattern;
        std::int64_t EndTick = 0;
        bool WordEnd = false;
    };
    static constexpr std::size_t Capacity = 32;
    std::array<Held, Capacity> held_{};
    std::size_t first_ = 0;
    std::size_t count_ = 0;
    void Push(const Held& held);
};

}  // namespace keylark::adaptive
