// The About dialog from the program's own template, driven from a second
// thread through the messages the keyboard and the close box would send.
#include "about_dialog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace keylark {
namespace {

// Waits for the dialog to open (or gives up after ten seconds): it is shown
// once its controls are made.
HWND AwaitAboutDialog() {
    for (int tries = 0; tries < 500; ++tries) {
        HWND dialog = FindWindowW(L"#32770", L"About Keylark");
        if (dialog != nullptr && IsWindowVisible(dialog)) return dialog;
        Sleep(20);
    }
    return nullptr;
}

struct Press {
    UINT Message;
    WPARAM Key;
};

constexpr Press Enter{WM_KEYDOWN, VK_RETURN};
constexpr Press Escape{WM_KEYDOWN, VK_ESCAPE};
constexpr Press CloseBox{WM_SYSCOMMAND, SC_CLOSE};

struct DialogRun {
    INT_PTR Result = -1;
    bool VersionShown = false;
};

// Opens the dialog and sends it the presses, in order, once it is up.
DialogRun RunWith(std::vector<Press> presses) {
    DialogRun run;
    std::atomic<bool> shown{false};
    std::thread user([&] {
        HWND dialog = AwaitAboutDialog();
        if (dialog == nullptr) return;
        shown = FindWindowExW(dialog, nullptr, L"Static", L"Keylark V 1.0") != nullptr;
        for (const Press& press : presses) PostMessageW(dialog, press.Message, press.Key, 0);
    });
    run.Result = RunAboutDialog(GetModuleHandleW(nullptr), nullptr);
    user.join();
    run.VersionShown = shown;
    return run;
}

TEST(AboutDialog, EnterEndsItWithOne) {
    const DialogRun run = RunWith({Enter});
    EXPECT_EQ(run.Result, 1);
    EXPECT_TRUE(run.VersionShown);
}

// Escape's Cancel would end it with 2; it is ignored, and the close box ends it.
TEST(AboutDialog, EscapeDoesNothingAndTheCloseBoxEndsItWithZero) {
    EXPECT_EQ(RunWith({Escape, CloseBox}).Result, 0);
}

}  // namespace
}  // namespace keylark
