#include "log.h"

#include <cstdarg>
#include <cstdio>

namespace {
FILE* logFile = nullptr;
}

void LogOpen(const char* path, LogMode mode)
{
    LogClose();
    logFile = std::fopen(path, mode == LogMode::Append ? "a" : "w");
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
