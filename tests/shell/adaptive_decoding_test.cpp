// "Adaptive Decoding" in the desktop program's window, with the fake capture
// device and the registry under a key of the tests' own: the menu item, its
// check mark and the greyed items, the remembered choice and a broken one,
// live decoding through the ring of pieces, switching during decoding, the
// status line's colours, Save Log and Clear Log.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "capture/capture_control.h"
#include "fake_capture.h"
#include "main_window.h"
#include "program.h"
#include "program_state.h"
#include "resource_ids.h"
#include "shell_fakes.h"
#include "signal/morse_signal.h"
#include "windows_test_support.h"

namespace keylark {
namespace {

using test::Fake;

constexpr DWORD PieceBytes = 2 * AdaptivePieceLength;
constexpr DWORD BlockBytes = 2 * DefaultBlockLength;

std::vector<std::int16_t> Keyed(const char* text, double wpm = 30.0) {
    SignalOptions options;
    options.WordsPerMinute = wpm;
    options.SnrDb = 10.0;
    // The engine prints a character once later marks can no longer change
    // it, up to 1.5 s after its end: the noise after the text lasts longer.
    options.TrailSeconds = 2.0;
    return KeyText(text, options);
}

void Remember(DWORD type, const void* data, DWORD size) {
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, test::TestSettingsKey, L"AdaptiveDecoding", type,
                              data, size),
              ERROR_SUCCESS);
}

class AdaptiveDecodingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        seams = test::FakeSeams();
        Open();
    }

    void TearDown() override { Close(); }

    // The program starts, with whatever the registry holds.
    void Open() {
        test::Device = {};
        program = std::make_unique<ProgramState>();
        program->Instance = GetModuleHandleW(nullptr);
        program->Seams = seams;
        program->Capture.Wave.Api = &test::FakeCaptureApi;
        window = OpenProgram(*program, SW_SHOWNORMAL);
        ASSERT_NE(window, nullptr);
        Pump();  // the posted Start/Stop
    }

    void Close() {
        if (IsWindow(window)) DestroyWindow(window);
        Pump();
        if (program) ReleaseCaptureBuffers(program->Capture, program->Decoding);
    }

    void Reopen() {
        Close();
        Open();
    }

    void Pump() { test::PumpMessages(quitCode); }
    void Command(WORD id) { SendMessageW(window, WM_COMMAND, id, 0); }

    // The device fills its oldest buffers with the samples, one message
    // each, with a tick of the processing timer after each.
    void Play(std::span<const std::int16_t> samples) {
        WaveCapture& wave = program->Capture.Wave;
        const std::size_t perBuffer = wave.BlockBytes / sizeof(std::int16_t);
        for (std::size_t at = 0; at < samples.size(); at += perBuffer) {
            WAVEHDR* header = wave.HeaderSlots[static_cast<std::size_t>(wave.RingPosition)];
            const std::size_t n = std::min(perBuffer, samples.size() - at);
            std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(at), n,
                        reinterpret_cast<std::int16_t*>(header->lpData));
            header->dwBytesRecorded = static_cast<DWORD>(n * sizeof(std::int16_t));
            header->dwFlags |= WHDR_DONE;
            SendMessageW(window, MM_WIM_DATA, 0, reinterpret_cast<LPARAM>(header));
            SendMessageW(window, WM_TIMER, ProcessingTimerId, 0);
        }
    }

    std::wstring PaneText() const {
        std::wstring text(GetWindowTextLengthW(program->LogView) + 1, L'\0');
        text.resize(GetWindowTextW(program->LogView, text.data(), static_cast<int>(text.size())));
        return text;
    }

    // The menu as it shows when "Control" opens.
    HMENU OpenControl() {
        HMENU control = GetSubMenu(GetMenu(window), 0);
        SendMessageW(window, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(control), 0);
        return control;
    }
    UINT StateOf(WORD id) { return GetMenuState(GetMenu(window), id, MF_BYCOMMAND); }

    DWORD RingBufferBytes() const { return program->Capture.Wave.HeaderSlots[0]->dwBufferLength; }

    // The status band's text: black while decoding, red while squelched.
    COLORREF StatusColour() const {
        const RECT band = program->Scope.Layout().StatusBand;
        HDC surface = program->Scope.SurfaceContext();
        int black = 0, red = 0;
        for (int y = band.top; y < band.bottom; ++y) {
            for (int x = band.left; x < band.right; ++x) {
                const COLORREF c = GetPixel(surface, x, y);
                black += c == RGB(0, 0, 0);
                red += c == RGB(255, 0, 0);
            }
        }
        if (black > 0 && red == 0) return RGB(0, 0, 0);
        if (red > 0 && black == 0) return RGB(255, 0, 0);
        return RGB(255, 255, 255);
    }

    ShellSeams seams;
    std::unique_ptr<ProgramState> program;
    HWND window = nullptr;
    int quitCode = -1;
};

TEST_F(AdaptiveDecodingTest, TheItemBelowCalibrateIsOffAtAFirstStartAndRemembered) {
    HMENU control = OpenControl();
    std::array<wchar_t, 64> text{};
    GetMenuStringW(control, 2, text.data(), text.size(), MF_BYPOSITION);
    EXPECT_STREQ(text.data(), L"Adaptive Decoding");
    EXPECT_EQ(GetMenuItemID(control, 1), static_cast<UINT>(IDM_CALIBRATE));
    EXPECT_EQ(GetMenuItemID(control, 2), 40030u);
    EXPECT_EQ(StateOf(IDM_ADAPTIVE_DECODING) & MF_CHECKED, 0u);
    EXPECT_EQ(RingBufferBytes(), BlockBytes);
    EXPECT_EQ(Fake.RootAsked, HKEY_CURRENT_USER);
    EXPECT_EQ(Fake.KeyAsked, L"Software\\Keylark");
    EXPECT_EQ(Fake.ValueAsked, L"AdaptiveDecoding");

    Command(IDM_ADAPTIVE_DECODING);
    Pump();  // capture starts again with the ring of pieces
    OpenControl();
    EXPECT_EQ(StateOf(IDM_ADAPTIVE_DECODING) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
    for (WORD greyed : {IDM_NO_FILTER, IDM_FILTER_250, IDM_FILTER_500, IDM_FILTER_1000,
                        IDM_INCREASE_SENSITIVITY, IDM_DECREASE_SENSITIVITY}) {
        EXPECT_EQ(StateOf(greyed) & MF_GRAYED, static_cast<UINT>(MF_GRAYED)) << greyed;
    }
    EXPECT_TRUE(program->Decoding.State.Capturing);
    EXPECT_EQ(test::Device.Opens, 2);
    EXPECT_EQ(RingBufferBytes(), PieceBytes);
    DWORD type = 0, value = 0, size = sizeof value;
    ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, test::TestSettingsKey, L"AdaptiveDecoding",
                           RRF_RT_ANY, &type, &value, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(value, 1u);

    Reopen();
    EXPECT_TRUE(program->Adaptive.On);
    EXPECT_EQ(RingBufferBytes(), PieceBytes);
    Command(IDM_ADAPTIVE_DECODING);
    Pump();
    OpenControl();
    EXPECT_EQ(StateOf(IDM_ADAPTIVE_DECODING) & MF_CHECKED, 0u);
    EXPECT_EQ(StateOf(IDM_FILTER_500) & MF_GRAYED, 0u);
    EXPECT_EQ(RingBufferBytes(), BlockBytes);
    Reopen();
    EXPECT_FALSE(program->Adaptive.On);
}

// Only a REG_DWORD of 1 is on; and a choice that cannot be written is still
// made, with nothing else changed and nothing shown.
TEST_F(AdaptiveDecodingTest, ABrokenValueMeansOffAndAFailedWriteChangesNothingElse) {
    struct Row {
        const char* what;
        DWORD type;
        std::vector<BYTE> data;
    };
    const Row rows[] = {
        {"text", REG_SZ, {'1', 0, 0, 0}},
        {"two bytes", REG_DWORD, {1, 0}},
        {"eight bytes", REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}},
        {"binary", REG_BINARY, {1, 0, 0, 0}},
        {"two", REG_DWORD, {2, 0, 0, 0}},
        {"on", REG_DWORD, {1, 0, 0, 0}},
    };
    for (const Row& row : rows) {
        Remember(row.type, row.data.data(), static_cast<DWORD>(row.data.size()));
        Reopen();
        EXPECT_EQ(program->Adaptive.On, std::string_view(row.what) == "on") << row.what;
    }

    Fake.RegistryWriteFails = true;
    Command(IDM_ADAPTIVE_DECODING);
    Pump();
    EXPECT_FALSE(program->Adaptive.On);
    EXPECT_EQ(RingBufferBytes(), BlockBytes);
    EXPECT_TRUE(program->Decoding.State.Capturing);
    EXPECT_TRUE(Fake.Boxes.empty());
    Reopen();
    EXPECT_TRUE(program->Adaptive.On) << "the old choice is still remembered";
}

// Words decoded by either decoder all reach the log, in order, however often
// the choice changes while the sound comes in; the block decoder takes over
// from its next block, calibrating afresh.
TEST_F(AdaptiveDecodingTest, SwitchingDuringDecodingLosesNoWord) {
    Command(IDM_ADAPTIVE_DECODING);
    Pump();
    const std::vector<std::int16_t> first = Keyed("CQ DE W1XYZ");
    Play(std::span(first).first(first.size() - 8000));  // the last second still to come
    EXPECT_EQ(StatusColour(), RGB(0, 0, 0));
    EXPECT_EQ(PaneText().substr(0, 38), L"Calibrating ... Please wait\r\nCQ DE W1X");

    program->Decoding.State.DotLength = 321;
    Command(IDM_ADAPTIVE_DECODING);  // off, in the middle of the last word
    Pump();
    EXPECT_EQ(RingBufferBytes(), BlockBytes);
    EXPECT_EQ(PaneText(), L"Calibrating ... Please wait\r\nCQ DE W1XYZ \r\n");
    EXPECT_EQ(program->Decoding.State.DotLength, 800);
    Play(Keyed("TEST TEST TEST TEST", 15.0));
    EXPECT_GE(program->Decoding.State.BlocksProcessed, 1);
    EXPECT_NE(PaneText().find(L"|"), std::wstring::npos);

    Command(IDM_ADAPTIVE_DECODING);  // on again: the block decoder's last word completed
    Pump();
    const std::wstring pane = PaneText();
    EXPECT_EQ(pane.substr(pane.size() - 2), L"\r\n");
    const std::u16string log(program->Decoding.Text.LogBuffer.View());
    EXPECT_EQ(log.substr(0, 18), u"CQ \r\nDE \r\nW1XYZ \r\n");
    const std::vector<std::int16_t> silence(4 * 8000, 0);
    Play(silence);
    EXPECT_EQ(StatusColour(), RGB(255, 0, 0));
    Play(Keyed("K"));
    EXPECT_EQ(PaneText().substr(pane.size()), L"K ");
    const std::u16string after(program->Decoding.Text.LogBuffer.View());
    EXPECT_EQ(after.substr(after.size() - 4), u"K \r\n");
}

TEST_F(AdaptiveDecodingTest, SaveLogAndClearLogWorkAsWithTheBlockDecoder) {
    Command(IDM_ADAPTIVE_DECODING);
    Pump();
    Play(Keyed("CQ DE W1XYZ"));
    const std::wstring file = L"adaptive_decoding_test.log";
    Fake.FileNameChosen = file;
    Command(IDM_SAVE_LOG);
    std::ifstream saved(std::filesystem::path(file), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(saved)), {});
    saved.close();
    DeleteFileW(file.c_str());
    EXPECT_EQ(bytes, "Tuesday, 22 December 2026 13:45:00\nCQ \r\nDE \r\nW1XYZ \r\n");

    Command(IDM_CLEAR_LOG);
    EXPECT_EQ(PaneText(), L"");
    EXPECT_TRUE(program->Decoding.Text.LogBuffer.Empty());
    Play(Keyed("TEST"));
    EXPECT_EQ(PaneText(), L"TEST ");
    EXPECT_EQ(program->Decoding.Text.LogBuffer.View(), u"TEST \r\n");
}

}  // namespace
}  // namespace keylark
