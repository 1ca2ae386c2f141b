// A null-terminated UTF-16 store of fixed capacity (the terminator included)
// that never writes past its end: text that does not fit is cut.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace keylark {

template <std::size_t Capacity>
class FixedText {
    static_assert(Capacity >= 1);

  public:
    static constexpr std::size_t kCapacity = Capacity;
    static constexpr std::size_t kMaxLength = Capacity - 1;

    std::size_t Length() const { return length_; }
    bool Empty() const { return length_ == 0; }
    const char16_t* CStr() const { return chars_.data(); }
    std::u16string_view View() const { return {chars_.data(), length_}; }

    // Appends as much of the text as fits; returns how many characters were kept.
    std::size_t Append(std::u16string_view text) {
        const std::size_t kept = std::min(text.size(), kMaxLength - length_);
        std::copy_n(text.data(), kept, chars_.data() + length_);
        length_ += kept;
        chars_[length_] = u'\0';
        return kept;
    }

    // Drops the first count characters; the rest moves to the front.
    void RemoveFront(std::size_t count) {
        count = std::min(count, length_);
        std::copy(chars_.begin() + count, chars_.begin() + length_ + 1, chars_.begin());
        length_ -= count;
    }

    void Clear() {
        length_ = 0;
        chars_[0] = u'\0';
    }

  private:
    std::array<char16_t, Capacity> chars_{};
    std::size_t length_ = 0;
};

}  // namespace keylark
