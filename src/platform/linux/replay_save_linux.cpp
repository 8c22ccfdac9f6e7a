#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "replay_save.h"

namespace {

// A replay is for sharing: readable by all, as the umask allows.
constexpr mode_t ReplayFileMode = 0644;
// Names left by other copies of the game that had this one's process id.
constexpr unsigned MostTempAttempts = 100;

bool Fail(std::string* why, const std::string& what, int error)
{
    *why = what + ": " + std::strerror(error);
    return false;
}

bool IsLink(const std::string& path)
{
    struct stat status {};
    return lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

// "a.rep" gives ".", "/a.rep" gives "/" and "runs/a.rep" gives "runs".
std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A new file beside path (O_EXCL: never an existing one, nor a link), made
// as any file the player makes (0644 less the umask); its name in *temp. Its
// name is short, whatever the replay's own: every name the folder takes can
// be recorded. -1 with errno set when none can be made.
int OpenBeside(const std::string& path, std::string* temp)
{
    static unsigned made = 0;
    const std::string folder = FolderOf(path);
    const std::string prefix = (folder == "/" ? "" : folder) + "/.rpl-" + std::to_string(getpid()) + "-";
    for (unsigned attempt = 0; attempt < MostTempAttempts; ++attempt) {
        std::string name = prefix + std::to_string(made++);
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, ReplayFileMode);
        if (fd >= 0) {
            *temp = std::move(name);
            return fd;
        }
        if (errno != EEXIST) {
            return -1;
        }
    }
    return -1;
}

// One write may take only part: 60 of 100 bytes leaves data 60 further on and size 40. A write of
// zero sets no errno, so one is supplied for the caller's message.
bool WriteAll(int fd, const std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t wrote = write(fd, data, size);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            if (wrote == 0) {
                errno = ENOSPC;
            }
            return false;
        }
        data += wrote;
        size -= static_cast<std::size_t>(wrote);
    }
    return true;
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b)
{
    struct stat first {};
    struct stat second {};
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

bool ReplayPathUsable(const std::string& path, std::string* why)
{
    if (IsLink(path)) {
        *why = "a link is in its place; a replay is never written through one";
        return false;
    }
    struct stat status {};
    // A path where nothing exists yet fails stat and passes this test.
    if (stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        *why = "not a plain file";
        return false;
    }
    std::string temp;
    const int fd = OpenBeside(path, &temp);
    if (fd < 0) {
        return Fail(why, "no new file can be made in " + FolderOf(path), errno);
    }
    close(fd);
    unlink(temp.c_str());
    return true;
}

bool SaveReplayFile(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string* why)
{
    if (IsLink(path)) {
        *why = "a link is in its place; a replay is never written through one";
        return false;
    }
    std::string temp;
    const int fd = OpenBeside(path, &temp);
    if (fd < 0) {
        return Fail(why, "no new file can be made in " + FolderOf(path), errno);
    }
    // The bytes on the disk before the name moves to them: a power cut
    // leaves the old replay or the new one, never an empty file.
    bool written = WriteAll(fd, bytes.data(), bytes.size()) && fsync(fd) == 0;
    int error = errno;
    if (close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written && rename(temp.c_str(), path.c_str()) != 0) {
        written = false;
        error = errno;
    }
    if (!written) {
        unlink(temp.c_str());
        return Fail(why, "not written", error);
    }
    // The rename itself kept over a power cut.
    const int folder = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return true;
}
