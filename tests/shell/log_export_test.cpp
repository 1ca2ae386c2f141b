// Save Log through the dialog and date seams: the file's layout, its
// replacement, cancelling, the 8-bit conversion and the failure boxes.
#include "log_export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/decoder.h"
#include "core/decoder_outlet.h"
#include "core/text_output.h"
#include "shell_fakes.h"
#include "shell_variant.h"

namespace keylark {
namespace {

namespace fs = std::filesystem;
using test::Fake;

std::string ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class SaveLogTest : public ::testing::Test {
  public:
    void SetUp() override {
        how.Seams = &seams;
        folder = fs::temp_directory_path() /
                 ("keylark-save-" + std::to_string(GetCurrentProcessId()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    // The user picks this file in the dialog.
    fs::path Choose(const wchar_t* name) {
        Fake.FileNameChosen = (folder / name).wstring();
        return folder / name;
    }

    void AddWords(int count) {
        DecoderOutlet quiet;
        for (int i = 1; i <= count; ++i) {
            decoder.Text.WordBuffer.Clear();
            std::u16string word = u"W";
            for (const char digit : std::to_string(i)) word += static_cast<char16_t>(digit);
            decoder.Text.WordBuffer.Append(word);
            CompleteWord(decoder, quiet);
        }
    }

    ShellSeams seams = test::FakeSeams();
    LogExport how;
    Decoder decoder;
    fs::path folder;
};

TEST_F(SaveLogTest, OffersTheDialogItsSettings) {
    how.Owner = reinterpret_cast<HWND>(0x1234);
    how.InitialFolder = L"C:\\users\\Documents";
    SaveLog(how, decoder.Text);

    ASSERT_EQ(Fake.DialogRuns, 1);
    const OPENFILENAMEW& d = Fake.DialogSeen;
    EXPECT_EQ(d.lStructSize, OPENFILENAME_SIZE_VERSION_400W);
    EXPECT_LT(d.lStructSize, sizeof(OPENFILENAMEW));  // the older form, without the extended fields
    EXPECT_EQ(d.hwndOwner, how.Owner);
    EXPECT_EQ(std::wstring(d.lpstrFilter, 25), std::wstring(L"Log files (*.log)\0*.log\0\0", 25));
    EXPECT_EQ(Fake.FileNameOffered, L"Morse.log");
    EXPECT_EQ(d.nMaxFile, 260u);
    EXPECT_EQ(Fake.InitialFolderSeen, L"C:\\users\\Documents");
    EXPECT_STREQ(d.lpstrTitle, L"Save Chart As");
    EXPECT_EQ(d.Flags, static_cast<DWORD>(OFN_HIDEREADONLY));
    EXPECT_STREQ(d.lpstrDefExt, L"log");
    EXPECT_EQ(d.lpstrCustomFilter, nullptr);
    EXPECT_EQ(d.lpfnHook, nullptr);
}

TEST_F(SaveLogTest, CancellingTouchesNothing) {
    const fs::path untouched = folder / L"Morse.log";
    std::ofstream(untouched) << "earlier";
    SaveLog(how, decoder.Text);
    EXPECT_EQ(ReadBytes(untouched), "earlier");
    EXPECT_TRUE(Fake.Boxes.empty());
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST_F(SaveLogTest, WritesTheHeaderLineThenTheLog) {
    const fs::path file = Choose(L"qso.log");
    AddWords(11);
    SaveLog(how, decoder.Text);

    // The header ends in a lone line feed; the tenth word shares its line with the eleventh.
    EXPECT_EQ(ReadBytes(file),
              "Tuesday, 22 December 2026 13:45:00\n"
              "W1 \r\nW2 \r\nW3 \r\nW4 \r\nW5 \r\nW6 \r\nW7 \r\nW8 \r\nW9 \r\nW10 W11 \r\n");
    EXPECT_TRUE(Fake.Boxes.empty());
    EXPECT_EQ(decoder.Text.WordCount, 11);  // the log is only read
}

TEST_F(SaveLogTest, ReplacesAnExistingFile) {
    const fs::path file = Choose(L"Morse.log");
    std::ofstream(file) << std::string(5000, 'x');
    SaveLog(how, decoder.Text);
    EXPECT_EQ(ReadBytes(file), "Tuesday, 22 December 2026 13:45:00\n");
}

// The log is read when it is written, not when the dialog opens: words
// decoded while the dialog is open are saved too.
TEST_F(SaveLogTest, SavesWhatWasDecodedWhileTheDialogWasOpen) {
    const fs::path file = Choose(L"late.log");
    static SaveLogTest* self;
    self = this;
    seams.RunSaveDialog = [](LPOPENFILENAMEW dialog) {
        self->AddWords(1);
        return test::FakeSaveDialog(dialog);
    };
    SaveLog(how, decoder.Text);
    EXPECT_EQ(ReadBytes(file), "Tuesday, 22 December 2026 13:45:00\nW1 \r\n");
}

struct ConversionCase {
    const wchar_t* Date;
    const char* Expected;
    const char* Why;
};

class HeaderConversionTest : public SaveLogTest,
                             public ::testing::WithParamInterface<ConversionCase> {};

TEST_P(HeaderConversionTest, WritesEachCharacterAsOneByte) {
    const fs::path file = Choose(L"header.log");
    Fake.Date = GetParam().Date;
    Fake.Time = L"9:05";
    AddWords(1);
    SaveLog(how, decoder.Text);
    EXPECT_EQ(ReadBytes(file), std::string(GetParam().Expected) + " 9:05\nW1 \r\n")
        << GetParam().Why;
}

INSTANTIATE_TEST_SUITE_P(
    DateTexts, HeaderConversionTest,
    ::testing::Values(
        ConversionCase{L"22. M\u00e4rz 2026", "22. M\xe4rz 2026", "U+00E4 is the byte 0xE4"},
        ConversionCase{L"\u00ff\u0100", "\xff?", "U+00FF is the last character that fits"},
        ConversionCase{L"\u0394\u03b5\u03ba", "???",
                       "Greek letters become ?, the rest still written"},
        ConversionCase{L"a\U0001F600b", "a?b", "a pair of surrogates is one character"}));

TEST_F(SaveLogTest, TellsWhenTheFileCannotBeCreated) {
    Fake.FileNameChosen = (folder / L"missing" / L"Morse.log").wstring();
    SaveLog(how, decoder.Text);
    ASSERT_EQ(Fake.Boxes.size(), 1u);
    EXPECT_EQ(Fake.Boxes[0].Owner, nullptr);
    EXPECT_EQ(Fake.Boxes[0].Text, L"Cannot create Log File");
    EXPECT_EQ(Fake.Boxes[0].Caption, L"Error");
    EXPECT_EQ(Fake.Boxes[0].Type, static_cast<UINT>(MB_OK));
}

TEST_F(SaveLogTest, TellsWhenAWriteFailsOrFallsShort) {
    for (auto mode : {test::FakePlatform::Write::Fails, test::FakePlatform::Write::Short}) {
        const fs::path file = Choose(L"full.log");
        Fake.Boxes.clear();
        Fake.WriteMode = mode;
        AddWords(3);
        SaveLog(how, decoder.Text);
        ASSERT_EQ(Fake.Boxes.size(), 1u);
        EXPECT_EQ(Fake.Boxes[0].Text, L"Cannot write Log File");
        EXPECT_EQ(Fake.Boxes[0].Caption, L"Error");
        EXPECT_EQ(Fake.Boxes[0].Owner, nullptr);
        // Closed: a file still open without sharing could not be removed.
        EXPECT_TRUE(DeleteFileW(file.c_str()));
    }
}

// Once through the platform's own dialog: a user who finds it open in the
// Documents folder, types a name without an extension and presses Save.
TEST_F(SaveLogTest, SavesThroughTheRealDialog) {
    seams = ShellSeams{};  // the real dialog, date, time and writes
    how.InitialFolder = DesktopShell.SaveDialogFolder();
    ASSERT_FALSE(how.InitialFolder.empty());
    AddWords(1);
    const std::wstring typed = (folder / L"qso").wstring();

    std::wstring openedIn;
    std::thread user([&] {
        HWND dialog = nullptr;
        // Shown once its controls are made.
        for (int tries = 0; tries < 500 && !(dialog && IsWindowVisible(dialog)); ++tries) {
            Sleep(20);
            dialog = FindWindowW(L"#32770", L"Save Chart As");
        }
        if (dialog == nullptr) return;
        std::array<wchar_t, MAX_PATH> current{};
        SendMessageW(dialog, CDM_GETFOLDERPATH, current.size(),
                     reinterpret_cast<LPARAM>(current.data()));
        openedIn = current.data();
        constexpr int fileNameBox = 0x47C;  // cmb13, the name the user types
        SetDlgItemTextW(dialog, fileNameBox, typed.c_str());
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
    });
    SaveLog(how, decoder.Text);
    user.join();

    EXPECT_EQ(fs::path(openedIn), fs::path(how.InitialFolder));
    const std::string saved = ReadBytes(folder / L"qso.log");  // the extension added
    const std::size_t headerEnd = saved.find('\n');
    ASSERT_NE(headerEnd, std::string::npos);
    EXPECT_EQ(saved.find('\r'), saved.size() - 2);  // the header's line feed stands alone
    EXPECT_NE(saved.substr(0, headerEnd).find(' '), std::string::npos);  // date, blank, time
    EXPECT_EQ(saved.substr(headerEnd + 1), "W1 \r\n");
}

}  // namespace
}  // namespace keylark
