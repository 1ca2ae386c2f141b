// Capture from a real wave-input device: Wine records from the private
// PulseAudio server of the test services while the test plays a keyed
// recording into its sink. The blocks must be the recording itself, sample for
// sample and in order, and must decode to its text through the timer's cycle.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "capture/capture_control.h"
#include "core/decoder.h"
#include "core/decoder_outlet.h"
#include "signal/morse_signal.h"

namespace keylark {
namespace {

// Three blocks: the text fills the first two, the third is noise alone, in
// which the gate stays shut and the last word is flushed.
constexpr int kBlocks = 3;
constexpr char kText[] = "CQ DE KEYLARK";
constexpr UINT_PTR kGiveUpTimerId = 7;
constexpr UINT kGiveUpMs = 60000;
constexpr std::ptrdiff_t kMatchWindow = 64;

SignalOptions RecordingOptions() {
    SignalOptions o;
    o.WordsPerMinute = 19.2;  // a dot of 500 samples, the decoder's start-up DotLength
    o.ToneHz = 600.0;
    o.SnrDb = 40.0;  // the noise makes every stretch of the recording unlike any other
    o.Seed = 73;
    o.LeadSeconds = 0.5;
    o.TrailSeconds = 8.0;  // on past the end of the third block
    return o;
}

void WriteWave(const std::filesystem::path& path, const std::vector<std::int16_t>& samples) {
    auto put32 = [](std::ofstream& out, std::uint32_t v) {
        out.write(reinterpret_cast<char*>(&v), 4);
    };
    auto put16 = [](std::ofstream& out, std::uint16_t v) {
        out.write(reinterpret_cast<char*>(&v), 2);
    };
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * sizeof(std::int16_t));
    std::ofstream out(path, std::ios::binary);
    out.write("RIFF", 4);
    put32(out, 36 + dataBytes);
    out.write("WAVEfmt ", 8);
    put32(out, 16);
    put16(out, WAVE_FORMAT_PCM);
    put16(out, 1);
    put32(out, 8000);
    put32(out, 16000);
    put16(out, 2);
    put16(out, 16);
    out.write("data", 4);
    put32(out, dataBytes);
    out.write(reinterpret_cast<const char*>(samples.data()), dataBytes);
    ASSERT_TRUE(out.good());
}

// The Unix name of a file in the prefix, for the Linux programs the test starts.
std::string UnixPath(const std::filesystem::path& path) {
    using Convert = char*(CDECL*)(LPCWSTR);
    const auto convert = reinterpret_cast<Convert>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (convert == nullptr) return {};
    char* unix = convert(path.c_str());
    std::string result = unix != nullptr ? unix : "";
    HeapFree(GetProcessHeap(), 0, unix);
    return result;
}

// Under Wine a Linux program starts like any other; its handle cannot be
// waited on, so it leaves its exit status in a file.
bool StartPlaying(const std::string& wave, const std::string& status) {
    const std::string command =
        "/bin/sh -c \"/usr/bin/paplay --device=kl '" + wave + "'; echo $? > '" + status + "'\"";
    std::wstring wide(command.begin(), command.end());
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, wide.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        return false;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

class TextOutlet : public DecoderOutlet {
  public:
    explicit TextOutlet(CaptureControl& control) : control_(control) {}
    void RearmTimer() override { ArmProcessingTimer(control_); }

  private:
    CaptureControl& control_;
};

// An error box would wait for a click that never comes; here it fails the test.
int WINAPI ErrorBoxFails(HWND, LPCWSTR text, LPCWSTR, UINT) {
    const std::wstring wide(text);
    ADD_FAILURE() << "error box: " << std::string(wide.begin(), wide.end());
    return IDOK;
}

struct Session {
    Session() : outlet(control) {}
    CaptureApi api = RealCaptureApi;
    CaptureControl control;
    std::unique_ptr<Decoder> decoder = std::make_unique<Decoder>();
    TextOutlet outlet;
    std::vector<std::int16_t> recorded;  // every full block, as it arrived
    int headersOutOfTurn = 0;
    bool gaveUp = false;
};

void OnData(Session& s, const WAVEHDR* header) {
    const WaveCapture& wave = s.control.Wave;
    if (s.decoder->State.Capturing &&
        header != wave.HeaderSlots[static_cast<std::size_t>(wave.RingPosition)]) {
        ++s.headersOutOfTurn;
    }
    const std::int32_t before = s.decoder->State.BlockCount;
    OnBufferDone(s.control, *s.decoder, header);
    if (s.decoder->State.BlockCount == before) return;
    const std::int16_t* block = s.decoder->Buffers.AnalysisBuffer;
    s.recorded.insert(s.recorded.end(), block, block + s.decoder->Settings.BlockLength);
}

LRESULT CALLBACK SessionWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* s = reinterpret_cast<Session*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
        case MM_WIM_DATA:
            OnData(*s, reinterpret_cast<const WAVEHDR*>(lParam));
            return 0;
        case WM_TIMER:
            if (wParam == kGiveUpTimerId) {
                s->gaveUp = true;
            } else {
                OnTimer(wParam, *s->decoder, s->outlet);
            }
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

HWND CreateSessionWindow(Session& session) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = SessionWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"KeylarkCaptureTest";
    RegisterClassW(&windowClass);
    HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                  nullptr, windowClass.hInstance, nullptr);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&session));
    return window;
}

void PumpUntil(Session& s, auto done) {
    MSG message;
    while (!done() && !s.gaveUp && GetMessageW(&message, nullptr, 0, 0) > 0) {
        DispatchMessageW(&message);
    }
}

void PumpWhatIsQueued() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

std::vector<std::string> Words(std::u16string_view log) {
    std::istringstream in(std::string(log.begin(), log.end()));
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// The first sample that is not silence.
std::size_t FirstSound(const std::vector<std::int16_t>& samples) {
    return static_cast<std::size_t>(
        std::find_if(samples.begin(), samples.end(), [](std::int16_t s) { return s != 0; }) -
        samples.begin());
}

TEST(CaptureDevice, RecordsWhatIsPlayedBlockByBlockAndDecodesIt) {
    ASSERT_NE(std::getenv("PULSE_SERVER"), nullptr)
        << "run the Windows tests through tests/services/with-services.sh";
    const std::vector<std::int16_t> played = KeyText(kText, RecordingOptions());
    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    const std::filesystem::path wave = dir / "keylark-capture-test.wav";
    const std::filesystem::path status = dir / "keylark-capture-test.status";
    WriteWave(wave, played);
    std::filesystem::remove(status);
    const std::string unixWave = UnixPath(wave), unixStatus = UnixPath(status);
    ASSERT_FALSE(unixWave.empty());

    Session s;
    s.api.MessageBoxW = ErrorBoxFails;
    s.control.Wave.Api = &s.api;
    s.control.MainWindow = CreateSessionWindow(s);
    ASSERT_NE(s.control.MainWindow, nullptr);
    SetTimer(s.control.MainWindow, kGiveUpTimerId, kGiveUpMs, nullptr);

    // Recording first: the sink carries only what is played while someone records.
    StartCapture(s.control, *s.decoder);
    ASSERT_TRUE(s.decoder->State.Capturing);
    ASSERT_EQ(s.control.Wave.RingCount, 10);
    ASSERT_TRUE(StartPlaying(unixWave, unixStatus));
    PumpUntil(s, [&] { return s.decoder->State.BlocksProcessed == kBlocks; });
    StopCapture(s.control, *s.decoder);
    // The device's reset posted a message for every buffer before it returned,
    // and the stop has taken them all: none is left to name a header.
    MSG left;
    EXPECT_FALSE(PeekMessageW(&left, s.control.MainWindow, MM_WIM_DATA, MM_WIM_DATA, PM_NOREMOVE));
    PumpWhatIsQueued();
    // The player runs on to the end of the recording before the next test may use the sink.
    for (int tries = 0; tries < 300 && !std::filesystem::exists(status); ++tries) Sleep(100);
    ReleaseCaptureBuffers(s.control, *s.decoder);
    DestroyWindow(s.control.MainWindow);
    ASSERT_FALSE(s.gaveUp) << "blocks processed: " << s.decoder->State.BlocksProcessed;

    std::ifstream statusFile(status);
    int playerStatus = -1;
    statusFile >> playerStatus;
    EXPECT_EQ(playerStatus, 0) << "paplay failed";
    EXPECT_EQ(s.headersOutOfTurn, 0);

    // The recording starts with silence or a little way into the played sound;
    // a stretch of the noisy recording is found in one place of it only.
    ASSERT_GE(s.recorded.size(), kBlocks * s.decoder->Settings.BlockLength);
    const std::size_t heard = FirstSound(s.recorded);
    ASSERT_LT(heard + kMatchWindow, s.recorded.size());
    const auto window = s.recorded.begin() + static_cast<std::ptrdiff_t>(heard);
    const std::size_t from = static_cast<std::size_t>(
        std::search(played.begin(), played.end(), window, window + kMatchWindow) - played.begin());
    ASSERT_LT(from, static_cast<std::size_t>(RecordingOptions().LeadSeconds * 8000))
        << "the recording does not hold the start of the played sound";
    const std::size_t overlap = std::min(s.recorded.size() - heard, played.size() - from);
    std::size_t differing = 0;
    for (std::size_t i = 0; i < overlap; ++i)
        differing += s.recorded[heard + i] != played[from + i];
    EXPECT_EQ(differing, 0u) << "of " << overlap << " samples";
    std::printf("recorded %zu samples: %zu of silence, then the played sound from its sample %zu\n",
                s.recorded.size(), heard, from);

    const std::vector<std::string> expected{"CQ", "DE", "KEYLARK"};
    EXPECT_EQ(Words(s.decoder->Text.LogBuffer.View()), expected);
}

}  // namespace
}  // namespace keylark
