// What the user is told when capture fails, in an "Error" box before the
// program closes.
#pragma once

namespace keylark {

inline constexpr const wchar_t* ErrorCaption = L"Error";
inline constexpr const wchar_t* UnableToInitialiseAudio = L"Unable to initialise Audio";
inline constexpr const wchar_t* UnableToAllocateBuffers = L"Unable to allocate buffers";
inline constexpr const wchar_t* UnableToRecordAudio = L"Unable to record Audio";

}  // namespace keylark
