// Log.txt's file on Linux.
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "log.h"
#include "log_file.h"

int OpenLogFile(const char* path, LogMode mode, std::string* why)
{
    // Always written at the end of the file, even when recreated: a second
    // copy that fails to start adds its reason to the running copy's log,
    // and that line must not be written over. O_NOFOLLOW: a symbolic link
    // planted as Log.txt is refused, not followed to some other file that
    // the game would then empty and write.
    const int flags = O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
    const int fd = open(path, flags, 0644);
    if (fd < 0) {
        const int error = errno;
        *why = error == ELOOP ? "it is a symbolic link, not followed" : std::strerror(error);
        return fd;
    }
    // The copy that writes the log keeps a lock on it for as long as the
    // file is open, and only the copy that gets it empties the file: a log
    // a running copy writes (another copy in the same folder, on another
    // display) is only ever added to.
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    const bool ours = fcntl(fd, F_OFD_SETLK, &whole) == 0 || (errno != EAGAIN && errno != EACCES);
    if (mode == LogMode::Recreate && ours && ftruncate(fd, 0) != 0) {
        const int error = errno;
        close(fd);
        *why = std::string("cannot empty it: ") + std::strerror(error);
        return -1;
    }
    return fd;
}
