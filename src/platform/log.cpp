#include "log.h"

#include <cstdarg>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace {
FILE* logFile = nullptr;
}

void LogOpen(const char* path, LogMode mode)
{
    LogClose();
    // Always written at the end of the file, even when recreated: a second
    // copy that fails to start adds its reason to the running copy's log,
    // and that line must not be written over.
    const int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC |
                      (mode == LogMode::Recreate ? O_TRUNC : 0);
    const int fd = open(path, flags, 0644);
    if (fd < 0) {
        return;
    }
    logFile = fdopen(fd, "a");
    if (logFile == nullptr) {
        close(fd);
    }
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
