// Where Log.txt's lines go on this system: a file on the desktop
// (desktop/log_write_desktop.cpp, and each system's own open), the page's
// console in the browser (web/log_console_web.cpp). log.cpp formats the
// lines once for all of them.
#pragma once

#include <cstddef>
#include <string>

enum class LogMode;  // log.h

// Opens the log; its descriptor, or -1 with the reason in *why when it
// cannot be opened. A link in the log's place is not followed.
int OpenLogFile(const char* path, LogMode mode, std::string* why);
void CloseLogFile(int fd);
// Writes one whole line, newline included, in one piece; when it cannot,
// it tells LogWriteFailed why and gives the line up.
void WriteLine(int fd, const char* line, std::size_t length);

// Says on stderr, once for each log opened, that the log cannot be written
// and why; the game plays on without it. Safe from any thread.
void LogWriteFailed(const char* why);
