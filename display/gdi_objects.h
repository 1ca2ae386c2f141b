// Owners for the GDI objects the scope keeps for the window's life. Each
// releases its handle exactly once; a selection puts back what it replaced,
// so nothing of ours is still selected when a context or object goes.
#pragma once

#include <windows.h>

#include <utility>

namespace keylark {

template <typename Handle>
class GdiObject {
  public:
    GdiObject() = default;
    explicit GdiObject(Handle handle) : handle_(handle) {}
    GdiObject(GdiObject&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    GdiObject& operator=(GdiObject&& other) noexcept {
        std::swap(handle_, other.handle_);
        return *this;
    }
    ~GdiObject() {
        if (handle_ != nullptr) DeleteObject(handle_);
    }

    Handle Get() const { return handle_; }

  private:
    Handle handle_ = nullptr;
};

using Pen = GdiObject<HPEN>;
using Brush = GdiObject<HBRUSH>;
using Font = GdiObject<HFONT>;

// A window's own drawing context, borrowed for as long as this lives.
class WindowContext {
  public:
    explicit WindowContext(HWND window) : window_(window), dc_(GetDC(window)) {}
    WindowContext(const WindowContext&) = delete;
    WindowContext& operator=(const WindowContext&) = delete;
    ~WindowContext() {
        if (dc_ != nullptr) ReleaseDC(window_, dc_);
    }

    HDC Get() const { return dc_; }

  private:
    HWND window_;
    HDC dc_;
};

// A memory context compatible with another, with a bitmap of its own selected
// for its whole life. Empty when either could not be made.
class MemorySurface {
  public:
    MemorySurface() = default;
    MemorySurface(HDC compatibleWith, int width, int height) {
        HDC dc = CreateCompatibleDC(compatibleWith);
        HBITMAP bitmap = CreateCompatibleBitmap(compatibleWith, width, height);
        if (dc == nullptr || bitmap == nullptr) {
            if (bitmap != nullptr) DeleteObject(bitmap);
            if (dc != nullptr) DeleteDC(dc);
            return;
        }
        dc_ = dc;
        bitmap_ = bitmap;
        original_ = SelectObject(dc_, bitmap_);
    }
    MemorySurface(MemorySurface&& other) noexcept
        : dc_(std::exchange(other.dc_, nullptr)),
          bitmap_(std::exchange(other.bitmap_, nullptr)),
          original_(std::exchange(other.original_, nullptr)) {}
    MemorySurface& operator=(MemorySurface&& other) noexcept {
        std::swap(dc_, other.dc_);
        std::swap(bitmap_, other.bitmap_);
        std::swap(original_, other.original_);
        return *this;
    }
    ~MemorySurface() {
        if (dc_ == nullptr) return;
        SelectObject(dc_, original_);
        DeleteDC(dc_);
        DeleteObject(bitmap_);
    }

    explicit operator bool() const { return dc_ != nullptr; }
    HDC Get() const { return dc_; }

  private:
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ original_ = nullptr;
};

// Selects an object for one drawing step.
class Selection {
  public:
    Selection(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
    Selection(const Selection&) = delete;
    Selection& operator=(const Selection&) = delete;
    ~Selection() {
        if (previous_ != nullptr) SelectObject(dc_, previous_);
    }

  private:
    HDC dc_;
    HGDIOBJ previous_;
};

}  // namespace keylark
