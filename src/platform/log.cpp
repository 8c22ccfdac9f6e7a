// Log.txt: each line formatted whole, then handed on in one piece
// (log_file.h says where it goes).
#include "log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "log_file.h"

namespace {

struct LogState {
    // The open log's descriptor, or -1. Lines come from the game thread,
    // the audio thread (FluidSynth's messages) and the audio opener, which
    // a way out may leave at work: a line is written, and the log closed or
    // opened, only under fileLock, so that no line ever goes to a
    // descriptor closed (or reused for another file) under it.
    std::mutex fileLock;
    std::atomic<int> fd{-1};

    // The log's path, for what stderr says of it, and whether stderr has
    // been told yet that it cannot be written.
    std::string path;
    std::atomic<bool> toldOfFailure{false};

    // The lines kept while keeping is on; written when the log is recreated.
    std::mutex keptLock;
    bool keeping = false;
    std::vector<std::string> kept;
};

LogState logState;

bool Keeping()
{
    const std::lock_guard<std::mutex> hold(logState.keptLock);
    return logState.keeping;
}

// Most lines fit here; a longer one is formatted into a string of its size.
constexpr int LineBufferSize = 1024;

}  // namespace

void LogOpen(const char* path, LogMode mode)
{
    LogClose();
    logState.path = path;
    logState.toldOfFailure = false;
    std::string why;
    const int fd = OpenLogFile(path, mode, &why);
    if (fd < 0) {
        LogWriteFailed(why.c_str());
    }
    std::vector<std::string> lines;
    {
        const std::lock_guard<std::mutex> hold(logState.keptLock);
        logState.keeping = false;
        lines.swap(logState.kept);
    }
    if (fd >= 0 && mode == LogMode::Recreate) {
        for (const std::string& line : lines) {
            WriteLine(fd, line.data(), line.size());
        }
    }
    const std::lock_guard<std::mutex> hold(logState.fileLock);
    logState.fd = fd;
}

void LogKeep()
{
    const std::lock_guard<std::mutex> hold(logState.keptLock);
    logState.keeping = true;
    logState.kept.clear();
}

namespace {

// Hands one whole line on: to the log as it is now, or into the kept lines.
void Emit(const char* line, std::size_t length)
{
    const std::lock_guard<std::mutex> holdFile(logState.fileLock);
    const int fd = logState.fd.load();
    if (fd >= 0) {
        WriteLine(fd, line, length);
        return;
    }
    const std::lock_guard<std::mutex> hold(logState.keptLock);
    if (logState.keeping) {
        logState.kept.emplace_back(line, length);
    }
}

}  // namespace

void LogWriteFailed(const char* why)
{
    if (logState.toldOfFailure.exchange(true)) {
        return;
    }
    std::fprintf(stderr, "moonline: cannot write %s: %s; the game plays on without it\n", logState.path.c_str(),
                 why);
}

void LogLine(const char* format, ...)
{
    const int fd = logState.fd.load();
    if (fd < 0 && !Keeping()) {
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
        Emit(buffer, static_cast<size_t>(length) + 1);
        return;
    }
    std::string line(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(line.data(), line.size(), format, again);
    va_end(again);
    line.back() = '\n';
    Emit(line.data(), line.size());
}

void LogClose()
{
    const std::lock_guard<std::mutex> hold(logState.fileLock);
    const int fd = logState.fd.exchange(-1);
    if (fd >= 0) {
        CloseLogFile(fd);
    }
}
