// The menu bar: its definition read from the program's resource, the
// descriptions and definitions SHCreateMenuBar refuses, and the bar on the
// program's window used as a user would: its three buttons, the drop-downs
// with their check marks, Clear Log while decoding goes on, Save Log to file
// and About at once.
#include "menu_bar.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "broken_menu_bars.h"
#include "adaptive_decoding/adaptive_mode.h"
#include "core/decoder.h"
#include "handheld_fixture.h"
#include "handheld_resource_ids.h"
#include "handheld_variant.h"
#include "pocket_shell.h"
#include "resource_ids.h"
#include "shell_fakes.h"
#include "signal/morse_signal.h"

namespace keylark {
namespace {

using test::Fake;
using test::HandheldWindowTest;

// The program's own definition, as its resource holds it.
std::span<const WORD> ProgramDefinition() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceW(instance, MAKEINTRESOURCEW(IDR_MENUBAR), RT_RCDATA);
    // An empty span has no menu word and no count, so the parser refuses it and the test stops at
    // its has_value check.
    if (found == nullptr) return {};
    // The span points into the loaded module's resource, so nothing has to be freed and it stays
    // valid while the module is loaded. SizeofResource counts bytes, hence the division to get
    // words.
    return {static_cast<const WORD*>(LockResource(LoadResource(instance, found))),
            SizeofResource(instance, found) / sizeof(WORD)};
}

TEST(MenuBarDefinition, TheProgramsBarHasItsThreeButtons) {
    const auto definition = ParseMenuBarDefinition(ProgramDefinition());
    // Has to stop the test here, as the lines below dereference the optional.
    ASSERT_TRUE(definition.has_value());
    EXPECT_EQ(definition->Menu, 102);
    struct Row {
        WORD Command, State, Style, Caption, DropDown;
    };
    // DropDown counts the submenus of menu 102 from 0, and 0xFFFF stands for none. The style 0x18
    // is BTNS_DROPDOWN (8) plus BTNS_AUTOSIZE (0x10); "About" has only the latter, so a tap on it
    // gives its command directly.
    constexpr std::array<Row, 3> rows{{
        {40001, 4, 0x18, 40006, 0},       // "Control": drop-down and auto-size, menu 102's first
        {40016, 4, 0x18, 40018, 1},       // "Filters": the second drop-down
        {40011, 4, 0x10, 40013, 0xFFFF},  // "About": auto-size, no drop-down
    }};
    // Asserted before the loop, which indexes the parsed buttons by the rows of the table.
    ASSERT_EQ(definition->Buttons.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const MenuBarButton& b = definition->Buttons[i];
        EXPECT_EQ(b.Image, 0xFFFE) << "button " << i;  // none (-2)
        EXPECT_EQ(b.Command, rows[i].Command) << "button " << i;
        EXPECT_EQ(b.State, rows[i].State) << "button " << i;
        EXPECT_EQ(b.Style, rows[i].Style) << "button " << i;
        EXPECT_EQ(b.Caption, rows[i].Caption) << "button " << i;
        EXPECT_EQ(b.DropDown, rows[i].DropDown) << "button " << i;
    }
}

// A definition is a menu number, a button count and seven words for each button. A count of 0 is
// complete after two words, while a count of 1 needs 2 + 7 = 9; the last case has only 8.
TEST(MenuBarDefinition, WordsThatEndBeforeTheirButtonsAreRefused) {
    const std::vector<WORD> none{102, 0};
    EXPECT_TRUE(ParseMenuBarDefinition(none).has_value());
    const std::vector<std::vector<WORD>> cut{
        {},                                        // not even a menu and a count
        {102},                                     // no count
        {102, 1, 0xFFFE, 40011, 4, 16, 40013, 0},  // six words of seven
    };
    for (const auto& words : cut) {
        EXPECT_FALSE(ParseMenuBarDefinition(words).has_value()) << words.size() << " words";
    }
}

// A parent for bars outside the program's window.
class BarParent : public ::testing::Test {
  protected:
    // Also destroys bars still owned by this window, since Windows destroys owned windows along
    // with their owner.
    void TearDown() override { DestroyWindow(parent); }

    // Gives a description that SHCreateMenuBar accepts when `definition` names a sound resource,
    // so a test can spoil one field at a time.
    SHMENUBARINFO Description(UINT definition) const {
        SHMENUBARINFO info{};
        info.cbSize = sizeof(SHMENUBARINFO);
        info.hwndParent = parent;
        info.nToolBarId = definition;
        info.hInstRes = GetModuleHandleW(nullptr);
        return info;
    }

    // GoogleTest builds a new fixture object for each test, so every test gets its own parent. It
    // is a popup of 240 x 294, the size the program's window has above the bar.
    HWND parent = CreateWindowExW(0, L"STATIC", nullptr, WS_POPUP, 0, 0, 240, 294, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
};

// Each row spoils one thing in an otherwise working description. The unspoiled description at the
// end succeeds, which shows that the refusals come from the changes and not from the test's
// surroundings.
TEST_F(BarParent, WhatTheLayerCannotCarryOutFailsAndMakesNoWindow) {
    struct Row {
        const char* Case;
        void (*Change)(SHMENUBARINFO& info);
    };
    // The first six rows change the description itself, to a value that is refused or to resources
    // where nothing is found. The last four name definitions from broken_menu_bars.h that are
    // found but can't be carried out.
    const std::array<Row, 10> rows{{
        {"the 32-bit platform's size", [](SHMENUBARINFO& i) { i.cbSize = 36; }},
        {"no parent", [](SHMENUBARINFO& i) { i.hwndParent = nullptr; }},
        {"a flag", [](SHMENUBARINFO& i) { i.dwFlags = 1; }},
        {"button images", [](SHMENUBARINFO& i) { i.nBmpId = 101; }},
        {"no such definition", [](SHMENUBARINFO& i) { i.nToolBarId = 999; }},
        {"resources without one",
         [](SHMENUBARINFO& i) { i.hInstRes = GetModuleHandleW(L"kernel32.dll"); }},
        {"a caption not there", [](SHMENUBARINFO& i) { i.nToolBarId = IDR_BAR_WITHOUT_CAPTION; }},
        {"a drop-down not there",
         [](SHMENUBARINFO& i) { i.nToolBarId = IDR_BAR_WITHOUT_DROP_DOWN; }},
        {"a menu not there", [](SHMENUBARINFO& i) { i.nToolBarId = IDR_BAR_WITHOUT_MENU; }},
        {"buttons cut short", [](SHMENUBARINFO& i) { i.nToolBarId = IDR_BAR_CUT_SHORT; }},
    }};
    for (const Row& row : rows) {
        SHMENUBARINFO info = Description(IDR_MENUBAR);
        row.Change(info);
        // Set to a real window beforehand, because a field left null by Description could not show
        // whether the call cleared it.
        info.hwndMB = parent;  // must be cleared
        EXPECT_FALSE(SHCreateMenuBar(&info)) << row.Case;
        // With cbSize 36 the caller claims a different layout, in which hwndMB can't be assumed to
        // lie at the same place. That row is only required to fail and to leave no bar.
        if (info.cbSize == sizeof(SHMENUBARINFO)) {
            EXPECT_EQ(info.hwndMB, nullptr) << row.Case;
        }
        EXPECT_EQ(test::FindThreadWindow(GetCurrentThreadId(), L"KeylarkMenuBar", nullptr), nullptr)
            << row.Case;
    }
    EXPECT_FALSE(SHCreateMenuBar(nullptr));

    SHMENUBARINFO info = Description(IDR_MENUBAR);
    ASSERT_TRUE(SHCreateMenuBar(&info));
    EXPECT_TRUE(IsWindow(info.hwndMB));
    // The bar is a top-level window owned by the parent, not a child of it, so it can lie outside
    // the parent's rectangle.
    EXPECT_EQ(GetWindow(info.hwndMB, GW_OWNER), parent);
    DestroyWindow(info.hwndMB);
}

TEST_F(HandheldWindowTest, ThreeButtonsAlongTheScreensBottomRows) {
    HWND bar = MenuBar();
    ASSERT_NE(bar, nullptr);
    RECT place{};
    GetWindowRect(bar, &place);
    EXPECT_EQ(place.left, 0);
    // The bar begins at 320 - 26 = 294, exactly where the program's shortened window ends, so the
    // two neither overlap nor leave a gap.
    EXPECT_EQ(place.top, 320 - 26);
    EXPECT_EQ(place.right, 240);
    EXPECT_EQ(place.bottom, 320);
    EXPECT_TRUE(IsWindowVisible(bar));

    HWND buttons = FindWindowExW(bar, nullptr, TOOLBARCLASSNAMEW, nullptr);
    struct Row {
        const wchar_t* Caption;
        WORD Command;
        bool DropDown;
    };
    constexpr std::array<Row, 3> rows{{
        {L"Control", 40001, true},
        {L"Filters", 40016, true},
        {L"About", 40011, false},
    }};
    // Asserted first, so that each index below names an existing button.
    ASSERT_EQ(SendMessageW(buttons, TB_BUTTONCOUNT, 0, 0), 3);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        TBBUTTON button{};
        // TB_GETBUTTON takes the button's position, whereas TB_GETBUTTONTEXTW takes its command,
        // which is why the button is read before its caption.
        SendMessageW(buttons, TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&button));
        std::array<wchar_t, 32> caption{};
        SendMessageW(buttons, TB_GETBUTTONTEXTW, button.idCommand,
                     reinterpret_cast<LPARAM>(caption.data()));
        EXPECT_STREQ(caption.data(), rows[i].Caption);
        EXPECT_EQ(button.idCommand, rows[i].Command) << rows[i].Caption;
        // BTNS_DROPDOWN decides whether a tap opens a menu or sends the command at once.
        EXPECT_EQ((button.fsStyle & BTNS_DROPDOWN) != 0, rows[i].DropDown) << rows[i].Caption;
        EXPECT_TRUE(button.fsState & TBSTATE_ENABLED) << rows[i].Caption;
    }
}

// The dialog holds this thread in its own loop, so the second thread measures it and closes it.
// The results are read only after TapWhile has joined that thread.
TEST_F(HandheldWindowTest, AboutOpensTheFullScreenDialogAtOnce) {
    const DWORD thread = GetCurrentThreadId();
    RECT place{};
    // The starting values are the failing ones: if the dialog never shows, the lambda returns
    // early and the expectations below fail instead of passing unnoticed.
    bool okInCaption = false, versionShown = false, dropDownShown = true;
    TapWhile(IDM_ABOUT, [&] {
        HWND dialog = test::AwaitThreadWindow(thread, L"#32770", L"About Keylark");
        if (dialog == nullptr) return;
        GetWindowRect(dialog, &place);
        versionShown = FindWindowExW(dialog, nullptr, L"Static", L"Keylark Version 1.3") != nullptr;
        // Looked up while the dialog is still open, since a drop-down that came with it might be
        // gone by the time the tap returns.
        dropDownShown = test::FindThreadWindow(thread, L"#32768", nullptr) != nullptr;
        HWND ok = GetDlgItem(dialog, IDOK);
        RECT okPlace{};
        GetWindowRect(ok, &okPlace);
        // On a 240-pixel-wide dialog at the origin, the button must start above row 40 and reach
        // past column 200, the top right corner where a handheld has its OK.
        okInCaption =
            ok != nullptr && okPlace.top < place.top + 40 && okPlace.right > place.right - 40;
        // Posted, so this thread needn't wait for the dialog to close; the dialog's own loop takes
        // the click and ends, which lets the tap return.
        PostMessageW(ok, BM_CLICK, 0, 0);
    });
    EXPECT_EQ(place.left, 0);
    EXPECT_EQ(place.top, 0);
    EXPECT_EQ(place.right, 240);
    EXPECT_EQ(place.bottom, 320);
    EXPECT_TRUE(okInCaption);
    EXPECT_TRUE(versionShown);
    EXPECT_FALSE(dropDownShown);
    // WM_INITMENUPOPUP never reached the window, so no menu opened even briefly.
    EXPECT_EQ(DropDownsOpened(), 0);
    EXPECT_EQ(test::FindThreadWindow(thread, L"#32770", L"About Keylark"), nullptr)
        << "closed by OK";
    EXPECT_TRUE(IsWindow(window)) << "the dialog's OK is not the window's";
}

TEST_F(HandheldWindowTest, ControlHoldsClearLogAndSaveLogToFile) {
    // With no item given, the drop-down is noted and then dismissed by Escape, so no command runs.
    const test::DropDownSeen seen = UseDropDown(IDM_MENUBAR_CONTROL, std::nullopt);
    const std::vector<std::wstring> items{L"Start/Stop",
                                          L"Calibrate",
                                          L"Adaptive Decoding",
                                          L"",
                                          L"Clear Log",
                                          L"Save Log to file",
                                          L"",
                                          L"Increase Sensitivity",
                                          L"Decrease Sensitivity",
                                          L"",
                                          L"E&xit"};
    EXPECT_EQ(seen.Items, items);
    EXPECT_EQ(DropDownsOpened(), 1) << "the window refreshes the marks for this drop-down too";
}

// "Adaptive Decoding" from the bar's drop-down: off at a first start, then
// checked, remembered in the registry, read again at the next start; the
// filters greyed while it is on. The bar keeps its three buttons.
TEST_F(HandheldWindowTest, AdaptiveDecodingIsCheckedFromTheDropDownAndRemembered) {
    EXPECT_FALSE(program->Adaptive.On);
    // The marks are noted before the item is picked, so this drop-down still shows the mode
    // switched off although the choice switches it on.
    test::DropDownSeen seen = UseDropDown(IDM_MENUBAR_CONTROL, L"Adaptive Decoding");
    EXPECT_TRUE(std::find(seen.Checked.begin(), seen.Checked.end(), IDM_ADAPTIVE_DECODING) ==
                seen.Checked.end());
    Pump();  // capture starts again with the ring of pieces
    EXPECT_TRUE(program->Adaptive.On);
    // dwBufferLength counts bytes and a sample is 16 bits, hence twice the piece length.
    EXPECT_EQ(program->Capture.Wave.HeaderSlots[0]->dwBufferLength, 2 * AdaptivePieceLength);
    DWORD value = 0, size = sizeof value;
    // Read directly from the registry, not through the program. The program asks for its usual
    // key, as KeyAsked shows, while the value turns up under the tests' own key.
    ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, test::TestSettingsKey, L"AdaptiveDecoding",
                           RRF_RT_REG_DWORD, nullptr, &value, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(test::Fake.KeyAsked, L"Software\\Keylark");

    // Opened a second time because only a new drop-down can show the marks as they are after the
    // choice.
    seen = UseDropDown(IDM_MENUBAR_CONTROL, std::nullopt);
    EXPECT_EQ(seen.Checked, std::vector<WORD>{IDM_ADAPTIVE_DECODING});
    const std::vector<WORD> steps{IDM_INCREASE_SENSITIVITY, IDM_DECREASE_SENSITIVITY};
    // Greyed follows the order of the menu, so the expected commands have to be listed in that
    // order too.
    EXPECT_EQ(seen.Greyed, steps);
    seen = UseDropDown(IDM_MENUBAR_FILTERS, std::nullopt);
    // All four entries of the Filters menu, "No Filter" included.
    EXPECT_EQ(seen.Greyed.size(), 4u);

    // Passing false keeps the seams and thus the stored value, but builds a new ProgramState.
    // Adaptive.On can therefore only come from what the first run saved.
    Open(HandheldShell, false);
    EXPECT_TRUE(program->Adaptive.On);
    int buttons = static_cast<int>(
        SendMessageW(FindWindowExW(MenuBar(), nullptr, TOOLBARCLASSNAMEW, nullptr),
                     TB_BUTTONCOUNT, 0, 0));
    EXPECT_EQ(buttons, 3);
}

// The marks show the filter in use whenever either drop-down opens; a
// choice from the drop-down reaches the window as its command.
TEST_F(HandheldWindowTest, FiltersShowTheFilterInUse) {
    // Set behind the window's back, without a command, so the check mark below can only come from
    // a refresh when the drop-down opens.
    program->Decoding.Settings.FilterMode = 500;
    const test::DropDownSeen first = UseDropDown(IDM_MENUBAR_FILTERS, L"1 kHz Bandpass");
    const std::vector<std::wstring> items{L"No Filter", L"250 Hz Bandpass", L"500 Hz Bandpass",
                                          L"1 kHz Bandpass"};
    EXPECT_EQ(first.Items, items);
    // Still the 500 Hz filter: the marks were noted before "1 kHz Bandpass" was picked.
    EXPECT_EQ(first.Checked, std::vector<WORD>{IDM_FILTER_500});
    EXPECT_EQ(program->Decoding.Settings.FilterMode, 1000);
    EXPECT_EQ(program->Decoding.State.DotLength, 800) << "a filter recalibrates";

    // Opening the other drop-down in between must not disturb the filter's mark.
    UseDropDown(IDM_MENUBAR_CONTROL, std::nullopt);
    EXPECT_EQ(UseDropDown(IDM_MENUBAR_FILTERS, std::nullopt).Checked,
              std::vector<WORD>{IDM_FILTER_1000});
    // Two openings of Filters and one of Control, each counted once.
    EXPECT_EQ(DropDownsOpened(), 3);
}

// "CQ ..." keyed at 20 WPM, in blocks of the capture's length.
std::vector<std::vector<std::int16_t>> KeyedBlocks(std::string_view text, std::size_t blocks) {
    SignalOptions options;
    options.WordsPerMinute = 20.0;
    const std::vector<std::int16_t> signal = KeyText(text, options);
    std::vector<std::vector<std::int16_t>> result;
    // Stops after `blocks` blocks or at the end of the signal, whichever comes first, so a short
    // text gives fewer blocks than asked for.
    for (std::size_t start = 0; start < signal.size() && result.size() < blocks;
         start += DefaultBlockLength) {
        // The last block may be shorter than the rest; DeliverBlock fills up what is missing with
        // silence.
        const auto end = signal.begin() + std::min(signal.size(), start + DefaultBlockLength);
        result.emplace_back(signal.begin() + start, end);
    }
    return result;
}

TEST_F(HandheldWindowTest, ClearLogEmptiesThePaneAndTheLogWhileDecodingGoesOn) {
    const auto blocks =
        KeyedBlocks("VVV VVV CQ CQ CQ DE K1ABC K1ABC K TEST TEST TEST DE W2XYZ W2XYZ K", 6);
    // The text has to last for all six blocks, three before the clear and three after it.
    ASSERT_EQ(blocks.size(), 6u);
    const TextState& text = program->Decoding.Text;
    for (std::size_t i = 0; i < 3; ++i) DeliverBlock(blocks[i]);
    // Without decoded words here, the emptiness checked after the clear would prove nothing.
    ASSERT_FALSE(text.LogBuffer.Empty()) << "words decoded before the clear";

    UseDropDown(IDM_MENUBAR_CONTROL, L"Clear Log");
    EXPECT_EQ(PaneText(), L"");
    EXPECT_TRUE(text.LogBuffer.Empty());
    // The word count starts again together with the log.
    EXPECT_EQ(text.WordCount, 0);
    EXPECT_TRUE(program->Decoding.State.Capturing);

    for (std::size_t i = 3; i < blocks.size(); ++i) DeliverBlock(blocks[i]);
    // The pane puts each word on a line of its own behind a bar, while the log runs words together
    // with spaces, so the two searches differ.
    EXPECT_NE(PaneText().find(L"|TEST\r\n"), std::wstring::npos) << "the pane goes on";
    const std::u16string log(text.LogBuffer.View());
    EXPECT_NE(log.find(u"TEST "), std::u16string::npos) << "the log goes on";
    // CQ is keyed only before the first TEST, so finding it now would mean that old text had
    // survived the clear.
    EXPECT_EQ(log.find(u"CQ"), std::u16string::npos) << "nothing from before the clear";
}

// Words decoded and a date the system code page holds in part: the file has
// the platform's multibyte text, "?" where it has no character.
TEST_F(HandheldWindowTest, SaveLogToFileWritesThePlatformsMultibyteText) {
    // The bytes expected at the end hold only for this code page, so under another one the test
    // stops here.
    ASSERT_EQ(GetACP(), 1252u) << "the Wine prefix's system code page";
    namespace fs = std::filesystem;
    // The process id keeps test programs running at the same time from using the same file.
    const fs::path file = fs::temp_directory_path() /
                          ("keylark-handheld-" + std::to_string(GetCurrentProcessId()) + ".log");
    // Removes a leftover of the same name, so the bytes read below can only come from this save.
    fs::remove(file);
    // Stands in for the user's choice in the file dialog.
    Fake.FileNameChosen = file.wstring();
    Fake.Date = L"Montag, 22. Dez\u00e4mber 2026 \u20ac \u4e2d";
    program->Decoding.Text.LogBuffer.Append(u"CQ DE K1ABC \r\n");

    UseDropDown(IDM_MENUBAR_CONTROL, L"Save Log to file");
    // Asserted before DialogSeen is looked at, which means something only if the dialog ran
    // exactly once.
    ASSERT_EQ(Fake.DialogRuns, 1);
    EXPECT_EQ(Fake.DialogSeen.hwndOwner, window);
    EXPECT_FALSE(Fake.InitialFolderSeen.empty()) << "the user's documents";
    // Binary mode keeps the line ends as written: the date line ends in a bare \n, the log's own
    // line in \r\n, which text mode would turn into \n.
    std::ifstream in(file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    // Closed before the removal, as Windows normally refuses to delete a file that is still open.
    in.close();
    fs::remove(file);
    // U+00E4 and the euro sign are bytes of code page 1252; U+4E2D is not.
    EXPECT_EQ(bytes, "Montag, 22. Dez\xe4mber 2026 \x80 ? 13:45:00\nCQ DE K1ABC \r\n");
}

}  // namespace
}  // namespace keylark
