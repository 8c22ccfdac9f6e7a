// Where Log.txt's lines go on this system: a file on the desktop
// (desktop/log_write_desktop.cpp, and each system's own open), the page's
// console in the browser (web/log_console_web.cpp). log.cpp formats the
// lines once for all of them.
#pragma once

#include <cstddef>

enum class LogMode;  // log.h

// Opens the log; its descriptor, or -1 when it cannot be opened.
int OpenLogFile(const char* path, LogMode mode);
void CloseLogFile(int fd);
// Writes one whole line, newline included, in one piece; a log that cannot
// be written is given up on quietly.
void WriteLine(int fd, const char* line, std::size_t length);
