// The single-instance lock: a socket in the abstract namespace, named for
// the user and the display.
#include "linux/instance_lock_linux.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

bool IsSet(const char* value)
{
    return value != nullptr && value[0] != '\0';
}

// The socket's address: a NUL, then the name (the abstract namespace).
bool AbstractAddress(const std::string& name, sockaddr_un* address, socklen_t* length)
{
    *address = sockaddr_un{};
    address->sun_family = AF_UNIX;
    if (name.size() + 1 > sizeof(address->sun_path)) {
        return false;
    }
    std::memcpy(address->sun_path + 1, name.data(), name.size());
    *length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return true;
}

LockAttempt Unusable(int fd, std::string why)
{
    if (fd >= 0) {
        close(fd);
    }
    return {LockOutcome::Unusable, -1, 0, std::move(why)};
}

// The name is taken: by a running copy of this user's, which says who it
// is, or by someone else's socket.
LockAttempt WhoHolds(const std::string& name, const sockaddr_un& address, socklen_t length)
{
    const std::string runs = "another copy of the game is already running (lock " + name + ")";
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        // Who holds it cannot be asked; a copy of ours is by far the likeliest.
        return {LockOutcome::AnotherCopyRuns, -1, 0, runs};
    }
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        const int error = errno;
        close(fd);
        if (error == ECONNREFUSED) {
            // Bound but not listening: no copy of the game holds it so.
            return Unusable(-1, "the lock " + name + " is held by a socket that is not the game's");
        }
        return {LockOutcome::AnotherCopyRuns, -1, 0, runs};
    }
    ucred peer{};
    socklen_t size = sizeof(peer);
    const bool told = getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0;
    close(fd);
    if (told && peer.uid != geteuid()) {
        // Another user's: holding it would let them keep this user's game shut.
        return Unusable(-1, "the lock " + name + " is held by another user (uid " + std::to_string(peer.uid) + ")");
    }
    return {LockOutcome::AnotherCopyRuns, -1, told ? peer.pid : 0, runs};
}

}  // namespace

std::string DisplayKey(const char* x11Display, const char* waylandDisplay)
{
    if (!IsSet(x11Display)) {
        return IsSet(waylandDisplay) ? std::string("wayland:") + waylandDisplay : "none";
    }
    std::string display = x11Display;
    const std::size_t colon = display.rfind(':');
    if (colon == std::string::npos) {
        return display;
    }
    std::string host = display.substr(0, colon);
    std::string number = display.substr(colon + 1);
    const std::size_t dot = number.find('.');
    if (dot != std::string::npos) {
        number.resize(dot);
    }
    if (host == "unix") {
        host.clear();
    }
    return host + ":" + number;
}

std::string ServerKey(const std::string& displayKey, const std::string& socketFolder)
{
    if (displayKey.empty() || displayKey[0] != ':') {
        return displayKey;
    }
    struct stat socketFile {};
    if (stat((socketFolder + "/X" + displayKey.substr(1)).c_str(), &socketFile) != 0 || !S_ISSOCK(socketFile.st_mode)) {
        return displayKey;
    }
    // An inode freed by one server's socket may go to the next one's; the
    // time it was made goes with it.
    return displayKey + "@" + std::to_string(socketFile.st_ino) + "." + std::to_string(socketFile.st_ctim.tv_sec) +
           "." + std::to_string(socketFile.st_ctim.tv_nsec);
}

std::string InstanceLockName(uid_t user, const std::string& displayKey)
{
    return "moonline/" + std::to_string(user) + "/" + displayKey;
}

LockAttempt LockName(const std::string& name)
{
    sockaddr_un address{};
    socklen_t length = 0;
    if (!AbstractAddress(name, &address, &length)) {
        return Unusable(-1, "the lock's name " + name + " is too long");
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return Unusable(-1, std::string("cannot make the lock's socket: ") + std::strerror(errno));
    }
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        const int error = errno;
        close(fd);
        if (error == EADDRINUSE) {
            return WhoHolds(name, address, length);
        }
        return Unusable(-1, "cannot take the lock " + name + ": " + std::strerror(error));
    }
    // Listening, so that a second copy can ask whose it is. Nothing is ever
    // accepted: each asker's connection waits in the queue until this copy
    // ends, and the queue is long.
    if (listen(fd, SOMAXCONN) != 0) {
        const int error = errno;
        return Unusable(fd, "cannot take the lock " + name + ": " + std::strerror(error));
    }
    // The lock never takes the last file descriptor: the log comes next,
    // and must be able to say why the game plays, or does not start.
    const int spare = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (spare < 0) {
        const int error = errno;
        return Unusable(fd, "cannot keep the lock " + name + ": " + std::strerror(error) +
                                ", and the log needs the last file descriptor");
    }
    close(spare);
    return {LockOutcome::Held, fd, 0, ""};
}

InstanceLock AcquireInstanceLock(const std::string& name)
{
    InstanceLock lock;
    LockAttempt attempt = LockName(name);
    switch (attempt.outcome) {
    case LockOutcome::Held:
        lock.handle = attempt.fd;
        break;
    case LockOutcome::AnotherCopyRuns:
        lock.anotherCopyRuns = true;
        lock.holder = attempt.holder;
        lock.why = std::move(attempt.why);
        break;
    case LockOutcome::Unusable:
        lock.passedOver.push_back(std::move(attempt.why));
        break;
    }
    lock.logWrittenByAnother = LogHeldByARunningCopy("Log.txt");
    return lock;
}

InstanceLock AcquireInstanceLock()
{
    return AcquireInstanceLock(
        InstanceLockName(geteuid(), ServerKey(DisplayKey(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY")),
                                              "/tmp/.X11-unix")));
}

bool LogHeldByARunningCopy(const char* path)
{
    const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    // Asked without taking a lock of our own: a copy starting this moment
    // must still get its own.
    struct flock asked {};
    asked.l_type = F_WRLCK;
    asked.l_whence = SEEK_SET;
    const bool held = fcntl(fd, F_OFD_GETLK, &asked) == 0 && asked.l_type != F_UNLCK;
    close(fd);
    return held;
}

const char* const NoInstanceLock = "no lock can be had";

const bool LockHeldThroughStartUp = false;

void ReleaseInstanceLock(int handle)
{
    if (handle >= 0) {
        close(handle);
    }
}
