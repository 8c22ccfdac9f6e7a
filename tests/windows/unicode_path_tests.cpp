// Paths outside the ANSI code page: a replay and Log.txt in a folder named
// in Japanese or with accents, saved, looked at and read back by the UTF-8
// names the player gave, and found under those names by Windows itself.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <windows.h>

#include "log.h"
#include "replay_save.h"
#include "temp_folder.h"
#include "whole_file.h"
#include "windows/wide_text.h"

namespace {

struct UnicodeName {
    const char* utf8;
    const wchar_t* wide;
};

constexpr UnicodeName Names[] = {
    {"リプレイ", L"リプレイ"},
    {"répétition", L"répétition"},
};

std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(UnicodePaths, AReplayAndTheLogKeepTheirNamesInAFolderOfAnyName)
{
    const TempFolder temp{"moonline-unicode"};
    const std::wstring base = temp.path().wstring();
    for (const UnicodeName& name : Names) {
        SCOPED_TRACE(name.utf8);
        const std::wstring wideFolder = base + L"\\" + name.wide;
        ASSERT_TRUE(CreateDirectoryW(wideFolder.c_str(), nullptr)) << "error " << GetLastError();
        const std::string folder = Utf8FromWide(base) + "\\" + name.utf8;
        const std::string replay = folder + "\\" + name.utf8 + ".rpl";

        std::string why;
        EXPECT_TRUE(ReplayPathUsable(replay, &why)) << why;
        const std::vector<std::uint8_t> bytes{'r', 'p', 'l', 0, 0xff, '\n'};
        ASSERT_TRUE(SaveReplayFile(replay, bytes, &why)) << why;
        std::vector<unsigned char> read;
        EXPECT_EQ(ReadWholeFile(replay.c_str(), 64, &read).outcome, WholeFile::Read);
        EXPECT_EQ(read, std::vector<unsigned char>(bytes.begin(), bytes.end()));
        // A folder, by its name, is no file to read.
        EXPECT_EQ(ReadWholeFile(folder.c_str(), 64, &read).outcome, WholeFile::NotAFile);

        LogOpen((folder + "\\Log.txt").c_str(), LogMode::Recreate);
        LogLine("replay: %s", replay.c_str());
        LogClose();
        EXPECT_EQ(ReadAll(std::filesystem::path(wideFolder) / L"Log.txt"), "replay: " + replay + "\n");

        // Under the names given, and nothing else beside them.
        std::set<std::wstring> found;
        for (const auto& entry : std::filesystem::directory_iterator(wideFolder)) {
            found.insert(entry.path().filename().wstring());
        }
        EXPECT_EQ(found, (std::set<std::wstring>{std::wstring(name.wide) + L".rpl", L"Log.txt"}));
    }
}
