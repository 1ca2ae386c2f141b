// The desktop program under Wine through hours of audio in minutes: the
// shell's own window, timer, pane, scope and log export, with the soak's
// wave-input device behind the capture table handing the window the next
// generated block as soon as it has processed the last one. Every box is
// answered at once (the pane-full notice with OK, the buffer-full prompt
// with Yes, the save dialog with a new file), each after a short message
// loop of its own, as a modal box runs one, in which more blocks and timer
// ticks arrive.
//
//   keylark_soak.exe [--hours H] [--cycles N] [--double-presses] [--seed S]
//
// --hours   hours of audio, 16875 blocks of 5.12 s to 24 hours (default 2)
// --cycles  also stop and start capture N times while blocks arrive, and
//           choose Start/Stop inside every box. Presses come as a user's do:
//           each is handled after the messages already queued (the platform
//           hands its posted messages out before keyboard and mouse input),
//           so a stop's reset has given its buffers back before the start.
//           When capture is left stopped, the user presses Start again.
// --double-presses  make every other cycle's two commands arrive back to
//           back, both queued before the stop's reset gives the buffers back,
//           as only another program posting them could
// --seed    the generated sound's seed (default 1)
//
// The heap behind the capture table faults on any touch of a freed block.
// Each check is reported on a line of its own; the exit status is 0 when all
// of them pass.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "checked_heap.h"
#include "core/text_output.h"
#include "log_view.h"
#include "main_window.h"
#include "process_resources.h"
#include "program.h"
#include "program_state.h"
#include "resource_ids.h"
#include "soak_device.h"
#include "soak_signal.h"
#include "word_ledger.h"

namespace keylark::soak {

namespace {

constexpr double BlockSeconds = 5.12;
// The blocks that make the first hour of audio.
constexpr int HourBlocks = 704;
// What capture holds while it runs: ten buffers with their headers and the
// two working buffers.
constexpr int CaptureBlocks = 22;
// The run's own thread message: the user presses Start/Stop wParam times,
// each press after what is queued by then.
constexpr UINT UserPresses = WM_APP + 1;
// How often the user looks whether capture has been left stopped.
constexpr UINT UserLooksMs = 250;
// How long a box's message loop runs after each block it lets in: two or
// three ticks of the 20 ms timer.
constexpr DWORD BoxPumpMs = 45;
// The text pane's limit under Wine: the edit control's default.
constexpr std::size_t PaneTextLimit = 30000;
// Private memory may move by a few heap pages between two readings.
constexpr SIZE_T PrivateBytesSlack = 256 * 1024;

struct Options {
    double Hours = 2.0;
    int Cycles = 0;
    bool DoublePresses = false;
    std::uint32_t Seed = 1;
};

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; i += 2) {
        const std::string_view name = argv[i];
        if (name == "--double-presses") {
            options.DoublePresses = true;
            --i;
            continue;
        }
        if (i + 1 == argc) return false;
        char* end = nullptr;
        const double value = std::strtod(argv[i + 1], &end);
        if (*end != '\0' || !(value >= 0.0)) return false;
        if (name == "--hours") {
            options.Hours = value;
        } else if (name == "--cycles") {
            options.Cycles = static_cast<int>(value);
        } else if (name == "--seed") {
            options.Seed = static_cast<std::uint32_t>(value);
        } else {
            return false;
        }
    }
    return true;
}

// More words than the run can key: the shortest word with its gap lasts
// 0.4 s, and the log starts with some six thousand.
std::size_t ExpectedWords(const Options& options) {
    return static_cast<std::size_t>(options.Hours * 3600.0 / 0.4) + 8000;
}

class SoakRun;
SoakRun* run = nullptr;  // the shell's seams are plain functions: they find the run here

class SoakRun {
  public:
    explicit SoakRun(const Options& options)
        : options_(options),
          signal_(options.Seed, ExpectedWords(options)),
          device_(heap_, signal_),
          targetBlocks_(static_cast<int>(options.Hours * 3600.0 / BlockSeconds + 0.999)),
          firstReadingAt_(std::min(HourBlocks, targetBlocks_ / 3)) {
        run = this;
        device_.TimerArmed = [this] { OnTimerArmed(); };
        ledger_.Reserve(ExpectedWords(options));
    }
    ~SoakRun() { run = nullptr; }

    int Execute();

    int AnswerBox(const wchar_t* text, const wchar_t* caption);
    BOOL AnswerSaveDialog(OPENFILENAMEW* dialog);

  private:
    void FillLogNearlyFull();
    void FillPaneNearlyFull();
    void OnTimerArmed();
    void Press(int times);
    void UserLooks();
    void RunMessageLoop(HACCEL accelerators);
    void RunBoxLoop(int blocks);
    bool Dispatch(MSG& message);
    bool Check(bool ok, const std::string& what);
    void Report();

    Options options_;
    CheckedHeap heap_;
    SoakSignal signal_;
    SoakDevice device_;
    WordLedger ledger_;
    std::unique_ptr<ProgramState> program_;
    HWND window_ = nullptr;
    const int targetBlocks_;
    // The first reading of the resources: after hour 1, or a third of the way
    // through a shorter run.
    const int firstReadingAt_;
    bool closing_ = false;

    int paneFullNotices_ = 0;
    int bufferFullPrompts_ = 0;
    int saves_ = 0;
    std::vector<std::wstring> shellErrors_;
    std::vector<std::wstring> unexpectedBoxes_;
    int cycles_ = 0;
    int doublePresses_ = 0;
    int pressesInBoxes_ = 0;
    int restarts_ = 0;
    int lastCycleAt_ = -1;
    UINT_PTR userTimer_ = 0;
    bool seenStopped_ = false;

    std::optional<ProcessResources> firstReading_;
    std::optional<ProcessResources> lastReading_;
    LARGE_INTEGER started_{}, finished_{};
    int failures_ = 0;
};

int WINAPI SoakMessageBox(HWND, LPCWSTR text, LPCWSTR caption, UINT) {
    return run->AnswerBox(text, caption);
}

BOOL WINAPI SoakSaveDialog(LPOPENFILENAMEW dialog) {
    return run->AnswerSaveDialog(dialog);
}

int SoakRun::Execute() {
    // A desktop of its own: the shell's tests, which may run beside the soak,
    // look for the program's window by its class and title on theirs.
    HDESK desktop = CreateDesktopW(L"KeylarkSoak", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    if (desktop == nullptr || !SetThreadDesktop(desktop)) {
        std::fprintf(stderr, "soak: no desktop of its own (error %lu)\n", GetLastError());
        return 1;
    }
    program_ = std::make_unique<ProgramState>();
    program_->Instance = GetModuleHandleW(nullptr);
    program_->Seams.ShowMessageBox = SoakMessageBox;
    program_->Seams.RunSaveDialog = SoakSaveDialog;
    program_->Capture.Wave.Api = &device_.Api();
    window_ = OpenProgram(*program_, SW_SHOWNORMAL);
    if (window_ == nullptr) {
        std::fprintf(stderr, "soak: the main window could not be created\n");
        return 1;
    }
    FillPaneNearlyFull();
    ledger_.WatchPane(program_->LogView);
    FillLogNearlyFull();
    if (options_.Cycles > 0) userTimer_ = SetTimer(nullptr, 0, UserLooksMs, nullptr);
    RunMessageLoop(LoadAcceleratorsW(program_->Instance, MAKEINTRESOURCEW(IDA_KEYLARK)));
    ReleaseCaptureBuffers(program_->Capture, program_->Decoding);
    Report();
    CloseDesktop(desktop);
    return failures_ == 0 ? 0 : 1;
}

// The run begins as if the program had been decoding for hours: the log a
// hundred words short of full, the pane some lines short of its limit. So
// both boxes come within the first minutes of audio, and then as decoding
// fills the log and the pane again.
void SoakRun::FillLogNearlyFull() {
    constexpr std::u16string_view Word = u"EARLIER";
    constexpr std::size_t Room = 100 * (Word.size() + 3);
    Decoder& d = program_->Decoding;
    while (d.Text.LogBuffer.Length() + Room < LogLimit) {
        d.Text.WordBuffer.Append(Word);
        CompleteWord(d, program_->Outlet);
        d.Text.WordBuffer.Clear();
        ledger_.NoteWordDecodedBefore(std::string(Word.begin(), Word.end()));
    }
}

void SoakRun::FillPaneNearlyFull() {
    constexpr std::u16string_view Line = u"-.-.|--.-|CQ\r\n";
    std::u16string text;
    while (text.size() + 20 * Line.size() < PaneTextLimit) text += Line;
    AppendToLogView(program_->LogView, text);
}

// The program's loop, but for the run's own thread message.
void SoakRun::RunMessageLoop(HACCEL accelerators) {
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (TranslateAcceleratorW(window_, accelerators, &message)) continue;
        Dispatch(message);
    }
}

// False for the quit message, which is left for the outer loop.
bool SoakRun::Dispatch(MSG& message) {
    if (message.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(message.wParam));
        return false;
    }
    if (message.hwnd == nullptr && message.message == UserPresses) {
        // As an accelerator does: the command is sent, not queued.
        SendMessageW(window_, WM_COMMAND, IDM_START_STOP, 0);
        if (message.wParam > 1) Press(static_cast<int>(message.wParam) - 1);
        return true;
    }
    if (message.hwnd == nullptr && message.message == WM_TIMER && message.wParam == userTimer_) {
        UserLooks();
        return true;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
    return true;
}

// After every processed block, and at every start: the next block, and now
// and then a reading, a Start/Stop cycle or the end of the run.
void SoakRun::OnTimerArmed() {
    if (closing_) return;
    const int delivered = device_.BlocksDelivered;

    if (delivered == 0) QueryPerformanceCounter(&started_);
    if (delivered == firstReadingAt_ && !firstReading_) firstReading_ = ReadProcessResources();
    if (delivered >= targetBlocks_) {
        QueryPerformanceCounter(&finished_);
        lastReading_ = ReadProcessResources();
        closing_ = true;
        PostMessageW(window_, WM_CLOSE, 0, 0);
        return;
    }
    const int period = options_.Cycles > 0 ? std::max(1, targetBlocks_ / options_.Cycles) : 0;
    if (period > 0 && delivered > 0 && delivered % period == 0 && delivered != lastCycleAt_ &&
        cycles_ < options_.Cycles) {
        lastCycleAt_ = delivered;
        ++cycles_;
        if (options_.DoublePresses && cycles_ % 2 == 0) {
            ++doublePresses_;
            PostMessageW(window_, WM_COMMAND, IDM_START_STOP, 0);
            PostMessageW(window_, WM_COMMAND, IDM_START_STOP, 0);
        } else {
            Press(2);
        }
        return;
    }
    device_.DeliverBlock();
}

void SoakRun::Press(int times) {
    PostThreadMessageW(GetCurrentThreadId(), UserPresses, static_cast<WPARAM>(times), 0);
}

// Capture left stopped (a box saw a stop and no start, or a start cancelled)
// for a whole look is started again.
void SoakRun::UserLooks() {
    const Decoder& d = program_->Decoding;
    const bool stopped =
        !closing_ && !d.State.Capturing && !d.Guard.StartDeferred && !d.Guard.PassInProgress;
    if (stopped && seenStopped_) {
        ++restarts_;
        Press(1);
    }
    seenStopped_ = stopped && !seenStopped_;
}

// A modal box's loop: blocks keep arriving and the timer keeps ticking, and
// in a cycling run Start/Stop is chosen meanwhile.
void SoakRun::RunBoxLoop(int blocks) {
    for (int i = 0; i < blocks; ++i) {
        device_.DeliverBlock();
        if (options_.Cycles > 0 && i == blocks - 1) {
            ++pressesInBoxes_;
            Press(1 + pressesInBoxes_ % 3);
        }
        const DWORD until = GetTickCount() + BoxPumpMs;
        for (DWORD now = GetTickCount(); now < until; now = GetTickCount()) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, until - now, QS_ALLINPUT);
            MSG message{};
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                if (!Dispatch(message)) return;
            }
        }
    }
}

int SoakRun::AnswerBox(const wchar_t* text, const wchar_t* caption) {
    const std::wstring_view c = caption;
    if (c == L"Info") {
        ++paneFullNotices_;
        RunBoxLoop(1);
        return IDOK;
    }
    if (c == L"Buffer") {
        ++bufferFullPrompts_;
        RunBoxLoop(2);
        return IDYES;
    }
    (c == L"Error" ? shellErrors_ : unexpectedBoxes_).emplace_back(text);
    return IDOK;
}

BOOL SoakRun::AnswerSaveDialog(OPENFILENAMEW* dialog) {
    ++saves_;
    RunBoxLoop(1);
    const std::wstring file = ledger_.NextLogFile();
    if (file.size() >= dialog->nMaxFile) return FALSE;
    file.copy(dialog->lpstrFile, file.size());
    dialog->lpstrFile[file.size()] = L'\0';
    return TRUE;
}

bool SoakRun::Check(bool ok, const std::string& what) {
    std::printf("soak: %s: %s\n", ok ? "ok" : "FAILED", what.c_str());
    if (!ok) ++failures_;
    return ok;
}

std::string Narrow(const std::wstring& text) {
    return {text.begin(), text.end()};
}

std::string Describe(const ProcessResources& r) {
    char text[128];
    std::snprintf(text, sizeof text, "%lu handles, %lu GDI objects, %zu KiB private",
                  static_cast<unsigned long>(r.Handles), static_cast<unsigned long>(r.GdiObjects),
                  static_cast<size_t>(r.PrivateBytes / 1024));
    return text;
}

// How many decoded words match the words keyed, in order: the longest common
// subsequence, looked for near the diagonal (the two lists run in step but
// for the words lost in the blocks skipped while a box was open).
int WordsFoundInOrder(const std::vector<std::string>& decoded,
                      const std::vector<std::string>& sent) {
    constexpr int Band = 2000;
    const int n = static_cast<int>(decoded.size());
    const int m = static_cast<int>(sent.size());
    // row[j - i + Band]: the longest match of decoded[0, i) and sent[0, j).
    std::vector<int> previous(2 * Band + 1, 0), row(2 * Band + 1, 0);
    int best = 0;
    for (int i = 1; i <= n; ++i) {
        for (int k = 0; k <= 2 * Band; ++k) {
            const int j = i + k - Band;
            if (j < 1 || j > m) {
                row[k] = 0;
                continue;
            }
            const int up =
                k + 1 <= 2 * Band ? previous[k + 1] : 0;  // decoded[0, i - 1), sent[0, j)
            const int left = k > 0 ? row[k - 1] : 0;      // decoded[0, i), sent[0, j - 1)
            const int diagonal = previous[k] + (decoded[i - 1] == sent[j - 1] ? 1 : 0);
            row[k] = std::max({up, left, diagonal});
            best = std::max(best, row[k]);
        }
        std::swap(previous, row);
    }
    return best;
}

void SoakRun::Report() {
    const int delivered = device_.BlocksDelivered;

    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    const double seconds =
        static_cast<double>(finished_.QuadPart - started_.QuadPart) / frequency.QuadPart;
    const std::vector<std::string>& paneWords = ledger_.PaneWords();
    std::printf(
        "soak: %d blocks (%.2f hours of audio) in %.1f s: %.1f blocks per second\n"
        "soak: %zu words decoded, %d of them in order among the %zu keyed; %d pane appends\n"
        "soak: %d pane-full notices, %d buffer-full prompts, %d logs saved\n"
        "soak: %d Start/Stop cycles (%d double presses, presses inside %d boxes, %d restarts); "
        "%d device opens, %d closes\n"
        "soak: checked heap: %d blocks taken, at most %d live at once\n",
        delivered, delivered * BlockSeconds / 3600.0, seconds, delivered / seconds,
        paneWords.size() - ledger_.WordsBefore(),
        WordsFoundInOrder({paneWords.begin() + static_cast<std::ptrdiff_t>(ledger_.WordsBefore()),
                           paneWords.end()},
                          signal_.SentWords()),
        signal_.SentWords().size(), ledger_.PaneAppends(), paneFullNotices_, bufferFullPrompts_,
        saves_, cycles_, doublePresses_, pressesInBoxes_, restarts_, device_.Opens, device_.Closes,
        heap_.Allocations(), heap_.MostLiveBlocks());

    Check(closing_ && delivered >= targetBlocks_,
          "the program ran through all " + std::to_string(targetBlocks_) + " blocks");
    std::string boxes;
    for (const std::wstring& t : device_.ErrorBoxes) boxes += " \"" + Narrow(t) + "\"";
    for (const std::wstring& t : shellErrors_) boxes += " \"" + Narrow(t) + "\"";
    for (const std::wstring& t : unexpectedBoxes_) boxes += " \"" + Narrow(t) + "\"";
    Check(boxes.empty(), "no error box" + (boxes.empty() ? "" : ": shown" + boxes));
    std::string misuse;
    for (const std::string& m : device_.Misuse) misuse += "; " + m;
    Check(misuse.empty(), "the device was used as the platform allows" + misuse);

    std::vector<std::string> loggedWords;
    std::string problem;
    if (Check(ledger_.ReadLogs(program_->Decoding.Text.LogBuffer.View(), loggedWords, problem),
              problem.empty() ? "every saved log and the LogBuffer are laid out as words"
                              : problem)) {
        std::size_t same = 0;
        while (same < std::min(loggedWords.size(), paneWords.size()) &&
               loggedWords[same] == paneWords[same]) {
            ++same;
        }
        Check(loggedWords == paneWords,
              "every word decoded (" + std::to_string(paneWords.size()) +
                  ") is in a saved log or the LogBuffer, in order, once (" +
                  std::to_string(loggedWords.size()) + " logged, the first " +
                  std::to_string(same) + " alike)");
    }
    if (delivered >= 100) {
        Check(paneFullNotices_ > 0 && bufferFullPrompts_ > 0 && saves_ == bufferFullPrompts_,
              "the pane-full notice and the buffer-full prompt with its save both ran");
    }
    if (firstReading_ && lastReading_) {
        const ProcessResources& a = *firstReading_;
        const ProcessResources& b = *lastReading_;
        const double firstHours = firstReadingAt_ * BlockSeconds / 3600.0;
        std::printf("soak: after hour %.1f: %s\nsoak: after hour %.1f: %s\n", firstHours,
                    Describe(a).c_str(), delivered * BlockSeconds / 3600.0, Describe(b).c_str());
        Check(a.Handles == b.Handles, "the handle count is what it was at the first reading");
        Check(a.GdiObjects == b.GdiObjects,
              "the GDI object count is what it was at the first reading");
        Check(b.PrivateBytes <= a.PrivateBytes + PrivateBytesSlack,
              "private memory has not grown since the first reading");
    }
    Check(heap_.MostLiveBlocks() <= CaptureBlocks,
          "capture never held more than one ring and the two working buffers");
    Check(heap_.LiveBlocks() == 0,
          "every block capture took was freed (" + std::to_string(heap_.LiveBlocks()) + " left)");
    if (options_.Cycles > 0) {
        Check(cycles_ == options_.Cycles,
              "capture was stopped and started " + std::to_string(options_.Cycles) + " times");
    }
}

}  // namespace

}  // namespace keylark::soak

int main(int argc, char** argv) {
    keylark::soak::Options options;
    if (!keylark::soak::ParseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: keylark_soak.exe [--hours H] [--cycles N] [--double-presses] "
                     "[--seed S]\n");
        return 2;
    }
    setvbuf(stdout, nullptr, _IONBF, 0);
    return keylark::soak::SoakRun(options).Execute();
}
