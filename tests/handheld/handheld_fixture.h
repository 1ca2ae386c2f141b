// The handheld program's main window in the test process: the real shell
// variant with its menu bar, a fake capture device and the shell's seams, and
// the means to use the bar as a user would while a drop-down or the About
// dialog holds the window's thread in its own loop.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "program_state.h"
#include "shell_variant.h"

namespace keylark::test {

// A top-level window of the thread with the class (and the title, unless
// null) that is visible, waiting up to ten seconds; nullptr if none came.
// Other test programs may show windows of the same names meanwhile.
HWND AwaitThreadWindow(DWORD thread, const wchar_t* className, const wchar_t* title);
// The same without waiting.
HWND FindThreadWindow(DWORD thread, const wchar_t* className, const wchar_t* title);

// A drop-down as it showed: its items and which of them carried check marks.
struct DropDownSeen {
    std::vector<std::wstring> Items;  // "" for a separator
    std::vector<WORD> Checked;        // commands
    std::vector<WORD> Greyed;
};

class HandheldWindowTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Opens the window with this variant (the handheld's, or one changed by a
    // test), as at a first start or with what the registry remembers.
    void Open(const ShellVariant& variant, bool firstStart = true);
    // Handles what is queued, as the message loop would; notes the quit message.
    void Pump();

    HWND MenuBar() const;
    // A tap on the bar's button for the command; returns when whatever it
    // opened has closed again.
    void Tap(WORD command);
    // Taps a drop-down button and, once the drop-down shows, notes it and
    // picks the item (or, with none, dismisses it). The item's command has
    // then reached the window.
    DropDownSeen UseDropDown(WORD button, std::optional<std::wstring> item);
    // Runs the tap on this thread while `user` runs on a second one.
    void TapWhile(WORD command, const std::function<void()>& user);

    // Processing of one captured block, as the timer does it.
    void DeliverBlock(std::span<const std::int16_t> samples);
    std::wstring PaneText() const;
    int DropDownsOpened() const { return dropDownsOpened_; }

    std::unique_ptr<ProgramState> program;
    HWND window = nullptr;
    int quitCode = -1;

  private:
    static LRESULT CALLBACK CountDropDowns(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                           UINT_PTR id, DWORD_PTR self);
    int dropDownsOpened_ = 0;
};

}  // namespace keylark::test
