/*
 * Collects the same words from two sides so that they can be compared. WatchPane puts PaneProc in
 * front of the pane's own window procedure, and each appended text is noted on its way through.
 * ReadLogs later parses the saved files, in the order their names were given out, and then the
 * current log. The pane keeps a pointer to the ledger, so the ledger must outlive the pane's
 * messages.
 */
#include "word_ledger.h"

namespace keylark::soak {

namespace {

constexpr const wchar_t* LedgerProperty = L"KeylarkSoakLedger";

// The program's texts are plain ASCII.
std::string Narrow(std::wstring_view text) {
    return {text.begin(), text.end()};
}

std::string ReadFileBytes(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    // An unopened file yields an empty string, which ReadLogs rejects because it finds no header
    // line.
    if (file == INVALID_HANDLE_VALUE) return {};
    std::string bytes(GetFileSize(file, nullptr), '\0');
    DWORD read = 0;
    ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    CloseHandle(file);
    bytes.resize(read);
    return bytes;
}

}  // namespace

// "E \r\nTI \r\n" gives E and TI, and an empty text is valid with no words. Words read before a
// fault stay in the list.
bool ReadLogWords(std::string_view log, std::vector<std::string>& words) {
    std::size_t at = 0;
    for (int number = 1; at < log.size(); ++number) {
        const std::size_t blank = log.find(' ', at);
        if (blank == std::string_view::npos) return false;
        const std::string_view word = log.substr(at, blank - at);
        // Catches a line break where none belongs, such as one after the tenth word, which would
        // otherwise become part of the eleventh.
        if (word.find_first_of("\r\n") != std::string_view::npos) return false;
        words.emplace_back(word);
        at = blank + 1;
        // The count starts at 1 in each call, so the rule for tenth words begins afresh with each
        // log.
        if (number % 10 == 0) continue;
        if (log.substr(at, 2) != "\r\n") return false;
        at += 2;
    }
    return true;
}

WordLedger::WordLedger() {
    std::wstring temp(MAX_PATH + 1, L'\0');
    // GetTempPathW returns the length without the terminating null, so this trims the buffer to
    // the path, which already ends in a backslash.
    temp.resize(GetTempPathW(static_cast<DWORD>(temp.size()), temp.data()));
    folder_ = temp + L"keylark-soak-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
    CreateDirectoryW(folder_.c_str(), nullptr);
}

WordLedger::~WordLedger() {
    // The files go first, as RemoveDirectoryW removes only an empty folder.
    for (const std::wstring& file : files_) DeleteFileW(file.c_str());
    RemoveDirectoryW(folder_.c_str());
}

void WordLedger::WatchPane(HWND logView) {
    pane_ = logView;
    // Must precede the swap of procedures, because PaneProc uses this property from its first
    // message on.
    SetPropW(logView, LedgerProperty, this);
    paneProc_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(logView, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PaneProc)));
}

// Texts reach the pane as replacements of an empty selection at its end.
LRESULT CALLBACK WordLedger::PaneProc(HWND pane, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* ledger = static_cast<WordLedger*>(GetPropW(pane, LedgerProperty));
    if (message == EM_REPLACESEL) {
        const std::string text = Narrow(reinterpret_cast<const wchar_t*>(lParam));
        ++ledger->paneAppends_;
        // Runs before lastAppend_ is overwritten: after "ET" and then "\r\n", the word noted is
        // ET.
        if (text == "\r\n") ledger->paneWords_.push_back(ledger->lastAppend_);
        ledger->lastAppend_ = text;
    }
    return CallWindowProcW(ledger->paneProc_, pane, message, wParam, lParam);
}

std::wstring WordLedger::NextLogFile() {
    // The name is listed before any file exists, so ReadLogs fails if a name given out was never
    // saved to.
    files_.push_back(folder_ + L"log-" + std::to_wstring(files_.size() + 1) + L".log");
    return files_.back();
}

bool WordLedger::ReadLogs(std::u16string_view currentLog, std::vector<std::string>& words,
                          std::string& problem) const {
    for (const std::wstring& file : files_) {
        const std::string bytes = ReadFileBytes(file);
        // The header line, the date and time, ends with a lone line feed.
        const std::size_t header = bytes.find('\n');
        // A carriage return before the first line feed means that the header is missing and a word
        // line was found instead. The test for header > 0 keeps the index from going below the
        // start.
        if (header == std::string::npos || (header > 0 && bytes[header - 1] == '\r') ||
            !ReadLogWords(std::string_view(bytes).substr(header + 1), words)) {
            problem = "saved log " + Narrow(file) + " is not laid out as Save Log writes it";
            return false;
        }
    }
    if (!ReadLogWords(std::string(currentLog.begin(), currentLog.end()), words)) {
        problem = "the LogBuffer is not laid out as words, blanks and line breaks";
        return false;
    }
    return true;
}

}  // namespace keylark::soak
