// The two programs share every line of the decoder; they differ in a handful of
// build constants chosen here by KEYLARK_HANDHELD.
#pragma once

#include <cstddef>

namespace keylark {

enum class Variant { Desktop, Handheld };

#ifdef KEYLARK_HANDHELD
inline constexpr Variant BuildVariant = Variant::Handheld;
#else
inline constexpr Variant BuildVariant = Variant::Desktop;
#endif

// Characters of the large-type line before it is cut at the front.
inline constexpr std::size_t TickerLimit = BuildVariant == Variant::Handheld ? 19 : 27;

}  // namespace keylark
