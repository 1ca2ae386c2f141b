// The program's icon as the build draws it: two 16-colour images, three dots,
// three dashes and three dots in dark red on yellow.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <vector>

#include "resource_ids.h"

namespace {

constexpr COLORREF Yellow = RGB(255, 255, 0);
constexpr COLORREF DarkRed = RGB(128, 0, 0);

#pragma pack(push, 2)
struct GroupIconEntry {
    BYTE Width, Height, ColourCount, Reserved;
    WORD Planes, BitCount;
    DWORD Bytes;
    WORD Id;
};
struct GroupIconHeader {
    WORD Reserved, Type, Count;
    GroupIconEntry Entries[1];
};
#pragma pack(pop)

TEST(Icon, HoldsA32And16PixelImageIn16Colours) {
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(IDI_KEYLARK), RT_GROUP_ICON);
    ASSERT_NE(found, nullptr);
    const auto* group =
        static_cast<const GroupIconHeader*>(LockResource(LoadResource(module, found)));
    ASSERT_EQ(group->Count, 2);
    for (int i = 0; i < 2; ++i) {
        const GroupIconEntry& entry = group->Entries[i];
        EXPECT_EQ(entry.Width, i == 0 ? 32 : 16);
        EXPECT_EQ(entry.Height, entry.Width);
        EXPECT_EQ(entry.BitCount, 4);
    }
}

// The colour of pixel (x, y) of the icon drawn at its own size.
class IconPixels {
  public:
    explicit IconPixels(int size) : size_(size), pixels_(size * size) {
        HICON icon =
            static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_KEYLARK),
                                          IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
        HDC screen = GetDC(nullptr);
        HDC dc = CreateCompatibleDC(screen);
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), size, -size, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ previous = SelectObject(dc, bitmap);
        DrawIconEx(dc, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
        GdiFlush();
        const auto* raw = static_cast<const std::uint32_t*>(bits);
        for (int i = 0; i < size * size; ++i) {
            const std::uint32_t p = raw[i];
            pixels_[i] = RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
        }
        SelectObject(dc, previous);
        DeleteObject(bitmap);
        DeleteDC(dc);
        ReleaseDC(nullptr, screen);
        DestroyIcon(icon);
    }
    // (x, y) on the 32-unit square of the picture.
    COLORREF At(int x, int y) const { return pixels_[(y * size_ / 32) * size_ + x * size_ / 32]; }

  private:
    int size_;
    std::vector<COLORREF> pixels_;
};

TEST(Icon, ShowsDotsDashesDotsOnYellow) {
    for (int size : {32, 16}) {
        const IconPixels icon(size);
        struct Spot {
            int X, Y;
            COLORREF Colour;
        };
        const Spot spots[] = {
            {0, 0, Yellow},   {31, 31, Yellow},                      // the field
            {6, 6, DarkRed},  {16, 6, DarkRed},  {26, 6, DarkRed},   // dots
            {11, 6, Yellow},                                         // between two dots
            {4, 16, DarkRed}, {16, 16, DarkRed}, {28, 16, DarkRed},  // dashes
            {16, 11, Yellow},                                        // between the rows
            {6, 26, DarkRed}, {26, 26, DarkRed},                     // dots again
        };
        for (const Spot& spot : spots) {
            EXPECT_EQ(icon.At(spot.X, spot.Y), spot.Colour)
                << size << " px image at (" << spot.X << ", " << spot.Y << ")";
        }
    }
}

}  // namespace
