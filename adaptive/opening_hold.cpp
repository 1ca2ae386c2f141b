/*
 * Keeps characters and word ends in a ring, in order of arrival, until Release passes on those
 * recent enough or Clear drops them all.
 */
#include "opening_hold.h"

namespace keylark::adaptive {

void OpeningHold::Push(const Held& held) {
    if (count_ == Capacity) {
        first_ = (first_ + 1) % Capacity;
        --count_;
    }
    held_[(first_ + count_) % Capacity] = held;
    ++count_;
}

void OpeningHold::Character(ElementPattern pattern, std::int64_t endTick) {
    Push({pattern, endTick, false});
}

void OpeningHold::WordEnd() {
    if (count_ == 0) return;
    const Held& last = held_[(first_ + count_ - 1) % Capacity];
    // The word end takes its character's tick, so Release keeps or drops both together; a second
    // one in a row adds nothing.
    if (!last.WordEnd) Push({{}, last.EndTick, true});
}

void OpeningHold::Release(ElementSink& sink, std::int64_t sinceTick) {
    bool started = false;  // a word end before the first character given is none
    for (std::size_t i = 0; i < count_; ++i) {
        const Held& h = held_[(first_ + i) % Capacity];
        if (h.EndTick < sinceTick) continue;
        if (!h.WordEnd) {
            sink.OnCharacter(h.Pattern);
            started = true;
        } else if (started) {
            sink.OnWordEnd();
        }
    }
    // first_ can stay where it is, since places are counted from it.
    count_ = 0;
}

}  // namespace keylark::adaptive
