// Log.txt's file on Windows.
#include <cstdint>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "log.h"
#include "log_file.h"

// The file is opened for appending only, so every write lands at its end in
// one piece, and shared, so that a second copy can add its line while the
// running copy holds it open. A fresh log is emptied first, in a step of its
// own. Binary: lines end in "\n" as everywhere.
int OpenLogFile(const char* path, LogMode mode)
{
    constexpr DWORD Sharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    if (mode == LogMode::Recreate) {
        HANDLE emptied = CreateFileA(path, GENERIC_WRITE, Sharing, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                     nullptr);
        if (emptied == INVALID_HANDLE_VALUE) {
            return -1;
        }
        CloseHandle(emptied);
    }
    HANDLE handle = CreateFileA(path, FILE_APPEND_DATA, Sharing, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_APPEND);
    if (fd < 0) {
        CloseHandle(handle);
    }
    return fd;
}
