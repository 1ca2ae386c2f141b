// Both programs as files: the version record that Explorer's Details tab
// shows, the manifest the loader reads (common controls 6, the user's own
// rights, Windows 7 to 11, no DPI awareness) and the icon's seven images.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <string_view>

#include "keylark_version.h"
#include "windows_test_support.h"

namespace {

// File and Description hold what the version record must say word for word; the path to open comes
// from the environment through Variable, not from File.
struct Program {
    const char* Variable;  // the build names the file here
    const wchar_t* File;
    const wchar_t* Description;
};

// Every test below loops over this table, so a program added here gets the version, manifest and
// icon checks at once.
constexpr Program Programs[] = {
    {"KEYLARK_DESKTOP_EXE", L"keylark_desktop.exe", L"Keylark Morse decoder (desktop)"},
    {"KEYLARK_HANDHELD_EXE", L"keylark_handheld.exe", L"Keylark Morse decoder (handheld)"},
};

// Copies character by character with no code page conversion, which is right only for ASCII text
// such as a version number.
std::wstring Widen(std::string_view text) {
    return {text.begin(), text.end()};
}

// Holds a copy of the file's version block, read once by the constructor. Check Found() before
// calling Fixed() or Text(), which look values up inside that copy.
class VersionRecord {
  public:
    explicit VersionRecord(const std::wstring& path) {
        DWORD ignored = 0;
        // The size is 0 when the file is missing or has no version record; the buffer then stays
        // empty and the read below is skipped.
        data_.resize(GetFileVersionInfoSizeW(path.c_str(), &ignored));
        found_ =
            !data_.empty() &&
            GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(data_.size()), data_.data());
    }
    bool Found() const { return found_; }
    // The pointer returned leads into data_, so it is good only as long as this object lives. Null
    // means that the root block is absent or too short.
    const VS_FIXEDFILEINFO* Fixed() {
        void* value = nullptr;
        UINT bytes = 0;
        if (!VerQueryValueW(data_.data(), L"\\", &value, &bytes) ||
            bytes < sizeof(VS_FIXEDFILEINFO)) {
            return nullptr;
        }
        return static_cast<const VS_FIXEDFILEINFO*>(value);
    }
    // A value of the US English, Unicode block.
    std::wstring Text(const wchar_t* name) {
        const std::wstring key = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
        void* value = nullptr;
        UINT characters = 0;
        // A missing or empty value gives an empty string, so the caller's comparison fails instead
        // of reading through a null pointer.
        if (!VerQueryValueW(data_.data(), key.c_str(), &value, &characters) || characters == 0) {
            return {};
        }
        // Building the wstring copies up to the terminating null, so unlike the result of Fixed()
        // the text outlives the record.
        return static_cast<const wchar_t*>(value);
    }

  private:
    // Used as a plain byte buffer; the block inside is binary, not text.
    std::string data_;
    bool found_ = false;
};

TEST(ProgramResources, TheVersionRecordNamesTheProgramAndTheBuildsVersion) {
    // MAKELONG takes the low word first, so the major number lands in the high word: version 1.2.3
    // gives 0x00010002 here and 0x00030000 below.
    const DWORD versionHigh = MAKELONG(KEYLARK_VERSION_MINOR, KEYLARK_VERSION_MAJOR);
    const DWORD versionLow = MAKELONG(0, KEYLARK_VERSION_PATCH);
    for (const Program& program : Programs) {
        SCOPED_TRACE(program.Variable);
        const std::wstring path = keylark::test::ProgramPath(program.Variable);
        ASSERT_FALSE(path.empty());
        VersionRecord record(path);
        ASSERT_TRUE(record.Found());
        const VS_FIXEDFILEINFO* fixed = record.Fixed();
        ASSERT_NE(fixed, nullptr);
        EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
        EXPECT_EQ(fixed->dwFileVersionMS, versionHigh);
        EXPECT_EQ(fixed->dwFileVersionLS, versionLow);
        EXPECT_EQ(fixed->dwProductVersionMS, versionHigh);
        EXPECT_EQ(fixed->dwProductVersionLS, versionLow);
        EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
        EXPECT_EQ(record.Text(L"FileVersion"), Widen(KEYLARK_VERSION));
        EXPECT_EQ(record.Text(L"ProductVersion"), Widen(KEYLARK_VERSION));
        EXPECT_EQ(record.Text(L"ProductName"), L"Keylark");
        EXPECT_EQ(record.Text(L"FileDescription"), program.Description);
        EXPECT_EQ(record.Text(L"OriginalFilename"), program.File);
        EXPECT_EQ(record.Text(L"LegalCopyright"), L"Copyright (C) 2026 The Keylark developers");
    }
}

// The program's file loaded as data, so none of its code runs.
class ProgramFile {
  public:
    explicit ProgramFile(const std::wstring& path)
        : module_(LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) {}
    ~ProgramFile() {
        if (module_ != nullptr) FreeLibrary(module_);
    }
    // A copy would free the same module a second time in its destructor.
    ProgramFile(const ProgramFile&) = delete;
    ProgramFile& operator=(const ProgramFile&) = delete;

    bool Loaded() const { return module_ != nullptr; }
    // The view points into the loaded module and must not outlive this object. A resource that is
    // not found gives an empty view. FindResourceW takes the name before the type, the reverse of
    // the order here.
    std::string_view Resource(const wchar_t* type, const wchar_t* name) const {
        HRSRC found = FindResourceW(module_, name, type);
        if (found == nullptr) return {};
        return {static_cast<const char*>(LockResource(LoadResource(module_, found))),
                SizeofResource(module_, found)};
    }

  private:
    HMODULE module_;
};

TEST(ProgramResources, TheManifestAsksForCommonControls6AndTheUsersRightsOnWindows7To11) {
    // Windows 7, 8, 8.1, and 10 with 11.
    const char* const systems[] = {
        "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
        "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"};
    for (const Program& program : Programs) {
        SCOPED_TRACE(program.Variable);
        const ProgramFile file(keylark::test::ProgramPath(program.Variable));
        ASSERT_TRUE(file.Loaded());
        // An executable's manifest has to carry this id for the loader to use it when the process
        // is created.
        const std::string_view manifest =
            file.Resource(RT_MANIFEST, CREATEPROCESS_MANIFEST_RESOURCE_ID);
        ASSERT_FALSE(manifest.empty());
        // A plain byte search, so the quotes, spacing and attribute order in the manifest must
        // match the text exactly.
        const auto holds = [&](std::string_view text) {
            return manifest.find(text) != std::string_view::npos;
        };
        EXPECT_TRUE(holds("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""));
        EXPECT_TRUE(holds("<requestedExecutionLevel level=\"asInvoker\""));
        for (const char* system : systems) EXPECT_TRUE(holds(system)) << system;
        // Laid out in fixed pixels: Windows scales the windows on large displays.
        EXPECT_FALSE(holds("dpiAware"));
        EXPECT_FALSE(holds("dpiAwareness"));
    }
}

TEST(ProgramResources, TheIconHoldsItsSevenImages) {
    for (const Program& program : Programs) {
        SCOPED_TRACE(program.Variable);
        const ProgramFile file(keylark::test::ProgramPath(program.Variable));
        ASSERT_TRUE(file.Loaded());
        const std::string_view group = file.Resource(RT_GROUP_ICON, MAKEINTRESOURCEW(101));
        // The group's header is 6 bytes long; this check must precede the read of the count inside
        // it.
        ASSERT_GE(group.size(), 6u);
        // The header is three WORDs, the last of them the image count, hence byte 4.
        const WORD count = *reinterpret_cast<const WORD*>(group.data() + 4);
        EXPECT_EQ(count, 7);
        // Each image has a 14-byte entry after the header, so seven images make 6 + 14 * 7 = 104
        // bytes.
        EXPECT_EQ(group.size(), 6u + 14u * count);
    }
}

}  // namespace
