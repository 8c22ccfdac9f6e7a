// Log.txt's file on Linux.
#include <cerrno>
#include <cstring>

#include <fcntl.h>

#include "log.h"
#include "log_file.h"

int OpenLogFile(const char* path, LogMode mode, std::string* why)
{
    // Always written at the end of the file, even when recreated: a second
    // copy that fails to start adds its reason to the running copy's log,
    // and that line must not be written over. O_NOFOLLOW: a symbolic link
    // planted as Log.txt is refused, not followed to some other file that
    // the game would then empty and write.
    const int flags = O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC |
                      (mode == LogMode::Recreate ? O_TRUNC : 0);
    const int fd = open(path, flags, 0644);
    if (fd < 0) {
        const int error = errno;
        *why = error == ELOOP ? "it is a symbolic link, not followed" : std::strerror(error);
    }
    return fd;
}
