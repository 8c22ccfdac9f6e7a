// Log.txt's file on Windows.
#include <cstdint>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "log.h"
#include "log_file.h"
#include "windows/system_message.h"
#include "windows/wide_text.h"

namespace {

constexpr DWORD Sharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens the log itself, never what a link (a reparse point: a symbolic
// link or a junction) in its place points at: the link is opened as it
// stands, and refused. The path is UTF-8, opened by its wide name.
HANDLE OpenNotFollowing(const char* path, DWORD access, std::string* why)
{
    HANDLE handle = CreateFileW(WideFromUtf8(path).c_str(), access | FILE_READ_ATTRIBUTES, Sharing, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        *why = SystemMessage(GetLastError());
        return INVALID_HANDLE_VALUE;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(handle, &info) == 0) {
        *why = SystemMessage(GetLastError());
    } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        *why = "it is a link, not followed";
    } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        *why = "it is a folder";
    } else {
        return handle;
    }
    CloseHandle(handle);
    return INVALID_HANDLE_VALUE;
}

}  // namespace

// The file is opened for appending only, so every write lands at its end in
// one piece, and shared, so that a second copy can add its line while the
// running copy holds it open. A fresh log is emptied first, in a step of its
// own. Binary: lines end in "\n" as everywhere.
int OpenLogFile(const char* path, LogMode mode, std::string* why)
{
    if (mode == LogMode::Recreate) {
        HANDLE emptied = OpenNotFollowing(path, GENERIC_WRITE, why);
        if (emptied == INVALID_HANDLE_VALUE) {
            return -1;
        }
        const bool empty = SetEndOfFile(emptied) != 0;
        if (!empty) {
            *why = SystemMessage(GetLastError());
        }
        CloseHandle(emptied);
        if (!empty) {
            return -1;
        }
    }
    HANDLE handle = OpenNotFollowing(path, FILE_APPEND_DATA, why);
    if (handle == INVALID_HANDLE_VALUE) {
        return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_APPEND);
    if (fd < 0) {
        *why = "no descriptor for it";
        CloseHandle(handle);
    }
    return fd;
}
