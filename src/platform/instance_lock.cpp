#include "instance_lock.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsDirectory(const char* path)
{
    struct stat info {};
    return path != nullptr && path[0] != '\0' && stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::string InstanceLockDirectory(const char* xdgRuntimeDir, const char* tmpDir)
{
    if (IsDirectory(xdgRuntimeDir)) {
        return xdgRuntimeDir;
    }
    if (tmpDir != nullptr && tmpDir[0] != '\0') {
        return tmpDir;
    }
    return "/tmp";
}

std::string InstanceLockPath(const std::string& directory)
{
    std::string path = directory;
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    return path + "moonline-" + std::to_string(geteuid()) + ".lock";
}

int AcquireInstanceLock(const std::string& directory, std::string* why)
{
    const std::string path = InstanceLockPath(directory);
    // O_NOFOLLOW: a symbolic link planted at the lock path is refused, not
    // followed to some other file that we would then create or lock.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        if (why != nullptr) {
            *why = "cannot open the lock file " + path + ": " +
                   (error == ELOOP ? std::string("it is a symbolic link") : std::strerror(error));
        }
        return -1;
    }
    // In a shared folder such as /tmp another user may have made the file
    // first; holding a lock on it would let that user keep the game shut.
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
        if (why != nullptr) {
            *why = "the lock file " + path + " is not a plain file of this user";
        }
        close(fd);
        return -1;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (why != nullptr) {
            *why = error == EWOULDBLOCK ? "another copy of the game is already running (" + path + ")"
                                        : "cannot lock " + path + ": " + std::strerror(error);
        }
        close(fd);
        return -1;
    }
    return fd;
}

int AcquireInstanceLock(std::string* why)
{
    return AcquireInstanceLock(InstanceLockDirectory(std::getenv("XDG_RUNTIME_DIR"), std::getenv("TMPDIR")),
                               why);
}

void ReleaseInstanceLock(int fd)
{
    if (fd >= 0) {
        flock(fd, LOCK_UN);
        close(fd);
    }
}
