// Full-screen dialogs: SHInitDialog's sizing and caption OK button, also for
// a dialog of the style WS_EX_CAPTIONOKBTN, and the handheld's About dialog
// from its template, closed by that button or by the close box.
#include <gtest/gtest.h>

#include <array>
#include <thread>

#include "handheld_about.h"
#include "handheld_fixture.h"
#include "pocket_shell.h"

namespace keylark {
namespace {

// A dialog template in memory: no menu, the default class, no title, no controls.
struct BareTemplate {
    DLGTEMPLATE Dialog;
    WORD Menu = 0, Class = 0, Title = 0;
};

INT_PTR CALLBACK NotesOk(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
        SetWindowLongPtrW(dialog, DWLP_USER, 1);
        return TRUE;
    }
    return message == WM_INITDIALOG;
}

TEST(ShInitDialog, SizesToTheScreenAndAddsTheCaptionButton) {
    struct Row {
        const char* Case;
        DWORD ExtendedStyle;
        DWORD Flags;
        BOOL Result;
        bool FullScreen;
        bool OkButton;
    };
    constexpr std::array<Row, 5> rows{{
        {"the About dialog's", 0, 13, TRUE, true, true},
        {"size alone", 0, SHIDIF_SIZEDLGFULLSCREEN, TRUE, true, false},
        {"the caption style alone", WS_EX_CAPTIONOKBTN, 0, TRUE, false, true},
        {"both ways to the button: one button", WS_EX_CAPTIONOKBTN, SHIDIF_DONEBUTTON, TRUE, false,
         true},
        {"a flag not provided", 0, 0x0002, FALSE, false, false},
    }};
    for (const Row& row : rows) {
        BareTemplate bare{
            {WS_POPUP | WS_CAPTION | WS_SYSMENU, row.ExtendedStyle, 0, 10, 10, 60, 30}};
        HWND dialog = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), &bare.Dialog, nullptr,
                                                 NotesOk, 0);
        ASSERT_NE(dialog, nullptr) << row.Case;
        SHINITDLGINFO info{SHIDIM_FLAGS, dialog, row.Flags};
        EXPECT_EQ(SHInitDialog(&info), row.Result) << row.Case;
        RECT place{};
        GetWindowRect(dialog, &place);
        EXPECT_EQ(place.left == 0 && place.top == 0 && place.right == 240 && place.bottom == 320,
                  row.FullScreen)
            << row.Case;
        HWND ok = GetDlgItem(dialog, IDOK);
        EXPECT_EQ(ok != nullptr, row.OkButton) << row.Case;
        EXPECT_EQ(FindWindowExW(dialog, ok, L"Button", nullptr), nullptr) << row.Case;
        if (ok != nullptr) {
            SendMessageW(ok, BM_CLICK, 0, 0);
            EXPECT_EQ(GetWindowLongPtrW(dialog, DWLP_USER), 1) << row.Case << ": sends IDOK";
        }
        DestroyWindow(dialog);
    }
    SHINITDLGINFO withoutMask{0, nullptr, 13};
    EXPECT_FALSE(SHInitDialog(&withoutMask));
    EXPECT_FALSE(SHInitDialog(nullptr));
}

// The dialog from the program's template, closed from a second thread as a
// user would; the result, and whether it showed full-screen.
struct AboutRun {
    INT_PTR Result = -2;
    bool FullScreen = false;
};

AboutRun RunAboutClosedBy(UINT message, WPARAM parameter, bool onOkButton) {
    AboutRun run;
    const DWORD thread = GetCurrentThreadId();
    std::thread user([&] {
        HWND dialog = test::AwaitThreadWindow(thread, L"#32770", L"About Keylark");
        if (dialog == nullptr) return;
        RECT place{};
        GetWindowRect(dialog, &place);
        run.FullScreen =
            place.left == 0 && place.top == 0 && place.right == 240 && place.bottom == 320;
        PostMessageW(onOkButton ? GetDlgItem(dialog, IDOK) : dialog, message, parameter, 0);
    });
    run.Result = RunHandheldAbout(GetModuleHandleW(nullptr), nullptr);
    user.join();
    return run;
}

TEST(HandheldAbout, TheCaptionsOkEndsItWithOneAndTheCloseBoxWithZero) {
    const AboutRun ok = RunAboutClosedBy(BM_CLICK, 0, true);
    EXPECT_EQ(ok.Result, 1);
    EXPECT_TRUE(ok.FullScreen);
    EXPECT_EQ(RunAboutClosedBy(WM_SYSCOMMAND, SC_CLOSE, false).Result, 0);
}

TEST(HandheldAbout, NoTemplateNoDialog) {
    EXPECT_EQ(RunHandheldAbout(GetModuleHandleW(L"kernel32.dll"), nullptr), -1);
}

}  // namespace
}  // namespace keylark
