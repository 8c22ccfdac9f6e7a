// moonline.exe's resources, as Windows reads them: the icon at each size
// the asset maker paints, and version information from the project's.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <windows.h>

namespace {

#pragma pack(push, 2)
// The head of an icon group resource, 6 bytes, with the entries directly behind it.
struct IconGroupHeader {
    WORD reserved;
    WORD type;
    WORD count;
};
// One picture's entry. Packed to 2 bytes it takes 14; with default alignment the compiler would
// pad it to 16, and every entry after the first would be read from the wrong place.
struct IconGroupEntry {
    BYTE width;
    BYTE height;
    BYTE colours;
    BYTE reserved;
    WORD planes;
    WORD bitsPerPixel;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

}  // namespace

TEST(GameResources, TheIconAtEachSize)
{
    // Maps the program as data, so its resources can be read without running its code.
    HMODULE exe = LoadLibraryExA(MOONLINE_EXE, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(exe, nullptr) << "cannot open " << MOONLINE_EXE << ": error " << GetLastError();
    HRSRC group = FindResourceA(exe, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(14));  // RT_GROUP_ICON
    ASSERT_NE(group, nullptr);
    // LockResource gives a pointer into the mapped module, not a copy, so the header and entries
    // may be used only until FreeLibrary.
    const auto* header = static_cast<const IconGroupHeader*>(LockResource(LoadResource(exe, group)));
    ASSERT_NE(header, nullptr);
    ASSERT_EQ(header->type, 1);
    const auto* entries = reinterpret_cast<const IconGroupEntry*>(header + 1);
    std::vector<int> sizes;
    for (WORD i = 0; i < header->count; ++i) {
        // The width is a single byte, which cannot hold 256, so that size is stored as 0.
        sizes.push_back(entries[i].width == 0 ? 256 : entries[i].width);
        EXPECT_EQ(entries[i].bitsPerPixel, 32);
        // The group only describes the pictures; each lies in an icon resource of its own under
        // the entry's id.
        EXPECT_NE(FindResourceA(exe, MAKEINTRESOURCEA(entries[i].id), MAKEINTRESOURCEA(3)), nullptr);  // RT_ICON
    }
    // Compares the order as well as the sizes.
    EXPECT_EQ(sizes, (std::vector<int>{32, 48, 64, 128, 256}));
    FreeLibrary(exe);
}

TEST(GameResources, VersionInformationFromTheProject)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(MOONLINE_EXE, &ignored);
    ASSERT_GT(size, 0u) << "no version information: error " << GetLastError();
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoA(MOONLINE_EXE, 0, size, info.data()));

    // VerQueryValueA sets this to point into info, which must stay alive and unresized while it is
    // used.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    // Each DWORD packs two 16-bit numbers: 0x00010002 and 0x00030000 give "1.2.3". The fourth
    // number, the low word of the second, is not compared.
    const std::string numbers = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                                std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                                std::to_string(HIWORD(fixed->dwFileVersionLS));
    EXPECT_EQ(numbers, MOONLINE_VERSION);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    for (const char* name : {"ProductVersion", "FileVersion", "ProductName", "OriginalFilename"}) {
        char* value = nullptr;
        // The middle part selects the string table by language and code page, in hex.
        const std::string query = std::string("\\StringFileInfo\\040904B0\\") + name;
        ASSERT_TRUE(VerQueryValueA(info.data(), query.c_str(), reinterpret_cast<void**>(&value), &length)) << name;
        const std::string text(value);
        if (std::string(name).find("Version") != std::string::npos) {
            EXPECT_EQ(text, MOONLINE_VERSION) << name;
        } else {
            EXPECT_EQ(text, std::string(name) == "ProductName" ? "Moonline" : "moonline.exe");
        }
    }
}

TEST(GameResources, AManifestAwareOfEachMonitorsScaling)
{
    HMODULE exe = LoadLibraryExA(MOONLINE_EXE, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(exe, nullptr) << "cannot open " << MOONLINE_EXE << ": error " << GetLastError();
    // The one Windows reads as it starts the program.
    HRSRC found = FindResourceA(exe, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));  // RT_MANIFEST
    ASSERT_NE(found, nullptr) << "no manifest";
    const auto* bytes = static_cast<const char*>(LockResource(LoadResource(exe, found)));
    ASSERT_NE(bytes, nullptr);
    // Resource data need not end in a zero byte, so the string takes its length from the
    // resource's size.
    const std::string manifest(bytes, SizeofResource(exe, found));
    EXPECT_NE(manifest.find(">PerMonitorV2, PerMonitor</dpiAwareness>"), std::string::npos) << manifest;
    EXPECT_NE(manifest.find(">true/pm</dpiAware>"), std::string::npos) << manifest;
    // A manifest's version has four parts, so a project version of 1.2.3 must appear here as
    // 1.2.3.0.
    EXPECT_NE(manifest.find("version=\"" MOONLINE_VERSION ".0\""), std::string::npos) << manifest;
    FreeLibrary(exe);
}
