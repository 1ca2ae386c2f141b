// The program's icon as the build draws it: 16-colour images at 32 and 16
// pixels and 32-bit images with alpha at 16, 24, 32, 48 and 256 pixels, each
// three dots, three dashes and three dots in dark red on yellow.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "resource_ids.h"

namespace {

constexpr COLORREF Yellow = RGB(255, 255, 0);
constexpr COLORREF DarkRed = RGB(128, 0, 0);
// What a transparent pixel lets through: the surface the icon is drawn on.
constexpr COLORREF Behind = RGB(0, 0, 255);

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

const GroupIconHeader& IconGroup() {
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(IDI_KEYLARK), RT_GROUP_ICON);
    if (found == nullptr) std::abort();
    return *static_cast<const GroupIconHeader*>(LockResource(LoadResource(module, found)));
}

int SizeOf(const GroupIconEntry& entry) {
    return entry.Width == 0 ? 256 : entry.Width;
}

struct ImageKind {
    int Size;
    int BitCount;
};

// The 16-colour images come first, as they always have.
constexpr ImageKind Images[] = {{32, 4},  {16, 4},  {16, 32}, {24, 32},
                                {32, 32}, {48, 32}, {256, 32}};

TEST(Icon, Holds16ColourAnd32BitImagesOfEverySize) {
    const GroupIconHeader& group = IconGroup();
    ASSERT_EQ(group.Count, std::size(Images));
    for (std::size_t i = 0; i < std::size(Images); ++i) {
        const GroupIconEntry& entry = group.Entries[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(SizeOf(entry), Images[i].Size);
        EXPECT_EQ(entry.Height, entry.Width);
        EXPECT_EQ(entry.BitCount, Images[i].BitCount);
    }
}

// The colour of pixel (x, y) of one of the icon's images drawn at its own
// size over a blue surface.
class IconPixels {
  public:
    explicit IconPixels(const GroupIconEntry& entry)
        : size_(SizeOf(entry)), pixels_(size_ * size_) {
        HMODULE module = GetModuleHandleW(nullptr);
        HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(entry.Id), RT_ICON);
        auto* bits = static_cast<BYTE*>(LockResource(LoadResource(module, found)));
        HICON icon = CreateIconFromResourceEx(bits, SizeofResource(module, found), TRUE, 0x00030000,
                                              size_, size_, LR_DEFAULTCOLOR);
        Draw(icon);
        DestroyIcon(icon);
    }
    bool Loaded() const { return loaded_; }
    // (x, y) on the 32-unit square of the picture.
    COLORREF At(int x, int y) const { return pixels_[(y * size_ / 32) * size_ + x * size_ / 32]; }

  private:
    void Draw(HICON icon) {
        loaded_ = icon != nullptr;
        HDC screen = GetDC(nullptr);
        HDC dc = CreateCompatibleDC(screen);
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), size_, -size_, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        auto* raw = static_cast<std::uint32_t*>(bits);
        for (int i = 0; i < size_ * size_; ++i) raw[i] = 0x0000FF;  // blue
        HGDIOBJ previous = SelectObject(dc, bitmap);
        if (loaded_) DrawIconEx(dc, 0, 0, icon, size_, size_, 0, nullptr, DI_NORMAL);
        GdiFlush();
        for (int i = 0; i < size_ * size_; ++i) {
            const std::uint32_t p = raw[i];
            pixels_[i] = RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
        }
        SelectObject(dc, previous);
        DeleteObject(bitmap);
        DeleteDC(dc);
        ReleaseDC(nullptr, screen);
    }

    int size_;
    std::vector<COLORREF> pixels_;
    bool loaded_ = false;
};

int Distance(COLORREF a, COLORREF b) {
    return std::abs(GetRValue(a) - GetRValue(b)) + std::abs(GetGValue(a) - GetGValue(b)) +
           std::abs(GetBValue(a) - GetBValue(b));
}

// Of yellow, dark red and the surface behind, the one a pixel is nearest:
// the 32-bit images smooth their edges.
COLORREF Nearest(COLORREF colour) {
    COLORREF best = Behind;
    for (COLORREF c : {Yellow, DarkRed}) {
        if (Distance(colour, c) < Distance(colour, best)) best = c;
    }
    return best;
}

TEST(Icon, EveryImageShowsDotsDashesDotsOnYellow) {
    const GroupIconHeader& group = IconGroup();
    for (std::size_t i = 0; i < group.Count; ++i) {
        const GroupIconEntry& entry = group.Entries[i];
        const IconPixels icon(entry);
        ASSERT_TRUE(icon.Loaded()) << SizeOf(entry) << " px image " << i;
        // The 16-colour images fill the square; the 32-bit ones round its corners.
        const COLORREF corner = entry.BitCount == 4 ? Yellow : Behind;
        struct Spot {
            int X, Y;
            COLORREF Colour;
        };
        const Spot spots[] = {
            {0, 0, corner},   {31, 31, corner},  {16, 0, Yellow},    // the field
            {6, 6, DarkRed},  {16, 6, DarkRed},  {26, 6, DarkRed},   // dots
            {11, 6, Yellow},                                         // between two dots
            {4, 16, DarkRed}, {16, 16, DarkRed}, {28, 16, DarkRed},  // dashes
            {16, 11, Yellow},                                        // between the rows
            {6, 26, DarkRed}, {26, 26, DarkRed},                     // dots again
        };
        for (const Spot& spot : spots) {
            const COLORREF seen = icon.At(spot.X, spot.Y);
            const auto where = ::testing::Message()
                               << SizeOf(entry) << " px " << entry.BitCount << "-bit image at ("
                               << spot.X << ", " << spot.Y << ")";
            if (entry.BitCount == 4) {
                EXPECT_EQ(seen, spot.Colour) << where;
            } else if (spot.Colour == Behind) {
                // A corner pixel is covered in part: the surface shows through.
                EXPECT_LT(Distance(seen, Behind), Distance(Yellow, Behind) / 2) << where;
            } else {
                EXPECT_EQ(Nearest(seen), spot.Colour) << where;
            }
        }
    }
}

}  // namespace
