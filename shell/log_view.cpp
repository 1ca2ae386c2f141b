/*
 * Makes an edit control and works on it by messages: text goes in at the end, the width is
 * measured in characters, and a full pane is emptied. No state is kept here; what a function needs
 * it asks of the control whose handle it is given.
 */
#include "log_view.h"

#include <algorithm>
#include <string>

#include "wide_text.h"

namespace keylark {

HWND CreateLogView(HWND mainWindow, HINSTANCE instance, const RECT& client, DWORD extendedStyle) {
    const int width = client.right - client.left + 1;
    const int halfHeight = (client.bottom - client.top + 1) / 2;
    // Lines never wrap: long ones scroll sideways. No font and no text limit
    // are set, so the control's defaults apply.
    constexpr DWORD style = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL |
                            ES_READONLY | ES_NOHIDESEL | ES_AUTOHSCROLL | ES_AUTOVSCROLL |
                            ES_MULTILINE;
    // For a child window the menu argument is the control identifier, which IsPaneFullNotice looks
    // for in a notification.
    return CreateWindowExW(extendedStyle, L"edit", nullptr, style, 0, 0, width, halfHeight,
                           mainWindow, reinterpret_cast<HMENU>(LogViewId), instance, nullptr);
}

std::size_t MeasurePaneColumns(HWND logView) {
    // The decoder prints capitals and digits; a word and its blank take 7.
    constexpr std::wstring_view Sample = L"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    constexpr LONG WordColumns = 7;
    constexpr LONG LeastColumns = 8;
    RECT client{};
    GetClientRect(logView, &client);
    HDC dc = GetDC(logView);
    // The pane keeps the font it was made with: none set, the system's.
    auto font = reinterpret_cast<HFONT>(SendMessageW(logView, WM_GETFONT, 0, 0));
    HGDIOBJ previous = SelectObject(dc, font ? font : GetStockObject(SYSTEM_FONT));
    SIZE extent{};
    const bool measured = GetTextExtentPoint32W(dc, Sample.data(), static_cast<int>(Sample.size()),
                                                &extent) &&
                          extent.cx > 0;
    SelectObject(dc, previous);
    ReleaseDC(logView, dc);
    if (!measured) return 0;
    // Multiplied before dividing, since these are whole numbers: a client 240 wide and a sample
    // 288 wide give 240 * 36 / 288 = 30 columns.
    const LONG columns = client.right * static_cast<LONG>(Sample.size()) / extent.cx;
    // 30 columns give 23. The floor keeps a narrow pane from going negative before the unsigned
    // cast.
    return static_cast<std::size_t>(std::max(LeastColumns, columns - WordColumns));
}

void AppendToLogView(HWND logView, std::u16string_view text) {
    const std::wstring terminated(AsWide(text));
    const LRESULT length = SendMessageW(logView, WM_GETTEXTLENGTH, 0, 0);
    SendMessageW(logView, EM_SETSEL, length, length);
    SendMessageW(logView, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(terminated.c_str()));
}

bool PaneLineOpen(HWND logView) {
    const LRESULT length = SendMessageW(logView, WM_GETTEXTLENGTH, 0, 0);
    const LRESULT lastLine = SendMessageW(logView, EM_GETLINECOUNT, 0, 0) - 1;
    // An empty last line starts at the text's length: "AB\r\n" compares 4 < 4, false, and
    // "AB\r\nC" 4 < 5, true.
    return SendMessageW(logView, EM_LINEINDEX, static_cast<WPARAM>(lastLine), 0) < length;
}

bool IsPaneFullNotice(WPARAM commandWord) {
    // A menu command can have the low word 0 too, so the notification code must match as well.
    return HIWORD(commandWord) == EN_MAXTEXT && LOWORD(commandWord) == LogViewId;
}

void OnPaneFull(HWND mainWindow, HWND logView, const ShellSeams& seams) {
    seams.ShowMessageBox(mainWindow, L"Edit buffer exhausted. Will be cleared.", L"Info", MB_OK);
    SetWindowTextW(logView, L"");
}

}  // namespace keylark
