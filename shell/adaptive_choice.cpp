/*
 * Keeps one on/off choice as a registry number, reading and writing through the caller's seams.
 */
#include "adaptive_choice.h"

namespace keylark {

namespace {

constexpr const wchar_t* SettingsKey = L"Software\\Keylark";
constexpr const wchar_t* AdaptiveValue = L"AdaptiveDecoding";

}  // namespace

bool ReadAdaptiveChoice(const ShellSeams& seams) {
    DWORD value = 0;
    DWORD size = sizeof value;
    const LSTATUS result = seams.ReadRegistry(HKEY_CURRENT_USER, SettingsKey, AdaptiveValue,
                                              RRF_RT_REG_DWORD, nullptr, &value, &size);
    // Anything but an exact 1 counts as off, so a stored 2 reads as off; RememberAdaptiveChoice
    // writes only 0 or 1.
    return result == ERROR_SUCCESS && size == sizeof value && value == 1;
}

void RememberAdaptiveChoice(const ShellSeams& seams, bool on) {
    const DWORD value = on ? 1 : 0;
    seams.WriteRegistry(HKEY_CURRENT_USER, SettingsKey, AdaptiveValue, REG_DWORD, &value,
                        sizeof value);
}

}  // namespace keylark
