// On Windows a game path (data\BG.png) can only name a file or a folder: a
// pipe has a name of its own (\\.\pipe\...), so an ordinary open cannot
// wait. Binary, so that nothing is translated.
#include "file_open.h"

#include <fcntl.h>
#include <io.h>

int OpenForReading(const char* path)
{
    return _open(path, _O_RDONLY | _O_BINARY);
}
