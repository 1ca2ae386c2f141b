// The decoded words, seen twice: as the text pane receives them (each word is
// echoed just before its line break) and as the log keeps them, in the files
// Save Log writes and in the LogBuffer at the end of the run.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace keylark::soak {

// The words of a log's text, each followed by a blank and, but for each tenth,
// a line break. False when the text is not laid out so.
bool ReadLogWords(std::string_view log, std::vector<std::string>& words);

class WordLedger {
  public:
    WordLedger();
    ~WordLedger();
    WordLedger(const WordLedger&) = delete;
    WordLedger& operator=(const WordLedger&) = delete;

    // Takes room for this many words at once: the run's own records must not
    // grow the process while its memory is being watched.
    void Reserve(std::size_t words) { paneWords_.reserve(words); }

    // From now on notes every text the program puts into the pane.
    void WatchPane(HWND logView);
    const std::vector<std::string>& PaneWords() const { return paneWords_; }
    // A word the log already held when the watch began.
    void NoteWordDecodedBefore(const std::string& word) {
        paneWords_.push_back(word);
        ++wordsBefore_;
    }
    // How many of PaneWords() the log held before the watch began.
    std::size_t WordsBefore() const { return wordsBefore_; }
    int PaneAppends() const { return paneAppends_; }

    // The file the save dialog names next: a new one each time.
    std::wstring NextLogFile();
    int LogFiles() const { return static_cast<int>(files_.size()); }

    // The words of every saved log in order, then those of the current log.
    // False, with the reason, when a log is not what Save Log writes.
    bool ReadLogs(std::u16string_view currentLog, std::vector<std::string>& words,
                  std::string& problem) const;

  private:
    static LRESULT CALLBACK PaneProc(HWND pane, UINT message, WPARAM wParam, LPARAM lParam);

    HWND pane_ = nullptr;
    WNDPROC paneProc_ = nullptr;
    std::string lastAppend_;
    std::vector<std::string> paneWords_;
    int paneAppends_ = 0;
    std::size_t wordsBefore_ = 0;
    std::wstring folder_;
    std::vector<std::wstring> files_;
};

}  // namespace keylark::soak
