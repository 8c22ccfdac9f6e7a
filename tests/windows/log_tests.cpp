// Log.txt as Windows opens it: recreated empty at a start, and shared, so
// that a second copy's line lands after the running copy's lines and
// neither overwrites the other.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <windows.h>

#include "log.h"
#include "temp_folder.h"

namespace {

std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class LogFile : public ::testing::Test {
protected:
    void TearDown() override { LogClose(); }
    TempFolder folder{"moonline-log"};
    const std::filesystem::path& folder_ = folder.path();
    std::string path_ = (folder_ / "Log.txt").string();
};

}  // namespace

TEST_F(LogFile, RecreatedEmptyAtAStartWithOneLineEnding)
{
    std::ofstream(path_, std::ios::binary) << "an older run's story\r\n";
    LogOpen(path_.c_str(), LogMode::Recreate);
    LogLine("start: %s", "windowed");
    LogLine("image %s: %dx%d", "data\\BG.png", 640, 480);
    LogLine("controllers: %zu", std::size_t{2});  // C99 conversions, as the platform uses them
    EXPECT_EQ(ReadAll(path_), "start: windowed\nimage data\\BG.png: 640x480\ncontrollers: 2\n");
}

TEST_F(LogFile, ASecondWriterAddsToTheEndWhileTheFirstHoldsItOpen)
{
    LogOpen(path_.c_str(), LogMode::Recreate);
    LogLine("first copy started");

    // What a second copy does: open the same file to add its reason.
    HANDLE second = CreateFileA(path_.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(second, INVALID_HANDLE_VALUE) << "error " << GetLastError();
    const char line[] = "start failed: another copy\n";
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(second, line, sizeof line - 1, &written, nullptr));
    CloseHandle(second);

    LogLine("first copy goes on");
    LogClose();
    EXPECT_EQ(ReadAll(path_), "first copy started\nstart failed: another copy\nfirst copy goes on\n");

    // Appending keeps what is there.
    LogOpen(path_.c_str(), LogMode::Append);
    LogLine("shutdown");
    LogClose();
    EXPECT_EQ(ReadAll(path_), "first copy started\nstart failed: another copy\nfirst copy goes on\nshutdown\n");
}

TEST_F(LogFile, AFolderThatIsNotThereLogsNothingAndFailsNothing)
{
    const std::string nowhere = (folder_ / "missing" / "Log.txt").string();
    LogOpen(nowhere.c_str(), LogMode::Recreate);
    LogLine("dropped");
    LogClose();
    EXPECT_FALSE(std::filesystem::exists(nowhere));
}

// A symbolic link planted as Log.txt is not followed: the file it points at
// keeps its text, and stderr says why the game has no log.
TEST_F(LogFile, ALinkInTheLogsPlaceIsNotFollowed)
{
    const std::string victim = (folder_ / "victim.txt").string();
    std::ofstream(victim, std::ios::binary) << "keep me\n";
    // Wine says yes to the link and makes none.
    const bool made = CreateSymbolicLinkA(path_.c_str(), victim.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0;
    const DWORD attributes = GetFileAttributesA(path_.c_str());
    if (!made || attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        GTEST_SKIP() << "no symbolic links here";
    }
    testing::internal::CaptureStderr();
    LogOpen(path_.c_str(), LogMode::Recreate);
    LogLine("start: windowed");
    LogClose();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ReadAll(victim), "keep me\n");
    EXPECT_NE(said.find("it is a link, not followed"), std::string::npos) << said;
}
