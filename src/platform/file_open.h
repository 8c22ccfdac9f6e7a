// Opening a file for reading on this system's terms, for the whole-file
// reader (whole_file.cpp).
#pragma once

// A descriptor open for reading, or -1 with errno set.
int OpenForReading(const char* path);
