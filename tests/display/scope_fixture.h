// A hidden window of an exact client size with its scope view, and the
// scope's picture read back through the view's own paint copy.
#pragma once

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "display/scope_view.h"

namespace keylark::test {

// A colour no drawing step uses: whatever still shows it was left alone.
inline constexpr COLORREF Untouched = RGB(255, 0, 255);

class Picture {
  public:
    Picture(int width, int height, std::vector<std::uint32_t> pixels);

    int Width() const { return width_; }
    int Height() const { return height_; }
    COLORREF At(int x, int y) const;
    // How many pixels of the rectangle (right and bottom excluded) have the colour.
    int Count(const RECT& area, COLORREF colour) const;
    // How many are the background, the ink or an anti-aliased mix of the two.
    int CountBlends(const RECT& area, COLORREF background, COLORREF ink) const;
    // Writes a 32-bit top-down BMP file; false if it could not be written.
    bool WriteBmp(const std::filesystem::path& path) const;

  private:
    int width_;
    int height_;
    std::vector<std::uint32_t> pixels_;  // 0x00RRGGBB, top row first
};

// Text is drawn anti-aliased: its edges mix the ink with the background. Each
// channel lies between the two colours' levels, and channels between the same
// levels (red and green from blue to yellow) stay equal.
bool IsBlend(COLORREF c, COLORREF background, COLORREF ink);

class ScopeWindow {
  public:
    explicit ScopeWindow(int clientWidth, int clientHeight,
                         const ScopeSizes& sizes = DesktopScopeSizes);
    ScopeWindow(const ScopeWindow&) = delete;
    ScopeWindow& operator=(const ScopeWindow&) = delete;
    ~ScopeWindow();

    HWND Window() const { return window_; }
    ScopeView& View() { return view_; }
    const ScopeLayout& Layout() const { return view_.Layout(); }
    int Paints() const { return paints_; }

    // The layout follows the client rectangle; the surface keeps its size.
    void Resize(int clientWidth, int clientHeight);
    void Show();
    // Paints the whole surface in one colour, to see what a tick leaves alone.
    void Fill(COLORREF colour);
    Picture Snapshot() const;

  private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND window_ = nullptr;
    ScopeView view_;
    int paints_ = 0;
};

}  // namespace keylark::test
