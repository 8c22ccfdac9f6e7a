// Log.txt: the platform's diagnostic log in the working directory, recreated
// at every start. The game itself never writes to it.
#pragma once

enum class LogMode { Recreate, Append };

// Opens the log file, anew or to add to its end; lines logged before this
// are dropped.
void LogOpen(const char* path, LogMode mode);
// Appends one line, printf style; a newline is added. Safe from any thread:
// the line and its newline go out in one write, at once, so lines never
// mix and a crash still leaves the story up to it.
void LogLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogClose();
