/*
 * Gives the display tests a real window with a scope view, and turns what the view paints into
 * pixels they can count, compare or save. Drawing goes to the view's surface; a snapshot has the
 * view paint that surface into a bitmap, then copies the bitmap into a Picture that no longer
 * depends on the window. Snapshots therefore work on a window that was never shown, while the
 * paint counter moves only when the window handles WM_PAINT.
 */
#include "scope_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace keylark::test {

namespace {

constexpr wchar_t WindowClass[] = L"KeylarkScopeTest";

BITMAPINFO TopDown32(int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height means the top row comes first, so pixel (x, y) is at y * width + x. Rows
    // of 32-bit pixels need no padding.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

template <typename T>
void Put(std::ofstream& out, const T& value) {
    out.write(reinterpret_cast<const char*>(&value), sizeof value);
}

}  // namespace

Picture::Picture(int width, int height, std::vector<std::uint32_t> pixels)
    : width_(width), height_(height), pixels_(std::move(pixels)) {}

COLORREF Picture::At(int x, int y) const {
    const std::uint32_t p = pixels_[static_cast<std::size_t>(y) * width_ + x];
    // A pixel is 0x00RRGGBB but a COLORREF is 0x00BBGGRR, so red and blue change places:
    // 0x00ff0000 becomes RGB(255, 0, 0). The index is unchecked; x and y must lie inside the
    // picture.
    return RGB((p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff);
}

int Picture::Count(const RECT& area, COLORREF colour) const {
    int count = 0;
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) count += At(x, y) == colour;
    }
    return count;
}

int Picture::CountBlends(const RECT& area, COLORREF background, COLORREF ink) const {
    int count = 0;
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) count += IsBlend(At(x, y), background, ink);
    }
    return count;
}

bool Picture::WriteBmp(const std::filesystem::path& path) const {
    const BITMAPINFO info = TopDown32(width_, height_);
    const DWORD pixelBytes = static_cast<DWORD>(pixels_.size() * sizeof pixels_[0]);
    BITMAPFILEHEADER file{};
    file.bfType = 0x4d42;  // "BM"
    // The pixels follow the two headers, 14 + 40 = 54 bytes in. A 245 x 296 picture has 290080
    // pixel bytes, so bfSize is 290134.
    file.bfOffBits = sizeof file + sizeof info.bmiHeader;
    file.bfSize = file.bfOffBits + pixelBytes;
    std::ofstream out(path, std::ios::binary);
    Put(out, file);
    Put(out, info.bmiHeader);
    out.write(reinterpret_cast<const char*>(pixels_.data()), pixelBytes);
    return static_cast<bool>(out);
}

bool IsBlend(COLORREF c, COLORREF background, COLORREF ink) {
    struct Channel {
        int Value, From, To;
    } const channels[] = {{GetRValue(c), GetRValue(background), GetRValue(ink)},
                          {GetGValue(c), GetGValue(background), GetGValue(ink)},
                          {GetBValue(c), GetBValue(background), GetBValue(ink)}};
    constexpr int Slack = 2;  // rounding
    for (const Channel& a : channels) {
        if (a.Value < std::min(a.From, a.To) - Slack || a.Value > std::max(a.From, a.To) + Slack) {
            return false;
        }
        // Channels that run between the same two levels are mixed alike.
        for (const Channel& b : channels) {
            // From blue (0, 0, 200) to yellow (255, 255, 0), red and green share the levels 0 to
            // 255: (128, 128, 100) passes, but (128, 60, 100) fails because they differ by 68.
            if (a.From == b.From && a.To == b.To && std::abs(a.Value - b.Value) > Slack) {
                return false;
            }
        }
    }
    return true;
}

ScopeWindow::ScopeWindow(int clientWidth, int clientHeight, const ScopeSizes& sizes) {
    // A class name can be registered only once per process, so the static runs this for the first
    // window and later ones reuse the class.
    static const ATOM registered = [] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = Procedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        windowClass.lpszClassName = WindowClass;
        return RegisterClassW(&windowClass);
    }();
    (void)registered;
    // A borderless window: its client area is exactly the size asked for.
    window_ = CreateWindowExW(0, WindowClass, L"", WS_POPUP, 0, 0, clientWidth, clientHeight,
                              nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    // Messages sent during creation find no pointer here and go to DefWindowProcW. The window
    // keeps this object's address, so the object must not move.
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    view_ = CreateScopeView(window_, sizes);
}

ScopeWindow::~ScopeWindow() {
    // Runs before the members are destroyed, so view_ still exists for messages sent while the
    // window closes.
    DestroyWindow(window_);
}

LRESULT CALLBACK ScopeWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<ScopeWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message != WM_PAINT || self == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    PAINTSTRUCT paint;
    // BeginPaint also validates the window; without it Windows would keep sending WM_PAINT.
    HDC dc = BeginPaint(window, &paint);
    self->view_.PaintScope(dc);
    EndPaint(window, &paint);
    ++self->paints_;
    return 0;
}

void ScopeWindow::Resize(int clientWidth, int clientHeight) {
    SetWindowPos(window_, nullptr, 0, 0, clientWidth, clientHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void ScopeWindow::Show() {
    ShowWindow(window_, SW_SHOWNOACTIVATE);
}

void ScopeWindow::Fill(COLORREF colour) {
    const SurfaceSize size = view_.Size();
    // The surface is one pixel larger than the client area each way, so its own size is used to
    // reach the last row and column.
    const RECT all{0, 0, size.Width, size.Height};
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(view_.SurfaceContext(), &all, brush);
    DeleteObject(brush);
}

Picture ScopeWindow::Snapshot() const {
    const SurfaceSize size = view_.Size();
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // Made from the screen's context, because a new memory context holds a monochrome bitmap and
    // would give another.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, size.Width, size.Height);
    HGDIOBJ original = SelectObject(dc, bitmap);
    view_.PaintScope(dc);
    // GetDIBits requires that the bitmap not be selected into a context.
    SelectObject(dc, original);

    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size.Width) * size.Height);
    BITMAPINFO info = TopDown32(size.Width, size.Height);
    GetDIBits(dc, bitmap, 0, size.Height, pixels.data(), &info, DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return Picture(size.Width, size.Height, std::move(pixels));
}

}  // namespace keylark::test
