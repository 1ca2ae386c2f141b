#include "log_export.h"

#include <array>

#include "log_text.h"
#include "wide_text.h"

namespace keylark {

namespace {

constexpr DWORD TextCapacity = MAX_PATH;  // file name, date and time texts

void ShowError(const ShellSeams& seams, const wchar_t* message) {
    seams.ShowMessageBox(nullptr, message, L"Error", MB_OK);
}

// The current long date, a blank, the locale's own time format and a lone line feed.
std::wstring HeaderLine(const ShellSeams& seams) {
    std::array<wchar_t, TextCapacity> date{};
    std::array<wchar_t, TextCapacity> time{};
    seams.FormatDate(LOCALE_USER_DEFAULT, DATE_LONGDATE, nullptr, nullptr, date.data(),
                     TextCapacity);
    seams.FormatTime(LOCALE_USER_DEFAULT, LOCALE_NOUSEROVERRIDE, nullptr, nullptr, time.data(),
                     TextCapacity);
    return std::wstring(date.data()) + L" " + time.data() + L"\n";
}

// True only when every byte reached the file.
bool WriteAll(const ShellSeams& seams, HANDLE file, const std::string& bytes) {
    DWORD written = 0;
    return seams.WriteBytes(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                            nullptr) &&
           written == bytes.size();
}

}  // namespace

std::string ToLatin1(std::wstring_view text) {
    // wchar_t is the 16-bit unit of UTF-16 here.
    static_assert(sizeof(wchar_t) == sizeof(char16_t));
    return Latin1Bytes({reinterpret_cast<const char16_t*>(text.data()), text.size()});
}

void SaveLog(const LogExport& how, const TextState& text) {
    const ShellSeams& seams = *how.Seams;
    // The last name chosen is not remembered.
    std::array<wchar_t, TextCapacity> fileName{L"Morse.log"};

    OPENFILENAMEW dialog{};
    dialog.lStructSize = OPENFILENAME_SIZE_VERSION_400W;
    dialog.hwndOwner = how.Owner;
    dialog.lpstrFilter = L"Log files (*.log)\0*.log\0";
    dialog.lpstrFile = fileName.data();
    dialog.nMaxFile = TextCapacity;
    dialog.lpstrInitialDir = how.InitialFolder.empty() ? nullptr : how.InitialFolder.c_str();
    dialog.lpstrTitle = L"Save Chart As";
    dialog.Flags = OFN_HIDEREADONLY;
    dialog.lpstrDefExt = L"log";
    if (!seams.RunSaveDialog(&dialog)) return;

    // An existing file of that name is replaced without a question.
    HANDLE file = CreateFileW(fileName.data(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        ShowError(seams, L"Cannot create Log File");
        return;
    }
    const bool written = WriteAll(seams, file, how.Convert(HeaderLine(seams))) &&
                         WriteAll(seams, file, how.Convert(AsWide(text.LogBuffer.View())));
    CloseHandle(file);
    if (!written) ShowError(seams, L"Cannot write Log File");
}

}  // namespace keylark
