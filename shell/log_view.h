// The LogView: the read-only text pane over the upper half of the main window,
// where each decoded character's pattern and each finished word appear.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string_view>

#include "shell_seams.h"

namespace keylark {

// The pane's control identifier; its notifications carry it in their low word.
inline constexpr int LogViewId = 0;

// The pane at (0, 0), as wide as the client area and half as high.
HWND CreateLogView(HWND mainWindow, HINSTANCE instance, const RECT& client, DWORD extendedStyle);

// How many of the pane's average characters a line shows, less a word's
// worth: where Adaptive Decoding breaks its lines. 0 if it cannot be measured.
std::size_t MeasurePaneColumns(HWND logView);

// Puts the text at the very end of the pane whatever the user has selected,
// with no undo record.
void AppendToLogView(HWND logView, std::u16string_view text);

// True when the pane's last line holds text: something written next would
// go on the end of it.
bool PaneLineOpen(HWND logView);

// True for the pane's report that an insertion went past its text limit.
bool IsPaneFullNotice(WPARAM commandWord);

// "Edit buffer exhausted. Will be cleared.", then an empty pane. The log that
// Save Log writes is not touched.
void OnPaneFull(HWND mainWindow, HWND logView, const ShellSeams& seams);

}  // namespace keylark
