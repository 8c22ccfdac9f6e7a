#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "instance_lock.h"

namespace fs = std::filesystem;

namespace {

class InstanceLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "moonline-lock-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs AcquireInstanceLock in a child process, which ends without
    // releasing anything; true when the child got the lock.
    bool ChildGetsLock() const
    {
        const pid_t pid = fork();
        if (pid == 0) {
            std::string why;
            _exit(AcquireInstanceLock(dir, &why) >= 0 ? 0 : 1);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    std::string dir;
};

TEST_F(InstanceLockTest, SecondAcquireFailsWhileTheFirstHoldsAndSucceedsAfterRelease)
{
    std::string why;
    const int first = AcquireInstanceLock(dir, &why);
    ASSERT_GE(first, 0) << why;

    struct stat info {};
    ASSERT_EQ(stat(InstanceLockPath(dir).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    EXPECT_EQ(AcquireInstanceLock(dir, &why), -1);
    EXPECT_NE(why.find("another copy"), std::string::npos) << why;
    EXPECT_FALSE(ChildGetsLock());

    ReleaseInstanceLock(first);
    const int again = AcquireInstanceLock(dir, &why);
    EXPECT_GE(again, 0) << why;
    ReleaseInstanceLock(again);
}

TEST_F(InstanceLockTest, ACopyThatDiesWithoutReleasingLeavesNoStaleLock)
{
    ASSERT_TRUE(ChildGetsLock());
    std::string why;
    const int fd = AcquireInstanceLock(dir, &why);
    EXPECT_GE(fd, 0) << why;
    ReleaseInstanceLock(fd);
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

        std::string why;
        EXPECT_EQ(AcquireInstanceLock(dir, &why), -1);
        EXPECT_FALSE(why.empty());
        // The link's target is neither created nor touched.
        EXPECT_EQ(fs::exists(victim), victimExisted);
        if (victimExisted) {
            std::ifstream in(victim);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me");
            EXPECT_EQ(fs::file_size(victim), 7u);
        }
    }
    fs::remove_all(lockPath);
    std::string why;
    EXPECT_EQ(AcquireInstanceLock(fs::path(dir).string() + "/no-such-folder", &why), -1);
}

TEST_F(InstanceLockTest, DirectoryIsTheRuntimeFolderWhenThereIsOneElseTheTempFolder)
{
    const std::string aFile = dir + "/plain";
    std::ofstream(aFile) << "x";
    const std::string missing = dir + "/missing";
    struct Case {
        const char* xdg;
        const char* tmp;
        std::string expected;
    };
    const Case cases[] = {
        {dir.c_str(), "/var/tmp", dir},
        {dir.c_str(), nullptr, dir},
        {nullptr, "/var/tmp", "/var/tmp"},
        {"", "/var/tmp", "/var/tmp"},
        {missing.c_str(), "/var/tmp", "/var/tmp"},
        {aFile.c_str(), "/var/tmp", "/var/tmp"},
        {nullptr, nullptr, "/tmp"},
        {nullptr, "", "/tmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("XDG_RUNTIME_DIR=") + (c.xdg ? c.xdg : "(unset)") +
                     " TMPDIR=" + (c.tmp ? c.tmp : "(unset)"));
        EXPECT_EQ(InstanceLockDirectory(c.xdg, c.tmp), c.expected);
    }
}

TEST(InstanceLockPath, IsPerUserInsideTheFolder)
{
    const std::string name = "moonline-" + std::to_string(geteuid()) + ".lock";
    EXPECT_EQ(InstanceLockPath("/run/user/7"), "/run/user/7/" + name);
    EXPECT_EQ(InstanceLockPath("/tmp/"), "/tmp/" + name);
}

}  // namespace
