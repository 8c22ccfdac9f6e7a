// The single-instance lock: a per-user flock, in the first folder that can hold it.
#include "linux/instance_lock_linux.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsSet(const char* value)
{
    return value != nullptr && value[0] != '\0';
}

bool IsDirectory(const char* path)
{
    struct stat info {};
    return IsSet(path) && stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

void AddOnce(std::vector<std::string>& folders, const std::string& folder)
{
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
        folders.push_back(folder);
    }
}

LockAttempt Unusable(int fd, std::string why)
{
    if (fd >= 0) {
        close(fd);
    }
    return {LockOutcome::FolderUnusable, -1, std::move(why)};
}

}  // namespace

std::vector<std::string> InstanceLockFolders(const char* xdgRuntimeDir, const char* tmpDir,
                                             const char* cacheHome, const char* home)
{
    std::vector<std::string> folders;
    if (IsDirectory(xdgRuntimeDir)) {
        AddOnce(folders, xdgRuntimeDir);
    }
    if (IsSet(tmpDir)) {
        AddOnce(folders, tmpDir);
    }
    AddOnce(folders, "/tmp");
    if (IsSet(cacheHome) && cacheHome[0] == '/') {
        AddOnce(folders, cacheHome);
    } else if (IsSet(home)) {
        AddOnce(folders, std::string(home) + "/.cache");
    }
    return folders;
}

std::vector<std::string> InstanceLockFolders()
{
    return InstanceLockFolders(std::getenv("XDG_RUNTIME_DIR"), std::getenv("TMPDIR"),
                               std::getenv("XDG_CACHE_HOME"), std::getenv("HOME"));
}

std::string InstanceLockPath(const std::string& directory)
{
    std::string path = directory;
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    return path + "moonline-" + std::to_string(geteuid()) + ".lock";
}

LockAttempt LockInFolder(const std::string& directory)
{
    const std::string path = InstanceLockPath(directory);
    // O_NOFOLLOW: a symbolic link planted at the lock path is refused, not
    // followed to some other file that we would then create or lock.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        return Unusable(-1, "cannot open the lock file " + path + ": " +
                                (error == ELOOP ? std::string("it is a symbolic link") : std::strerror(error)));
    }
    // In a shared folder such as /tmp another user may have made the file
    // first; holding a lock on it would let that user keep the game shut.
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
        return Unusable(fd, "the lock file " + path + " is not a plain file of this user");
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK) {
            close(fd);
            return {LockOutcome::AnotherCopyRuns, -1, "another copy of the game is already running (" + path + ")"};
        }
        return Unusable(fd, "cannot lock " + path + ": " + std::strerror(error));
    }
    // The lock never takes the last file descriptor: the log comes next,
    // and must be able to say why the game plays, or does not start.
    const int spare = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (spare < 0) {
        const int error = errno;
        return Unusable(fd, "cannot keep " + path + " locked: " + std::strerror(error) +
                                ", and the log needs the last file descriptor");
    }
    close(spare);
    return {LockOutcome::Held, fd, ""};
}

InstanceLock AcquireInstanceLock(const std::vector<std::string>& folders)
{
    InstanceLock lock;
    for (const std::string& folder : folders) {
        LockAttempt attempt = LockInFolder(folder);
        switch (attempt.outcome) {
        case LockOutcome::Held:
            lock.handle = attempt.fd;
            return lock;
        case LockOutcome::AnotherCopyRuns:
            lock.anotherCopyRuns = true;
            lock.why = std::move(attempt.why);
            return lock;
        case LockOutcome::FolderUnusable:
            lock.passedOver.push_back(std::move(attempt.why));
            break;
        }
    }
    return lock;
}

InstanceLock AcquireInstanceLock()
{
    return AcquireInstanceLock(InstanceLockFolders());
}

const char* const NoInstanceLock = "no folder can hold it";

const bool LockHeldThroughStartUp = false;

// The file itself stays: removing it while another copy is about to lock it
// would let two copies run.
void ReleaseInstanceLock(int handle)
{
    if (handle >= 0) {
        flock(handle, LOCK_UN);
        close(handle);
    }
}
