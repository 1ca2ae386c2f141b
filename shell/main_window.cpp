#include "main_window.h"

#include <array>

#include "commands.h"
#include "log_view.h"
#include "program_state.h"
#include "resource_ids.h"

namespace keylark {

namespace {

using Handler = LRESULT (*)(ProgramState& program, HWND window, WPARAM wParam, LPARAM lParam);

LRESULT OnCreate(ProgramState& program, HWND window, WPARAM, LPARAM) {
    if (program.Variant->ShellCreating) program.Variant->ShellCreating(window, program.Instance);
    program.MainWindow = window;
    program.Capture.MainWindow = window;
    program.Scope = CreateScopeView(window, program.Variant->Scope);
    RECT client{};
    GetClientRect(window, &client);
    program.LogView =
        CreateLogView(window, program.Instance, client, program.Variant->LogViewExStyle);
    if (const std::size_t columns = MeasurePaneColumns(program.LogView)) {
        program.Adaptive.PaneColumns = columns;
    }
    program.Decoding.State.Capturing = false;
    return 0;
}

LRESULT OnPaint(ProgramState& program, HWND window, WPARAM, LPARAM) {
    PAINTSTRUCT paint{};
    HDC target = BeginPaint(window, &paint);
    program.Scope.PaintScope(target);
    EndPaint(window, &paint);
    return 0;
}

LRESULT OnCommand(ProgramState& program, HWND window, WPARAM wParam, LPARAM lParam) {
    if (IsPaneFullNotice(wParam)) {
        OnPaneFull(window, program.LogView, program.Seams);
        program.Adaptive.PaneLineLength = 0;  // the next text starts the pane's first line
        return 0;
    }
    if (RunCommand(program, LOWORD(wParam))) return 0;
    return DefWindowProcW(window, WM_COMMAND, wParam, lParam);
}

// Each decoder's cycle finds nothing to do while the other one's ring runs.
LRESULT OnTimerTick(ProgramState& program, HWND, WPARAM wParam, LPARAM) {
    if (wParam == ProcessingTimerId) WatchInput(program.Capture, program.Decoding);
    OnTimer(wParam, program.Decoding, program.Outlet);
    if (wParam == ProcessingTimerId) {
        RunAdaptiveCycle(program.Adaptive, program.Decoding, program.Outlet);
    }
    return 0;
}

// Every drop-down, not only "Filters", refreshes the marks. Where the window
// has no menu of its own (a shell menu bar) the opening drop-down is marked.
LRESULT OnInitMenuPopup(ProgramState& program, HWND window, WPARAM wParam, LPARAM) {
    HMENU menu = GetMenu(window);
    if (menu == nullptr) menu = reinterpret_cast<HMENU>(wParam);
    MarkFilter(menu, program.Decoding.Settings.FilterMode);
    MarkAdaptiveDecoding(menu, program.Adaptive.On);
    return 0;
}

LRESULT OnWaveInData(ProgramState& program, HWND, WPARAM, LPARAM lParam) {
    OnBufferDone(program.Capture, program.Decoding, reinterpret_cast<const WAVEHDR*>(lParam));
    return 0;
}

// The buffers stay until the message loop has ended: the window can be
// closed from a prompt inside a block's pass, which still walks them.
LRESULT OnDestroy(ProgramState& program, HWND window, WPARAM, LPARAM) {
    CloseCapture(program.Capture.Wave);
    if (program.Variant->ShellDestroying) program.Variant->ShellDestroying(window);
    PostQuitMessage(0);
    return 0;
}

// Handed to the platform shell where there is one.
LRESULT OnSettingChange(ProgramState& program, HWND window, WPARAM wParam, LPARAM lParam) {
    if (program.Variant->SettingChanged == nullptr) {
        return DefWindowProcW(window, WM_SETTINGCHANGE, wParam, lParam);
    }
    program.Variant->SettingChanged(window, wParam, lParam);
    return 0;
}

struct Route {
    UINT Message;
    Handler Handle;
};

constexpr std::array<Route, 8> Routes{{
    {WM_CREATE, OnCreate},
    {WM_PAINT, OnPaint},
    {WM_COMMAND, OnCommand},
    {WM_TIMER, OnTimerTick},
    {WM_INITMENUPOPUP, OnInitMenuPopup},
    {MM_WIM_DATA, OnWaveInData},
    {WM_SETTINGCHANGE, OnSettingChange},
    {WM_DESTROY, OnDestroy},
}};

ProgramState* ProgramOf(HWND window) {
    return reinterpret_cast<ProgramState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

}  // namespace

WindowNames LoadWindowNames(HINSTANCE instance) {
    WindowNames names;
    LoadStringW(instance, IDS_WINDOW_CLASS, names.ClassName.data(), names.ClassName.size());
    LoadStringW(instance, IDS_APP_TITLE, names.Title.data(), names.Title.size());
    return names;
}

HWND CreateMainWindow(ProgramState& program) {
    const WindowNames names = LoadWindowNames(program.Instance);
    const ShellVariant& variant = *program.Variant;

    // A failed registration (the class already there, in a test) shows up, if
    // at all, as a failed creation.
    WNDCLASSW windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = MainWindowProc;
    windowClass.hInstance = program.Instance;
    windowClass.hIcon = LoadIconW(program.Instance, MAKEINTRESOURCEW(IDI_KEYLARK));
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszMenuName = variant.ClassMenu;
    windowClass.lpszClassName = names.ClassName.data();
    RegisterClassW(&windowClass);

    HWND window =
        CreateWindowExW(0, names.ClassName.data(), names.Title.data(), variant.WindowStyle,
                        CW_USEDEFAULT, CW_USEDEFAULT, variant.WindowWidth, variant.WindowHeight,
                        nullptr, nullptr, program.Instance, &program);
    if (window != nullptr && variant.ShellCreated) variant.ShellCreated(window);
    return window;
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
    }
    // Messages before WM_NCCREATE find no program yet.
    if (ProgramState* program = ProgramOf(window)) {
        for (const Route& route : Routes) {
            if (route.Message == message) return route.Handle(*program, window, wParam, lParam);
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace keylark
