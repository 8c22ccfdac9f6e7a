// Log.txt's file on Linux.
#include <fcntl.h>

#include "log.h"
#include "log_file.h"

int OpenLogFile(const char* path, LogMode mode)
{
    // Always written at the end of the file, even when recreated: a second
    // copy that fails to start adds its reason to the running copy's log,
    // and that line must not be written over.
    const int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC |
                      (mode == LogMode::Recreate ? O_TRUNC : 0);
    return open(path, flags, 0644);
}
