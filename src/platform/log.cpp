// Log.txt: one write() a line, so that lines from several threads never mix.
#include "log.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#endif
#ifdef __EMSCRIPTEN__
#include "browser.h"
#endif

namespace {

// The open log's descriptor, or -1. Lines come from the game thread and the
// audio thread (FluidSynth's messages).
std::atomic<int> logFd{-1};

// Most lines fit here; a longer one is formatted into a string of its size.
constexpr int LineBufferSize = 1024;

#ifdef _WIN32
using WriteCount = unsigned int;  // Windows' write() counts in 32 bits
#else
using WriteCount = size_t;
#endif

#ifdef __EMSCRIPTEN__
// In the browser the log is the page's console, a line a message; there is
// no file. The descriptor only says that the log is open.
constexpr int ConsoleLog = 1;

int OpenLogFile(const char* /*path*/, LogMode /*mode*/)
{
    return ConsoleLog;
}

void CloseLogFile(int /*fd*/) {}

void WriteLine(int /*fd*/, const char* line, size_t length)
{
    WriteToConsole(line, length - 1);  // the console ends each message itself
}
#else
void CloseLogFile(int fd)
{
    close(fd);
}

// Writes the whole line in one call: with O_APPEND the kernel puts it at the
// end of the file in one piece, whatever another thread writes meanwhile.
void WriteLine(int fd, const char* line, size_t length)
{
    while (length > 0) {
        const ssize_t written = write(fd, line, static_cast<WriteCount>(length));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;  // a log that cannot be written is given up on quietly
        }
        line += written;
        length -= static_cast<size_t>(written);
    }
}

#ifdef _WIN32
// Windows: the file is opened for appending only, so every write lands at its
// end in one piece, and shared, so that a second copy can add its line while
// the running copy holds it open. A fresh log is emptied first, in a step of
// its own. Binary: lines end in "\n" as everywhere.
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
#else
int OpenLogFile(const char* path, LogMode mode)
{
    // Always written at the end of the file, even when recreated: a second
    // copy that fails to start adds its reason to the running copy's log,
    // and that line must not be written over.
    const int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC |
                      (mode == LogMode::Recreate ? O_TRUNC : 0);
    return open(path, flags, 0644);
}
#endif
#endif  // __EMSCRIPTEN__

}  // namespace

void LogOpen(const char* path, LogMode mode)
{
    LogClose();
    logFd = OpenLogFile(path, mode);
}

void LogLine(const char* format, ...)
{
    const int fd = logFd.load();
    if (fd < 0) {
        return;
    }
    char buffer[LineBufferSize];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(buffer, sizeof buffer - 1, format, args);
    va_end(args);
    if (length < 0) {
        va_end(again);
        return;
    }
    if (length < LineBufferSize - 1) {
        va_end(again);
        buffer[length] = '\n';
        WriteLine(fd, buffer, static_cast<size_t>(length) + 1);
        return;
    }
    std::string line(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(line.data(), line.size(), format, again);
    va_end(again);
    line.back() = '\n';
    WriteLine(fd, line.data(), line.size());
}

void LogClose()
{
    const int fd = logFd.exchange(-1);
    if (fd >= 0) {
        CloseLogFile(fd);
    }
}
