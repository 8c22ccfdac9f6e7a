#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "linux/instance_lock_linux.h"
#include "log.h"
#include "log_file.h"
#include "system_operations.h"
#include "temp_folder.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sets an environment variable for as long as it lives, then puts back what
// was there.
class EnvironmentSetting {
public:
    EnvironmentSetting(const char* name, const char* value) : name_(name)
    {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        old_ = had_ ? old : "";
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~EnvironmentSetting()
    {
        if (had_) {
            setenv(name_, old_.c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    EnvironmentSetting(const EnvironmentSetting&) = delete;
    EnvironmentSetting& operator=(const EnvironmentSetting&) = delete;

private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

class InstanceLockTest : public ::testing::Test {
protected:
    // Takes the lock in a child process, which ends without releasing
    // anything; true when the child got it.
    bool ChildGetsLock() const
    {
        const pid_t pid = fork();
        if (pid == 0) {
            _exit(LockName(name).fd >= 0 ? 0 : 1);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    TempFolder folder{"moonline-lock"};
    std::string dir = folder.path().string();
    // A display no other test, run or game has: this test's own lock.
    std::string display = ":moonline-test-" + std::to_string(getpid()) + "-" +
                          ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::string name = InstanceLockName(geteuid(), DisplayKey(display.c_str(), nullptr));
};

TEST_F(InstanceLockTest, ASecondTakeFindsTheRunningCopyUntilItIsReleased)
{
    const LockAttempt first = LockName(name);
    ASSERT_EQ(first.outcome, LockOutcome::Held) << first.why;

    const LockAttempt second = LockName(name);
    EXPECT_EQ(second.outcome, LockOutcome::AnotherCopyRuns);
    EXPECT_EQ(second.fd, -1);
    EXPECT_EQ(second.holder, getpid()) << "the running copy tells who it is";
    EXPECT_NE(second.why.find("another copy"), std::string::npos) << second.why;
    EXPECT_FALSE(ChildGetsLock());

    ReleaseInstanceLock(first.fd);
    const LockAttempt again = LockName(name);
    EXPECT_EQ(again.outcome, LockOutcome::Held) << again.why;
    ReleaseInstanceLock(again.fd);
}

TEST_F(InstanceLockTest, ACopyThatDiesWithoutReleasingLeavesNoStaleLock)
{
    ASSERT_TRUE(ChildGetsLock());
    const LockAttempt attempt = LockName(name);
    EXPECT_EQ(attempt.outcome, LockOutcome::Held) << attempt.why;
    ReleaseInstanceLock(attempt.fd);
}

// One copy a user a display, whatever else the environment says: a copy
// with its own runtime and temporary folders still finds the running one,
// and one on another display does not.
TEST_F(InstanceLockTest, TheLockIsTheDisplaysWhateverTheFoldersTheEnvironmentNames)
{
    const EnvironmentSetting onDisplay("DISPLAY", display.c_str());
    InstanceLock running;
    {
        const EnvironmentSetting runtime("XDG_RUNTIME_DIR", dir.c_str());
        const EnvironmentSetting temporary("TMPDIR", nullptr);
        running = AcquireInstanceLock();
        ASSERT_GE(running.handle, 0);
    }
    {
        const EnvironmentSetting runtime("XDG_RUNTIME_DIR", nullptr);
        const EnvironmentSetting temporary("TMPDIR", (dir + "/elsewhere").c_str());
        const InstanceLock second = AcquireInstanceLock();
        EXPECT_TRUE(second.anotherCopyRuns);
        EXPECT_EQ(second.handle, -1);
    }
    {
        const EnvironmentSetting screen("DISPLAY", (display + ".1").c_str());
        EXPECT_TRUE(AcquireInstanceLock().anotherCopyRuns) << "another screen of the same display";
    }
    {
        const EnvironmentSetting other("DISPLAY", (display + "-other").c_str());
        const InstanceLock elsewhere = AcquireInstanceLock();
        EXPECT_GE(elsewhere.handle, 0) << "another display";
        ReleaseInstanceLock(elsewhere.handle);
    }
    ReleaseInstanceLock(running.handle);
}

TEST(DisplayKey, IsTheHostAndTheDisplayNumberWithoutTheScreen)
{
    const struct {
        const char* x11;
        const char* wayland;
        const char* key;
    } cases[] = {
        {":0", nullptr, ":0"},
        {":0.0", nullptr, ":0"},
        {"unix:0.1", nullptr, ":0"},
        {":12", "wayland-0", ":12"},
        {"localhost:10.0", nullptr, "localhost:10"},
        {"", "wayland-0", "wayland:wayland-0"},
        {nullptr, nullptr, "none"},
        {"", "", "none"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DisplayKey(c.x11, c.wayland), c.key) << (c.x11 != nullptr ? c.x11 : "(unset)");
    }
    EXPECT_EQ(InstanceLockName(1000, ":0"), "moonline/1000/:0");
}

// A local X server's socket tells one run of the server from the next on
// the same display number; anything else keeps the display's key.
TEST(ServerKey, IsTheLocalServersSocketMadeAnewAtEachStart)
{
    const TempFolder folder("moonline-server-key");
    const std::string socketFolder = folder.path().string();
    auto makeSocket = [&](const char* name) {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = socketFolder + "/" + name;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path;
        return fd;
    };
    EXPECT_EQ(ServerKey(":7", socketFolder), ":7") << "no server";
    std::ofstream(socketFolder + "/X8") << "not a socket";
    EXPECT_EQ(ServerKey(":8", socketFolder), ":8") << "a file, not a socket";
    const int first = makeSocket("X7");
    const std::string firstKey = ServerKey(":7", socketFolder);
    EXPECT_EQ(firstKey.rfind(":7@", 0), 0U) << firstKey;
    EXPECT_EQ(ServerKey(":7", socketFolder), firstKey) << "the same server";
    close(first);
    fs::remove(socketFolder + "/X7");
    const int second = makeSocket("X7");
    EXPECT_NE(ServerKey(":7", socketFolder), firstKey) << "the next server on :7";
    close(second);
    for (const char* key : {"localhost:10", "wayland:wayland-0", "none"}) {
        EXPECT_EQ(ServerKey(key, socketFolder), key);
    }
}

// The log comes after the lock, and must be able to say why the game plays
// or fails: with one descriptor free the lock is not taken, with two it
// is held. Run in a child, whose descriptors are used up but `free`.
TEST_F(InstanceLockTest, TheLockNeverTakesTheLastFileDescriptor)
{
    for (const int free : {1, 2}) {
        SCOPED_TRACE(free);
        const pid_t pid = fork();
        if (pid == 0) {
            const rlimit limit{64, 64};
            if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
                _exit(10);
            }
            std::vector<int> taken;
            for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) {
                taken.push_back(fd);
            }
            for (int i = 0; i < free; ++i) {
                close(taken.back());
                taken.pop_back();
            }
            const LockAttempt attempt = LockName(name);
            if (free == 1) {
                const bool said = attempt.why.find("the log needs the last file descriptor") != std::string::npos;
                _exit(attempt.outcome == LockOutcome::Unusable && attempt.fd == -1 && said ? 0 : 11);
            }
            _exit(attempt.outcome == LockOutcome::Held ? 0 : 12);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

// The name taken by a socket that is no copy of the game's: one that does
// not listen, or another user's, which would keep this user's game shut.
// The game plays without the lock, and Log.txt says why.
TEST_F(InstanceLockTest, ANameSomeoneElseHoldsIsPassedOverAndTheGamePlaysWithoutTheLock)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::copy(name.begin(), name.end(), address.sun_path + 1);
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    const int squatter = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(bind(squatter, reinterpret_cast<const sockaddr*>(&address), length), 0);

    const std::string logPath = dir + "/Log.txt";
    LogOpen(logPath.c_str(), LogMode::Recreate);
    const InstanceLock lock = AcquireInstanceLock(name);
    LogInstanceLock(lock);
    LogClose();
    close(squatter);
    EXPECT_EQ(lock.handle, -1);
    EXPECT_FALSE(lock.anotherCopyRuns);
    const std::string log = ReadFile(logPath);
    EXPECT_NE(log.find("instance lock: passed over: the lock " + name + " is held by a socket that is not the game's"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("instance lock: no lock can be had; playing without it"), std::string::npos) << log;

    if (geteuid() != 0) {
        return;  // another user's socket needs a user to be it
    }
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t other = fork();
    if (other == 0) {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        const bool bound = setuid(65534) == 0 && bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
                           listen(fd, 4) == 0;
        const char said = bound ? 'y' : 'n';
        (void)!write(ready[1], &said, 1);
        pause();
        _exit(0);
    }
    char said = 0;
    ASSERT_EQ(read(ready[0], &said, 1), 1);
    const LockAttempt attempt = LockName(name);
    kill(other, SIGKILL);
    waitpid(other, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    ASSERT_EQ(said, 'y');
    EXPECT_EQ(attempt.outcome, LockOutcome::Unusable);
    EXPECT_NE(attempt.why.find("held by another user (uid 65534)"), std::string::npos) << attempt.why;
}

// A log a running copy writes is only ever added to: another copy in the
// same folder, on another display, does not empty it.
TEST_F(InstanceLockTest, ALogARunningCopyWritesIsNotMadeAnewBeneathIt)
{
    const std::string path = dir + "/Log.txt";
    std::string why;
    const int running = OpenLogFile(path.c_str(), LogMode::Recreate, &why);
    ASSERT_GE(running, 0) << why;
    EXPECT_TRUE(LogHeldByARunningCopy(path.c_str()));
    WriteLine(running, "running\n", 8);
    const int second = OpenLogFile(path.c_str(), LogMode::Recreate, &why);
    ASSERT_GE(second, 0) << why;
    WriteLine(second, "second\n", 7);
    CloseLogFile(second);
    EXPECT_EQ(ReadFile(path), "running\nsecond\n");

    CloseLogFile(running);
    EXPECT_FALSE(LogHeldByARunningCopy(path.c_str()));
    const int next = OpenLogFile(path.c_str(), LogMode::Recreate, &why);
    ASSERT_GE(next, 0) << why;
    CloseLogFile(next);
    EXPECT_EQ(ReadFile(path), "") << "with no copy writing it, a start makes it anew";
}

// A second copy refuses before it makes a window or waits on a display:
// with another copy holding the lock and no video driver to be had, it
// says that another copy runs, not that there is no display. A Log.txt the
// running copy writes is left alone; any other gets the reason added.
TEST_F(InstanceLockTest, ASecondCopyRefusesBeforeItLooksForADisplayAndLeavesTheRunningCopysLogAlone)
{
    const EnvironmentSetting onDisplay("DISPLAY", display.c_str());
    const EnvironmentSetting noVideo("SDL_VIDEODRIVER", "no-such-driver");
    const LockAttempt running = LockName(name);
    ASSERT_EQ(running.outcome, LockOutcome::Held) << running.why;
    const fs::path old = fs::current_path();
    fs::current_path(dir);
    for (const bool runningCopysLog : {true, false}) {
        SCOPED_TRACE(runningCopysLog);
        std::string why;
        const int runningLog = OpenLogFile("Log.txt", LogMode::Recreate, &why);
        ASSERT_GE(runningLog, 0) << why;
        WriteLine(runningLog, "running copy started\n", 21);
        if (!runningCopysLog) {
            CloseLogFile(runningLog);
        }
        testing::internal::CaptureStderr();
        const int started = StartPlatform();
        const std::string said = testing::internal::GetCapturedStderr();
        if (runningCopysLog) {
            CloseLogFile(runningLog);
        }
        EXPECT_EQ(started, -1);
        EXPECT_NE(said.find("moonline: cannot start: another copy"), std::string::npos) << said;
        const std::string log = ReadFile("Log.txt");
        if (runningCopysLog) {
            EXPECT_EQ(log, "running copy started\n");
        } else {
            EXPECT_EQ(log.rfind("running copy started\nstart failed: another copy", 0), 0u) << log;
            EXPECT_EQ(log.find('\n', log.find("start failed")), log.size() - 1) << log;
        }
    }
    fs::current_path(old);
    ReleaseInstanceLock(running.fd);
}

}  // namespace
