#include "log.h"

#include <cstdarg>
#include <cstdio>

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {
FILE* logFile = nullptr;

#ifdef _WIN32
// Windows: the file is opened for appending only, and shared, so that a
// second copy can add its line while the running copy holds it open. A
// fresh log is emptied first, in a step of its own.
FILE* OpenLogFile(const char* path, LogMode mode)
{
    constexpr DWORD Sharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    if (mode == LogMode::Recreate) {
        HANDLE emptied = CreateFileA(path, GENERIC_WRITE, Sharing, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                     nullptr);
        if (emptied == INVALID_HANDLE_VALUE) {
            return nullptr;
        }
        CloseHandle(emptied);
    }
    HANDLE handle = CreateFileA(path, FILE_APPEND_DATA, Sharing, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_APPEND);
    if (fd < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    FILE* file = _fdopen(fd, "ab");
    if (file == nullptr) {
        _close(fd);
    }
    return file;
}
#else
FILE* OpenLogFile(const char* path, LogMode mode)
{
    // Always written at the end of the file, even when recreated: a second
    // copy that fails to start adds its reason to the running copy's log,
    // and that line must not be written over.
    const int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC |
                      (mode == LogMode::Recreate ? O_TRUNC : 0);
    const int fd = open(path, flags, 0644);
    if (fd < 0) {
        return nullptr;
    }
    FILE* file = fdopen(fd, "a");
    if (file == nullptr) {
        close(fd);
    }
    return file;
}
#endif

}  // namespace

void LogOpen(const char* path, LogMode mode)
{
    LogClose();
    logFile = OpenLogFile(path, mode);
}

void LogLine(const char* format, ...)
{
    if (logFile == nullptr) {
        return;
    }
    va_list args;
    va_start(args, format);
    std::vfprintf(logFile, format, args);
    va_end(args);
    std::fputc('\n', logFile);
    std::fflush(logFile);
}

void LogClose()
{
    if (logFile != nullptr) {
        std::fclose(logFile);
        logFile = nullptr;
    }
}
