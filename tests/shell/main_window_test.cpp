// The main window driven through its own messages, with a fake capture device
// and the shell's seams: start-up, every command, the filter marks, the
// sensitivity steps, the text pane and the buffer-full question.
#include "main_window.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

#include "core/status_line.h"
#include "core/text_output.h"
#include "fake_capture.h"
#include "log_view.h"
#include "program.h"
#include "program_state.h"
#include "resource_ids.h"
#include "shell_fakes.h"
#include "shell_variant.h"
#include "windows_test_support.h"

namespace keylark {
namespace {

using test::Fake;

class MainWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::Device = {};
        program = std::make_unique<ProgramState>();
        program->Instance = GetModuleHandleW(nullptr);
        program->Seams = test::FakeSeams();
        program->Capture.Wave.Api = &test::FakeCaptureApi;
        window = OpenProgram(*program, SW_SHOWNORMAL);
        ASSERT_NE(window, nullptr);
        Pump();  // the posted Start/Stop
    }

    void TearDown() override {
        if (IsWindow(window)) DestroyWindow(window);
        Pump();
        ReleaseCaptureBuffers(program->Capture, program->Decoding);
    }

    // Handles what is queued, as the message loop would; notes the quit message.
    void Pump() { test::PumpMessages(quitCode); }

    LRESULT Command(WORD id) { return SendMessageW(window, WM_COMMAND, id, 0); }

    std::wstring PaneText() const {
        std::wstring text(GetWindowTextLengthW(program->LogView) + 1, L'\0');
        text.resize(GetWindowTextW(program->LogView, text.data(), static_cast<int>(text.size())));
        return text;
    }

    UINT FilterState(WORD id) const {
        return GetMenuState(GetMenu(window), id, MF_BYCOMMAND) & MF_CHECKED;
    }

    DecoderState& State() { return program->Decoding.State; }

    std::unique_ptr<ProgramState> program;
    HWND window = nullptr;
    int quitCode = -1;
};

TEST_F(MainWindowTest, StartsCapturingByItselfUnderItsOwnNames) {
    EXPECT_TRUE(State().Capturing);
    EXPECT_EQ(test::Device.Opens, 1);
    EXPECT_EQ(PaneText(), L"Calibrating ... Please wait\r\n");
    EXPECT_EQ(FindWindowW(L"KEYLARK", L"Keylark"), window);

    RECT outer{};
    GetWindowRect(window, &outer);
    EXPECT_EQ(outer.right - outer.left, 250);
    EXPECT_EQ(outer.bottom - outer.top, 320);
    EXPECT_EQ(GetWindowLongW(window, GWL_STYLE) & (WS_THICKFRAME | WS_MAXIMIZEBOX), 0);

    // The pane covers the upper half of the client area, as wide as it is.
    RECT client{}, pane{};
    GetClientRect(window, &client);
    GetWindowRect(program->LogView, &pane);
    EXPECT_EQ(pane.right - pane.left, client.right + 1);
    EXPECT_EQ(pane.bottom - pane.top, (client.bottom + 1) / 2);
    EXPECT_EQ(GetWindowLongW(program->LogView, GWL_EXSTYLE) & ~WS_EX_NOPARENTNOTIFY, 0);
}

TEST_F(MainWindowTest, StartStopTogglesCaptureAndKeepsThePane) {
    AppendToLogView(program->LogView, u"CQ ");
    Command(IDM_START_STOP);
    EXPECT_FALSE(State().Capturing);
    EXPECT_FALSE(test::Device.Open);
    Command(IDM_START_STOP);
    EXPECT_TRUE(State().Capturing);
    EXPECT_EQ(test::Device.Opens, 2);
    EXPECT_EQ(PaneText(), L"Calibrating ... Please wait\r\nCQ ");
}

TEST_F(MainWindowTest, CalibrateRestartsTheDotLength) {
    State().DotLength = 1234;
    State().WordGapAverage = 9000;
    State().CalibrationCount = 4;
    State().DotHistoryCount = 3;
    State().WordGapCount = 2;
    Command(IDM_CALIBRATE);
    EXPECT_EQ(State().DotLength, 800);
    EXPECT_EQ(State().WordGapAverage, 5600);
    EXPECT_EQ(State().CalibrationCount + State().DotHistoryCount + State().WordGapCount, 0);
    EXPECT_TRUE(State().Capturing);  // calibration does not touch capture
}

TEST_F(MainWindowTest, EachFilterRecalibratesAndMovesTheMark) {
    struct Row {
        WORD Id;
        std::int32_t Mode;
    };
    constexpr std::array<Row, 5> rows{{
        {IDM_FILTER_250, 250},
        {IDM_FILTER_500, 500},
        {IDM_FILTER_1000, 1000},
        {IDM_FILTER_1000, 1000},  // the filter already chosen recalibrates too
        {IDM_NO_FILTER, 0},
    }};
    constexpr std::array<WORD, 4> items{IDM_NO_FILTER, IDM_FILTER_250, IDM_FILTER_500,
                                        IDM_FILTER_1000};
    HMENU control = GetSubMenu(GetMenu(window), 0);
    for (const Row& row : rows) {
        State().DotLength = 333;
        Command(row.Id);
        EXPECT_EQ(program->Decoding.Settings.FilterMode, row.Mode);
        EXPECT_EQ(State().DotLength, 800);
        EXPECT_EQ(State().WordGapAverage, 5600);
        // Opening "Control", not "Filters", refreshes the marks as well.
        SendMessageW(window, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(control), 0);
        for (WORD item : items) {
            EXPECT_EQ(FilterState(item), item == row.Id ? MF_CHECKED : 0u)
                << "item " << item << " after command " << row.Id;
        }
    }
    // A mode with no item marks none.
    program->Decoding.Settings.FilterMode = 750;
    SendMessageW(window, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(GetSubMenu(GetMenu(window), 1)),
                 0);
    for (WORD item : items) EXPECT_EQ(FilterState(item), 0u) << "item " << item;
}

// The fraction steps by 0.1 in double precision and is kept in single, so it
// drifts from the tenths: T is the status line's Sensitivity x 10, truncated.
TEST_F(MainWindowTest, SensitivityStepsAndStopsAtItsEnds) {
    float& sensitivity = program->Decoding.Settings.Sensitivity;
    auto tenths = [&] { return ReadStatusLine(program->Decoding).SensitivityTenths; };
    ASSERT_EQ(tenths(), 5);

    constexpr std::array<int, 6> increased{4, 3, 2, 1, 0, 0};
    for (int expected : increased) {
        const float before = sensitivity;
        Command(IDM_INCREASE_SENSITIVITY);
        EXPECT_EQ(tenths(), expected);
        if (expected == 1) {
            EXPECT_NEAR(sensitivity, 0.1000000164, 1e-10);  // not below 0.1 yet
        }
        if (before < 0.1f) {
            EXPECT_EQ(sensitivity, before);  // the sixth changes nothing
        }
    }
    EXPECT_NEAR(sensitivity, 0.000000016, 1e-9);

    sensitivity = 0.5f;
    constexpr std::array<int, 5> decreased{6, 7, 8, 9, 9};
    for (int expected : decreased) {
        Command(IDM_DECREASE_SENSITIVITY);
        EXPECT_EQ(tenths(), expected);
    }
    EXPECT_NEAR(sensitivity, 0.9000001, 1e-7);  // above 0.9: the fifth changed nothing
    EXPECT_GT(sensitivity, 0.9);
}

TEST_F(MainWindowTest, AnUnknownCommandDoesNothing) {
    const DecoderSettings settings = program->Decoding.Settings;
    const DecoderState state = State();
    EXPECT_EQ(Command(40006), 0);
    Pump();
    EXPECT_TRUE(IsWindow(window));
    EXPECT_EQ(program->Decoding.Settings.FilterMode, settings.FilterMode);
    EXPECT_EQ(program->Decoding.Settings.Sensitivity, settings.Sensitivity);
    EXPECT_EQ(State().DotLength, state.DotLength);
    EXPECT_EQ(State().Capturing, state.Capturing);
    EXPECT_EQ(PaneText(), L"Calibrating ... Please wait\r\n");
    EXPECT_TRUE(Fake.Boxes.empty());
}

TEST_F(MainWindowTest, ClearLogEmptiesThePaneAndTheLogAlone) {
    program->Decoding.Text.LogBuffer.Append(u"CQ \r\n");
    program->Decoding.Text.WordCount = 1;
    program->Decoding.Text.TickerLine.Append(u"CQ ");
    Command(IDM_CLEAR_LOG);
    EXPECT_EQ(PaneText(), L"");
    EXPECT_TRUE(program->Decoding.Text.LogBuffer.Empty());
    EXPECT_EQ(program->Decoding.Text.WordCount, 0);
    EXPECT_EQ(program->Decoding.Text.TickerLine.View(), u"CQ ");
    EXPECT_TRUE(State().Capturing);
}

TEST_F(MainWindowTest, ExitAndOkCloseTheWindowWithCodeZero) {
    for (WORD id : {WORD{IDM_EXIT}, WORD{IDOK}}) {
        Command(id);
        EXPECT_FALSE(IsWindow(window)) << "command " << id;  // gone before the command returns
        EXPECT_FALSE(test::Device.Open);
        Pump();
        EXPECT_EQ(quitCode, 0);
        TearDown();
        SetUp();
        quitCode = -1;
    }
}

// Alt+F4 is Exit, also when the text pane has the focus.
TEST_F(MainWindowTest, AltF4ClosesTheWindow) {
    HACCEL accelerators = LoadAcceleratorsW(program->Instance, MAKEINTRESOURCEW(IDA_KEYLARK));
    ASSERT_NE(accelerators, nullptr);
    SetFocus(program->LogView);
    std::array<BYTE, 256> keys{};
    GetKeyboardState(keys.data());
    keys[VK_MENU] = 0x80;
    SetKeyboardState(keys.data());
    MSG press{};
    press.hwnd = program->LogView;
    press.message = WM_SYSKEYDOWN;
    press.wParam = VK_F4;
    press.lParam = 0x20000001;  // Alt held
    const BOOL taken = TranslateAcceleratorW(window, accelerators, &press);
    keys[VK_MENU] = 0;
    SetKeyboardState(keys.data());
    EXPECT_TRUE(taken);
    EXPECT_FALSE(IsWindow(window));
    DestroyAcceleratorTable(accelerators);
}

TEST_F(MainWindowTest, TextGoesAtTheVeryEndWhateverIsSelected) {
    SendMessageW(program->LogView, EM_SETSEL, 0, 5);
    AppendToLogView(program->LogView, u"-.-.|--.-|CQ\r\n");
    EXPECT_EQ(PaneText(), L"Calibrating ... Please wait\r\n-.-.|--.-|CQ\r\n");
    EXPECT_FALSE(SendMessageW(program->LogView, EM_CANUNDO, 0, 0));
}

TEST_F(MainWindowTest, AFullPaneIsClearedAfterANotice) {
    program->Decoding.Text.LogBuffer.Append(u"CQ \r\n");
    const int limit = static_cast<int>(SendMessageW(program->LogView, EM_GETLIMITTEXT, 0, 0));
    EXPECT_EQ(limit, 30000);  // the control's own default under Wine: no limit is set
    const std::wstring nearlyFull(limit - 60, L'-');
    SetWindowTextW(program->LogView, nearlyFull.c_str());
    AppendToLogView(program->LogView, std::u16string(50, u'.'));
    EXPECT_TRUE(Fake.Boxes.empty());
    AppendToLogView(program->LogView, std::u16string(50, u'.'));

    ASSERT_EQ(Fake.Boxes.size(), 1u);
    EXPECT_EQ(Fake.Boxes[0].Owner, window);
    EXPECT_EQ(Fake.Boxes[0].Text, L"Edit buffer exhausted. Will be cleared.");
    EXPECT_EQ(Fake.Boxes[0].Caption, L"Info");
    EXPECT_EQ(Fake.Boxes[0].Type, static_cast<UINT>(MB_OK));
    EXPECT_EQ(PaneText(), L"");
    EXPECT_EQ(program->Decoding.Text.LogBuffer.View(), u"CQ \r\n");
    // The pane takes text again.
    AppendToLogView(program->LogView, u"K|");
    EXPECT_EQ(PaneText(), L"K|");
}

TEST_F(MainWindowTest, SaveLogAsksForANameOwnedByTheWindowInDocuments) {
    Command(IDM_SAVE_LOG);
    ASSERT_EQ(Fake.DialogRuns, 1);
    EXPECT_EQ(Fake.DialogSeen.hwndOwner, window);
    EXPECT_EQ(Fake.InitialFolderSeen, DesktopShell.SaveDialogFolder());
    EXPECT_FALSE(Fake.InitialFolderSeen.empty());
}

// A full buffer from the device becomes the newest block, and the next tick
// of the processing timer processes it.
TEST_F(MainWindowTest, ABlockFromTheDeviceIsProcessedOnTheNextTick) {
    WAVEHDR* header = program->Capture.Wave.HeaderSlots[0];
    ASSERT_NE(header, nullptr);
    header->dwBytesRecorded = program->Decoding.Buffers.AnalysisBufferBytes;
    header->dwFlags |= WHDR_DONE;
    SendMessageW(window, MM_WIM_DATA, 0, reinterpret_cast<LPARAM>(header));
    EXPECT_EQ(State().BlockCount, 1);
    EXPECT_EQ(State().BlocksProcessed, 0);
    SendMessageW(window, WM_TIMER, 101, 0);
    EXPECT_EQ(State().BlocksProcessed, 1);
}

// Stop and Start chosen while the buffer-full question is open inside a
// block's pass: the stop acts at once, the start waits for the pass to end
// and then comes through the queue, after anything the stop's reset posted.
TEST_F(MainWindowTest, AStartDuringTheQuestionWaitsForThePassThenComesThroughTheQueue) {
    TextState& text = program->Decoding.Text;
    text.LogBuffer.Append(std::u16string(LogLimit, u'E'));
    text.ElementPattern.Append(u".");  // completed by the silent block's flush
    Fake.BoxAnswer = IDNO;
    const std::int16_t* passBuffer = program->Decoding.Buffers.AnalysisBuffer;
    Fake.WhileBoxOpen = [&] {
        Command(IDM_START_STOP);
        EXPECT_FALSE(State().Capturing);
        Command(IDM_START_STOP);
        EXPECT_EQ(program->Decoding.Buffers.AnalysisBuffer, passBuffer);
    };
    WAVEHDR* header = program->Capture.Wave.HeaderSlots[0];
    header->dwBytesRecorded = program->Decoding.Buffers.AnalysisBufferBytes;
    header->dwFlags |= WHDR_DONE;
    SendMessageW(window, MM_WIM_DATA, 0, reinterpret_cast<LPARAM>(header));
    SendMessageW(window, WM_TIMER, 101, 0);
    Fake.WhileBoxOpen = nullptr;

    ASSERT_EQ(Fake.Boxes.size(), 1u);
    EXPECT_FALSE(State().Capturing);
    EXPECT_EQ(test::Device.Opens, 1);
    Pump();
    EXPECT_TRUE(State().Capturing);
    EXPECT_EQ(test::Device.Opens, 2);
}

class BufferFullTest : public MainWindowTest, public ::testing::WithParamInterface<int> {};

// A word that takes the log over 65500 characters asks whether to save it;
// Yes saves, No does not, and both empty the log.
TEST_P(BufferFullTest, AsksToSaveThenEmptiesTheLog) {
    Fake.BoxAnswer = GetParam();
    TextState& text = program->Decoding.Text;
    text.LogBuffer.Append(std::u16string(LogLimit - 5, u'E'));
    text.WordCount = 7;
    text.WordBuffer.Append(u"TEST");
    CompleteWord(program->Decoding, program->Outlet);  // "TEST \r\n": 65502 characters

    ASSERT_EQ(Fake.Boxes.size(), 1u);
    EXPECT_EQ(Fake.Boxes[0].Owner, nullptr);
    EXPECT_EQ(Fake.Boxes[0].Text, L"Buffer is FULL, Save to File?");
    EXPECT_EQ(Fake.Boxes[0].Caption, L"Buffer");
    EXPECT_EQ(Fake.Boxes[0].Type, static_cast<UINT>(MB_YESNO));
    EXPECT_EQ(Fake.DialogRuns, GetParam() == IDYES ? 1 : 0);
    if (Fake.DialogRuns == 1) {
        EXPECT_EQ(Fake.DialogSeen.hwndOwner, window);  // the save dialog's owner
    }
    EXPECT_TRUE(text.LogBuffer.Empty());
    EXPECT_EQ(text.WordCount, 0);
}

INSTANTIATE_TEST_SUITE_P(Answers, BufferFullTest, ::testing::Values(IDYES, IDNO));

// Capture's word that the input device went and came back: each on a line of
// its own, after what the decoder left on the last one, and never in the log.
TEST_F(MainWindowTest, TheInputsLossAndReturnAreSaidOnLinesOfTheirOwnAndNotLogged) {
    AppendToLogView(program->LogView, u".-|-...|");  // a word not yet ended
    const std::u16string logged(program->Decoding.Text.LogBuffer.View());
    program->Adaptive.PaneLineLength = 5;

    program->Capture.Notice(InputChange::Lost);
    EXPECT_EQ(PaneText(), L"Calibrating ... Please wait\r\n.-|-...|\r\n"
                          L"No sound from the input device: waiting for it to come back\r\n");
    EXPECT_EQ(program->Adaptive.PaneLineLength, 0u);
    program->Capture.Notice(InputChange::Back);
    EXPECT_EQ(PaneText(), L"Calibrating ... Please wait\r\n.-|-...|\r\n"
                          L"No sound from the input device: waiting for it to come back\r\n"
                          L"Sound input is back\r\n");
    EXPECT_EQ(std::u16string(program->Decoding.Text.LogBuffer.View()), logged);
    EXPECT_TRUE(Fake.Boxes.empty());
}

}  // namespace
}  // namespace keylark
