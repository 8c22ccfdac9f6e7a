#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "linux/instance_lock_linux.h"
#include "log.h"
#include "system_operations.h"
#include "temp_folder.h"

namespace fs = std::filesystem;

namespace {

class InstanceLockTest : public ::testing::Test {
protected:
    // Runs AcquireInstanceLock in a child process, which ends without
    // releasing anything; true when the child got the lock.
    bool ChildGetsLock() const
    {
        const pid_t pid = fork();
        if (pid == 0) {
            _exit(LockInFolder(dir).fd >= 0 ? 0 : 1);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    TempFolder folder{"moonline-lock"};
    std::string dir = folder.path().string();
};

TEST_F(InstanceLockTest, SecondAcquireFailsWhileTheFirstHoldsAndSucceedsAfterRelease)
{
    const LockAttempt first = LockInFolder(dir);
    ASSERT_EQ(first.outcome, LockOutcome::Held) << first.why;

    struct stat info {};
    ASSERT_EQ(stat(InstanceLockPath(dir).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const LockAttempt second = LockInFolder(dir);
    EXPECT_EQ(second.outcome, LockOutcome::AnotherCopyRuns);
    EXPECT_EQ(second.fd, -1);
    EXPECT_NE(second.why.find("another copy"), std::string::npos) << second.why;
    EXPECT_FALSE(ChildGetsLock());

    ReleaseInstanceLock(first.fd);
    const LockAttempt again = LockInFolder(dir);
    EXPECT_EQ(again.outcome, LockOutcome::Held) << again.why;
    ReleaseInstanceLock(again.fd);
}

TEST_F(InstanceLockTest, ACopyThatDiesWithoutReleasingLeavesNoStaleLock)
{
    ASSERT_TRUE(ChildGetsLock());
    const LockAttempt attempt = LockInFolder(dir);
    EXPECT_EQ(attempt.outcome, LockOutcome::Held) << attempt.why;
    ReleaseInstanceLock(attempt.fd);
}

// The log comes after the lock, and must be able to say why the game plays
// or fails: with one descriptor free the lock is passed over, with two it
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
            const LockAttempt attempt = LockInFolder(dir);
            if (free == 1) {
                const bool said = attempt.why.find("the log needs the last file descriptor") != std::string::npos;
                _exit(attempt.outcome == LockOutcome::FolderUnusable && attempt.fd == -1 && said ? 0 : 11);
            }
            _exit(attempt.outcome == LockOutcome::Held ? 0 : 12);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

TEST_F(InstanceLockTest, RefusesWhatIsNotAPlainFileAtTheLockPath)
{
    const fs::path lockPath = InstanceLockPath(dir);
    const fs::path victim = fs::path(dir) / "victim";
    struct Case {
        const char* name;
        void (*plant)(const fs::path& lockPath, const fs::path& victim);
    };
    const Case cases[] = {
        {"link to an existing file",
         [](const fs::path& lock, const fs::path& target) {
             std::ofstream(target) << "keep me";
             fs::create_symlink(target, lock);
         }},
        {"dangling link", [](const fs::path& lock, const fs::path& target) { fs::create_symlink(target, lock); }},
        {"directory", [](const fs::path& lock, const fs::path&) { fs::create_directory(lock); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(lockPath);
        fs::remove_all(victim);
        c.plant(lockPath, victim);
        const bool victimExisted = fs::exists(victim);

        const LockAttempt attempt = LockInFolder(dir);
        EXPECT_EQ(attempt.outcome, LockOutcome::FolderUnusable);
        EXPECT_EQ(attempt.fd, -1);
        EXPECT_FALSE(attempt.why.empty());
        // The link's target is neither created nor touched.
        EXPECT_EQ(fs::exists(victim), victimExisted);
        if (victimExisted) {
            std::ifstream in(victim);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me");
            EXPECT_EQ(fs::file_size(victim), 7u);
        }
    }
    fs::remove_all(lockPath);
    EXPECT_EQ(LockInFolder(dir + "/no-such-folder").outcome, LockOutcome::FolderUnusable);
}

TEST_F(InstanceLockTest, FoldersAreTheRuntimeFolderTheTempFoldersAndLastTheUsersCache)
{
    const std::string aFile = dir + "/plain";
    std::ofstream(aFile) << "x";
    const std::string missing = dir + "/missing";
    using Folders = std::vector<std::string>;
    struct Case {
        const char* xdg;
        const char* tmp;
        const char* cache;
        const char* home;
        Folders expected;
    };
    const Case cases[] = {
        {dir.c_str(), "/var/tmp", nullptr, "/home/p", {dir, "/var/tmp", "/tmp", "/home/p/.cache"}},
        {dir.c_str(), nullptr, "/c", "/home/p", {dir, "/tmp", "/c"}},
        {nullptr, "/var/tmp", "", "/home/p", {"/var/tmp", "/tmp", "/home/p/.cache"}},
        {"", "/var/tmp", "relative/cache", "/home/p", {"/var/tmp", "/tmp", "/home/p/.cache"}},
        // A runtime folder that is not there, or no folder, is left out; a
        // temp folder that is not there is still tried (and passed over).
        {missing.c_str(), missing.c_str(), nullptr, nullptr, {missing, "/tmp"}},
        {aFile.c_str(), "/var/tmp", nullptr, "", {"/var/tmp", "/tmp"}},
        {nullptr, nullptr, nullptr, nullptr, {"/tmp"}},
        {"/tmp", "/tmp", "/tmp", nullptr, {"/tmp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("XDG_RUNTIME_DIR=") + (c.xdg ? c.xdg : "(unset)") +
                     " TMPDIR=" + (c.tmp ? c.tmp : "(unset)") + " XDG_CACHE_HOME=" + (c.cache ? c.cache : "(unset)") +
                     " HOME=" + (c.home ? c.home : "(unset)"));
        EXPECT_EQ(InstanceLockFolders(c.xdg, c.tmp, c.cache, c.home), c.expected);
    }
}

// The user an unprivileged child runs as when the tests run as root, which
// ignores file modes.
constexpr uid_t Nobody = 65534;

// Runs `body` in a child process that has given up root, if it had it;
// true when the child exits with 0.
template <typename Body>
bool RunUnprivileged(Body body)
{
    const pid_t pid = fork();
    if (pid == 0) {
        if (geteuid() == 0 && (setgid(Nobody) != 0 || setuid(Nobody) != 0)) {
            _exit(2);
        }
        _exit(body() ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

uid_t ChildUid()
{
    return geteuid() == 0 ? Nobody : geteuid();
}

// The faults that used to stop the game: a folder that cannot hold the lock
// is passed over for the next, and the game takes the lock there.
TEST_F(InstanceLockTest, AFolderThatCannotHoldTheLockIsPassedOverForTheNext)
{
    // The child (maybe another user) must reach every folder under dir.
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
    const std::string fallback = dir + "/fallback";
    fs::create_directory(fallback);
    fs::permissions(fallback, fs::perms::all);
    const std::string readOnly = dir + "/read-only";
    fs::create_directory(readOnly);
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    // A shared folder like /tmp in which another user made our lock file.
    const std::string shared = dir + "/shared";
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    const bool canPlantAnotherUsersFile = geteuid() == 0;
    if (canPlantAnotherUsersFile) {
        const std::string planted = shared + "/moonline-" + std::to_string(ChildUid()) + ".lock";
        std::ofstream(planted) << "";
        // Writable by all, so that only its owner tells it from our own.
        ASSERT_EQ(chown(planted.c_str(), 0, 0), 0);
        ASSERT_EQ(chmod(planted.c_str(), 0666), 0);
    }

    struct Case {
        const char* name;
        std::string folder;
        bool runnable;
        const char* why;  // a part of the reason it is passed over
    };
    const Case cases[] = {
        {"a temp folder that is not there", dir + "/missing", true, "No such file or directory"},
        {"a read-only folder", readOnly, true, "Permission denied"},
        {"another user's lock file in a shared folder", shared, canPlantAnotherUsersFile,
         "is not a plain file of this user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.runnable) {
            std::printf("skipped: %s (needs root to plant another user's file)\n", c.name);
            continue;
        }
        const std::vector<std::string> folders = {c.folder, fallback};
        EXPECT_TRUE(RunUnprivileged([&folders, &c] {
            const InstanceLock lock = AcquireInstanceLock(folders);
            return lock.handle >= 0 && !lock.anotherCopyRuns && lock.passedOver.size() == 1 &&
                   lock.passedOver[0].find(c.why) != std::string::npos;
        }));
        struct stat info {};
        const std::string taken = fallback + "/moonline-" + std::to_string(ChildUid()) + ".lock";
        ASSERT_EQ(stat(taken.c_str(), &info), 0) << taken;
        EXPECT_EQ(info.st_uid, ChildUid());
        fs::remove(taken);
    }
}

TEST_F(InstanceLockTest, ACopyRunningInAFallbackFolderStillStopsTheStart)
{
    const LockAttempt running = LockInFolder(dir);
    ASSERT_EQ(running.outcome, LockOutcome::Held) << running.why;
    const InstanceLock lock = AcquireInstanceLock({dir + "/missing", dir, dir + "/never-tried"});
    EXPECT_TRUE(lock.anotherCopyRuns);
    EXPECT_EQ(lock.handle, -1);
    EXPECT_NE(lock.why.find("another copy"), std::string::npos) << lock.why;
    EXPECT_EQ(lock.passedOver.size(), 1u);
    ReleaseInstanceLock(running.fd);
}

// A second copy refuses before it opens anything, so that it never shows a
// window nor waits on a display: with another copy holding the lock and no
// video driver to be had, it says that another copy runs, not that there is
// no display, and adds only that to the running copy's log.
TEST_F(InstanceLockTest, ASecondCopyRefusesBeforeItLooksForADisplay)
{
    const LockAttempt running = LockInFolder(dir);
    ASSERT_EQ(running.outcome, LockOutcome::Held) << running.why;
    std::ofstream(dir + "/Log.txt") << "running copy started\n";
    const fs::path old = fs::current_path();
    fs::current_path(dir);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string oldRuntime = runtime != nullptr ? runtime : "";
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    testing::internal::CaptureStderr();
    const int started = StartPlatform();
    const std::string said = testing::internal::GetCapturedStderr();
    unsetenv("SDL_VIDEODRIVER");
    if (runtime != nullptr) {
        setenv("XDG_RUNTIME_DIR", oldRuntime.c_str(), 1);
    } else {
        unsetenv("XDG_RUNTIME_DIR");
    }
    fs::current_path(old);
    ReleaseInstanceLock(running.fd);

    EXPECT_EQ(started, -1);
    EXPECT_NE(said.find("moonline: cannot start: another copy"), std::string::npos) << said;
    std::ifstream in(dir + "/Log.txt");
    const std::string log{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(log.rfind("running copy started\nstart failed: another copy", 0), 0u) << log;
    EXPECT_EQ(log.find('\n', log.find("start failed")), log.size() - 1) << log;
}

TEST_F(InstanceLockTest, WithNoFolderToHoldItTheGamePlaysWithoutTheLockAndSaysSo)
{
    const std::string logPath = dir + "/Log.txt";
    LogOpen(logPath.c_str(), LogMode::Recreate);
    const InstanceLock lock = AcquireInstanceLock({dir + "/missing", dir + "/also-missing"});
    LogInstanceLock(lock);
    LogClose();
    EXPECT_EQ(lock.handle, -1);
    EXPECT_FALSE(lock.anotherCopyRuns);
    std::ifstream in(logPath);
    const std::string log(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(log.find("passed over: cannot open the lock file " + InstanceLockPath(dir + "/missing")),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("passed over: cannot open the lock file " + InstanceLockPath(dir + "/also-missing")),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("instance lock: no folder can hold it; playing without it"), std::string::npos) << log;
}

TEST(InstanceLockPath, IsPerUserInsideTheFolder)
{
    const std::string name = "moonline-" + std::to_string(geteuid()) + ".lock";
    EXPECT_EQ(InstanceLockPath("/run/user/7"), "/run/user/7/" + name);
    EXPECT_EQ(InstanceLockPath("/tmp/"), "/tmp/" + name);
}

}  // namespace
