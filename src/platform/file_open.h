// Opening a file for reading on this system's terms, for the whole-file
// reader (whole_file.cpp).
#pragma once

#include <sys/stat.h>

// A descriptor open for reading, or -1 with errno set.
int OpenForReading(const char* path);

// What is at the path, as stat() tells it (its mode and size at least): 0,
// or -1 with errno set.
int LookAtPath(const char* path, struct stat* status);
