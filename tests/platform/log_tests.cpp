// Log.txt: lines from several threads stay whole.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "log.h"
#include "temp_folder.h"

namespace fs = std::filesystem;

namespace {

class LogTest : public ::testing::Test {
protected:
    void TearDown() override { LogClose(); }

    std::vector<std::string> Lines() const
    {
        std::ifstream in(path);
        std::vector<std::string> lines;
        std::string line;
        while (std::getline(in, line)) {
            lines.push_back(line);
        }
        return lines;
    }

    TempFolder folder{"moonline-log"};
    std::string path = (folder.path() / "Log.txt").string();
};

// The game thread and the audio thread (FluidSynth's messages) log at the
// same time: every line must come out whole, never cut by the other's.
TEST_F(LogTest, LinesFromTwoThreadsAtOnceAreNeverSplit)
{
    constexpr int LinesEach = 5000;
    const std::string gameText(150, 'g');
    const std::string audioText(150, 'a');
    LogOpen(path.c_str(), LogMode::Recreate);
    std::atomic<bool> go{false};
    auto writer = [&go](const char* who, const std::string& text) {
        while (!go.load()) {
        }
        for (int i = 0; i < LinesEach; ++i) {
            LogLine("%s %d %s", who, i, text.c_str());
        }
    };
    std::thread game(writer, "game", std::cref(gameText));
    std::thread audio(writer, "audio", std::cref(audioText));
    go = true;
    game.join();
    audio.join();
    LogClose();

    int next[2] = {0, 0};
    int broken = 0;
    for (const std::string& line : Lines()) {
        const bool isGame = line.rfind("game ", 0) == 0;
        const int who = isGame ? 0 : 1;
        const std::string expected =
            std::string(isGame ? "game " : "audio ") + std::to_string(next[who]) + " " + (isGame ? gameText : audioText);
        if (line == expected) {
            ++next[who];
        } else if (++broken <= 3) {
            ADD_FAILURE() << "a broken line: " << line;
        }
    }
    EXPECT_EQ(broken, 0);
    EXPECT_EQ(next[0], LinesEach);
    EXPECT_EQ(next[1], LinesEach);
}

// A thread the game leaves at work (an audio opener waiting for a server
// that never answers) may log while the log closes: its line goes to the
// log or nowhere, never to whatever file is opened next under the closed
// log's descriptor. (Under the thread sanitizer an unguarded close races
// with the thread's write.)
TEST_F(LogTest, ALineWhileTheLogClosesNeverGoesToTheFileOpenedAfter)
{
    const std::string other = (folder.path() / "other.txt").string();
    for (int round = 0; round < 20; ++round) {
        LogOpen(path.c_str(), LogMode::Recreate);
        std::atomic<bool> stop{false};
        std::thread opener([&stop] {
            while (!stop.load()) {
                LogLine("audio: from the opener");
            }
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        LogClose();
        // Most likely the closed log's descriptor again.
        const int fd = ::open(other.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        stop = true;
        opener.join();
        ::close(fd);
        ASSERT_EQ(fs::file_size(other), 0u) << "round " << round;
    }
}

// Lines around the size most lines are formatted in (1024 bytes with the
// newline) and far past it come out whole, down to their last character.
TEST_F(LogTest, LinesOfEveryLengthAreWrittenWhole)
{
    std::vector<std::string> expected = {"short"};
    for (const std::size_t length : {1021u, 1022u, 1023u, 1024u, 100000u}) {
        expected.push_back(std::string(length - 1, 'x') + "!");
    }
    expected.push_back("after");
    LogOpen(path.c_str(), LogMode::Recreate);
    for (const std::string& line : expected) {
        LogLine("%s", line.c_str());
    }
    LogClose();
    EXPECT_EQ(Lines(), expected);
}

// A copy that could not start adds its reason to the end of the running
// copy's log; a new start begins a new log.
TEST_F(LogTest, AppendKeepsWhatIsThereAndRecreateStartsAfresh)
{
    LogOpen(path.c_str(), LogMode::Recreate);
    LogLine("first run");
    LogOpen(path.c_str(), LogMode::Append);
    LogLine("second copy: %d", 2);
    LogClose();
    EXPECT_EQ(Lines(), (std::vector<std::string>{"first run", "second copy: 2"}));
    LogOpen(path.c_str(), LogMode::Recreate);
    LogLine("next run");
    LogClose();
    EXPECT_EQ(Lines(), (std::vector<std::string>{"next run"}));
}

// The lines start-up keeps before the log is open begin a log it recreates,
// but never go into another copy's log, which a copy that cannot start only
// adds its reason to.
TEST_F(LogTest, KeptLinesBeginARecreatedLogAndStayOutOfAnAppendedOne)
{
    const struct {
        LogMode mode;
        std::vector<std::string> lines;
    } cases[] = {
        {LogMode::Recreate, {"video: driver x11", "the reason"}},
        {LogMode::Append, {"running copy started", "the reason"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode == LogMode::Append ? "append" : "recreate");
        LogOpen(path.c_str(), LogMode::Recreate);
        LogLine("running copy started");
        LogClose();
        LogKeep();
        LogLine("video: driver x11");
        LogOpen(path.c_str(), c.mode);
        LogLine("the reason");
        LogClose();
        EXPECT_EQ(Lines(), c.lines);
    }
}

// A copy that cannot start writes its line while the running copy, which
// recreated the log, still has it open: the running copy's next line goes
// after it, not over it.
TEST_F(LogTest, TheRunningCopysLinesGoAfterASecondCopysLine)
{
    LogOpen(path.c_str(), LogMode::Recreate);
    LogLine("running copy started");
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        LogOpen(path.c_str(), LogMode::Append);
        LogLine("second copy: another copy is running");
        LogClose();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    LogLine("running copy goes on");
    LogClose();
    EXPECT_EQ(Lines(), (std::vector<std::string>{"running copy started", "second copy: another copy is running",
                                                 "running copy goes on"}));
}

}  // namespace

namespace {

// What stderr says of the log while `body` runs.
template <typename Body>
std::string StderrOf(Body body)
{
    testing::internal::CaptureStderr();
    body();
    return testing::internal::GetCapturedStderr();
}

std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

}  // namespace

// A log that cannot be had (a link planted as Log.txt, a folder in its
// place) is not written through, and stderr says once why; the lines are
// dropped and nothing else happens.
TEST_F(LogTest, ALogThatCannotBeOpenedIsNotFollowedAndSaysWhyOnce)
{
    const std::string victim = (folder.path() / "victim.txt").string();
    std::ofstream(victim) << "keep me\n";
    const struct {
        const char* what;
        void (*plant)(const std::string& path, const std::string& victim);
        const char* why;
    } cases[] = {
        {"a link to another file", [](const std::string& p, const std::string& v) { fs::create_symlink(v, p); },
         "it is a symbolic link, not followed"},
        {"a dangling link", [](const std::string& p, const std::string& v) { fs::create_symlink(v + ".new", p); },
         "it is a symbolic link, not followed"},
        {"a folder", [](const std::string& p, const std::string&) { fs::create_directory(p); },
         "Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(path);
        c.plant(path, victim);
        for (const LogMode mode : {LogMode::Recreate, LogMode::Append}) {
            const std::string said = StderrOf([&] {
                LogOpen(path.c_str(), mode);
                LogLine("start: windowed");
                LogLine("shutdown");
                LogClose();
            });
            EXPECT_EQ(said, "moonline: cannot write " + path + ": " + c.why + "; the game plays on without it\n");
        }
        std::ifstream in(victim);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me\n");
        EXPECT_FALSE(fs::exists(victim + ".new"));
    }
}

// A log that opens but cannot take its lines (a full disk) says so once,
// however many lines are lost.
TEST_F(LogTest, ALogThatCannotBeWrittenSaysWhyOnce)
{
    if (!fs::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full here";
    }
    const std::string said = StderrOf([] {
        LogOpen("/dev/full", LogMode::Append);
        for (int i = 0; i < 10; ++i) {
            LogLine("line %d", i);
        }
        LogClose();
    });
    EXPECT_EQ(Count(said, "moonline: cannot write /dev/full: "), 1u) << said;
    EXPECT_NE(said.find(std::strerror(ENOSPC)), std::string::npos) << said;
}
