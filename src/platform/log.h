// Log.txt: the platform's diagnostic log in the working directory, recreated
// at every start; in the browser, the page's console, a line a message. The
// game itself never writes to it.
#pragma once

enum class LogMode { Recreate, Append };

// LOG_PRINTF_STYLE, set by the build, is the printf family the compiler
// checks LogLine's formats against: on Windows mingw-w64's own (gnu_printf),
// which reads the C99 conversions (%zu) that Microsoft's older one does not.

// From now until the next LogOpen, lines are kept in memory: start-up says
// what it did before it may touch Log.txt.
void LogKeep();
// Opens the log file, anew or to add to its end. A recreated log begins
// with the lines kept since LogKeep; a log added to gets only the lines
// that come after (a second copy adds just its reason), and without LogKeep
// lines logged before are dropped.
void LogOpen(const char* path, LogMode mode);
// Appends one line, printf style; a newline is added. Safe from any thread:
// the line and its newline go out in one write, at once, so lines never
// mix and a crash still leaves the story up to it.
void LogLine(const char* format, ...) __attribute__((format(LOG_PRINTF_STYLE, 1, 2)));
void LogClose();
