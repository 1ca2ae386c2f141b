// Stand-ins for the shell's platform seams. The seams are plain function
// pointers, so what the stand-ins see and answer lives in one static record
// that each test resets.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "shell_seams.h"

namespace keylark::test {

struct ShownBox {
    HWND Owner;
    std::wstring Text;
    std::wstring Caption;
    UINT Type;
};

struct FakePlatform {
    std::vector<ShownBox> Boxes;
    int BoxAnswer = IDOK;
    std::function<void()> WhileBoxOpen;  // what the user does meanwhile

    int DialogRuns = 0;
    OPENFILENAMEW DialogSeen{};
    std::wstring FileNameOffered;  // what the file-name buffer held when the dialog opened
    std::wstring InitialFolderSeen;
    std::wstring FileNameChosen;  // empty: the user cancels

    std::wstring Date = L"Tuesday, 22 December 2026";
    std::wstring Time = L"13:45:00";

    enum class Write { Real, Fails, Short } WriteMode = Write::Real;

    // The registry as the program asked for it; the calls themselves go to
    // the real registry, under TestSettingsKey in place of the key asked for.
    HKEY RootAsked = nullptr;
    std::wstring KeyAsked;
    std::wstring ValueAsked;
    bool RegistryWriteFails = false;
};

inline constexpr const wchar_t* TestSettingsKey = L"Software\\Keylark Tests";

inline FakePlatform Fake;

inline int WINAPI FakeMessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    Fake.Boxes.push_back({owner, text, caption, type});
    if (Fake.WhileBoxOpen) Fake.WhileBoxOpen();
    return Fake.BoxAnswer;
}

inline BOOL WINAPI FakeSaveDialog(LPOPENFILENAMEW dialog) {
    ++Fake.DialogRuns;
    Fake.DialogSeen = *dialog;
    Fake.FileNameOffered = dialog->lpstrFile;
    Fake.InitialFolderSeen = dialog->lpstrInitialDir ? dialog->lpstrInitialDir : L"";
    if (Fake.FileNameChosen.empty()) return FALSE;
    Fake.FileNameChosen.copy(dialog->lpstrFile, dialog->nMaxFile - 1);
    dialog->lpstrFile[Fake.FileNameChosen.size()] = L'\0';
    return TRUE;
}

inline int CopyOut(const std::wstring& text, LPWSTR buffer, int capacity) {
    if (static_cast<int>(text.size()) >= capacity) return 0;
    text.copy(buffer, text.size());
    buffer[text.size()] = L'\0';
    return static_cast<int>(text.size()) + 1;
}

inline int WINAPI FakeDate(LCID, DWORD, const SYSTEMTIME*, LPCWSTR, LPWSTR buffer, int capacity) {
    return CopyOut(Fake.Date, buffer, capacity);
}

inline int WINAPI FakeTime(LCID, DWORD, const SYSTEMTIME*, LPCWSTR, LPWSTR buffer, int capacity) {
    return CopyOut(Fake.Time, buffer, capacity);
}

inline BOOL WINAPI FakeWrite(HANDLE file, LPCVOID bytes, DWORD count, LPDWORD written,
                             LPOVERLAPPED overlapped) {
    switch (Fake.WriteMode) {
        case FakePlatform::Write::Fails:
            SetLastError(ERROR_DISK_FULL);
            return FALSE;
        case FakePlatform::Write::Short:  // a disk that fills up half way
            return WriteFile(file, bytes, count / 2, written, overlapped);
        case FakePlatform::Write::Real:
            break;
    }
    return WriteFile(file, bytes, count, written, overlapped);
}

inline LSTATUS WINAPI FakeReadRegistry(HKEY root, LPCWSTR key, LPCWSTR value, DWORD flags,
                                       LPDWORD type, PVOID data, LPDWORD size) {
    Fake.RootAsked = root;
    Fake.KeyAsked = key;
    Fake.ValueAsked = value;
    return RegGetValueW(root, TestSettingsKey, value, flags, type, data, size);
}

inline LSTATUS WINAPI FakeWriteRegistry(HKEY root, LPCWSTR key, LPCWSTR value, DWORD type,
                                        LPCVOID data, DWORD size) {
    Fake.RootAsked = root;
    Fake.KeyAsked = key;
    Fake.ValueAsked = value;
    if (Fake.RegistryWriteFails) return ERROR_ACCESS_DENIED;
    return RegSetKeyValueW(root, TestSettingsKey, value, type, data, size);
}

// A first start: nothing remembered.
inline void ForgetTestSettings() {
    RegDeleteTreeW(HKEY_CURRENT_USER, TestSettingsKey);
}

// Every seam replaced, with a fresh record behind it and a registry of a first start.
inline ShellSeams FakeSeams() {
    Fake = FakePlatform{};
    ForgetTestSettings();
    return {FakeMessageBox, FakeSaveDialog, FakeDate, FakeTime, FakeWrite, FakeReadRegistry,
            FakeWriteRegistry};
}

}  // namespace keylark::test
