// The Windows tests run under Wine with the null graphics driver and a private
// PulseAudio server (tests/services/with-services.sh). These checks say plainly
// when that harness, rather than the program, is what broke.
#include <windows.h>
#include <mmsystem.h>

#include <cstdlib>

#include <gtest/gtest.h>

namespace {

// The scope picture is drawn into a memory context and copied out; that must
// work with no display at all.
TEST(WineEnvironment, MemoryDrawingContextKeepsWhatIsDrawn) {
    HDC screen = GetDC(nullptr);
    ASSERT_NE(screen, nullptr);
    HDC memory = CreateCompatibleDC(screen);
    ASSERT_NE(memory, nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 16, 16);
    ASSERT_NE(bitmap, nullptr);
    HGDIOBJ previous = SelectObject(memory, bitmap);

    const COLORREF green = RGB(0, 255, 0);
    HBRUSH brush = CreateSolidBrush(green);
    RECT square{4, 4, 8, 8};
    FillRect(memory, &square, brush);
    EXPECT_EQ(GetPixel(memory, 5, 5), green);
    EXPECT_EQ(GetPixel(memory, 0, 0), RGB(0, 0, 0));

    DeleteObject(brush);
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
}

// The text pane is an "edit" control; the null driver must still give windows.
TEST(WineEnvironment, EditControlHoldsItsText) {
    HWND edit = CreateWindowExW(0, L"EDIT", L"", WS_OVERLAPPEDWINDOW | ES_MULTILINE, 0, 0, 200,
                                100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(edit, nullptr);
    SetWindowTextW(edit, L"CQ CQ");
    wchar_t text[16]{};
    EXPECT_EQ(GetWindowTextW(edit, text, 16), 5);
    EXPECT_STREQ(text, L"CQ CQ");
    DestroyWindow(edit);
}

// Without a sound server waveInOpen fails with result 2 (no device), so this
// tells a missing PulseAudio apart from a capture fault.
TEST(WineEnvironment, WaveInputOpensInTheDecoderFormat) {
    ASSERT_NE(std::getenv("PULSE_SERVER"), nullptr)
        << "run the Windows tests through tests/services/with-services.sh";

    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 1;
    format.nSamplesPerSec = 8000;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 2;
    format.nAvgBytesPerSec = 16000;
    HWAVEIN device = nullptr;
    ASSERT_EQ(waveInOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL),
              MMSYSERR_NOERROR);
    EXPECT_EQ(waveInClose(device), MMSYSERR_NOERROR);
}

}  // namespace
