// Opened without waiting, so that a named pipe or a device put in a file's
// place cannot hold the game up: the reader looks at what the descriptor
// turns out to be before it reads anything from it.
#include "file_open.h"

#include <fcntl.h>

int OpenForReading(const char* path)
{
    return open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

int LookAtPath(const char* path, struct stat* status)
{
    return stat(path, status);
}
