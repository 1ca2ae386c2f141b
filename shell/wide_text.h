// The decoder's text is char16_t, the platform's is wchar_t: the same 16-bit
// units on Windows, so the views are reinterpreted, never converted.
#pragma once

#include <string_view>

namespace keylark {

static_assert(sizeof(wchar_t) == sizeof(char16_t));

inline std::wstring_view AsWide(std::u16string_view text) {
    return {reinterpret_cast<const wchar_t*>(text.data()), text.size()};
}

}  // namespace keylark
