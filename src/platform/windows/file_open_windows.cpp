// On Windows a game path (data\BG.png) can only name a file or a folder: a
// pipe has a name of its own (\\.\pipe\...), so an ordinary open cannot
// wait. Binary, so that nothing is translated. Paths are UTF-8, opened with
// the wide calls: the narrow ones know only the ANSI code page's letters.
#include "file_open.h"

#include <climits>
#include <cstring>

#include <fcntl.h>
#include <io.h>

#include "windows/wide_text.h"

int OpenForReading(const char* path)
{
    return _wopen(WideFromUtf8(path).c_str(), _O_RDONLY | _O_BINARY);
}

int LookAtPath(const char* path, struct stat* status)
{
    struct _stat64 wide {};
    if (_wstat64(WideFromUtf8(path).c_str(), &wide) != 0) {
        return -1;
    }
    std::memset(status, 0, sizeof *status);
    status->st_mode = wide.st_mode;
    // A file too large for this field is too large for the game too.
    status->st_size = static_cast<_off_t>(wide.st_size > LONG_MAX ? LONG_MAX : wide.st_size);
    return 0;
}
