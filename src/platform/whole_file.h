// Reading a whole file into memory: the images' and the tune's, so that
// their decoders only ever see bytes.
#pragma once

#include <cstddef>
#include <vector>

enum class WholeFile {
    Read,         // *bytes holds the file
    Missing,      // nothing at the path (or a path through a non-folder)
    Unreachable,  // the path cannot be looked at (errno in `error`)
    NotAFile,     // a folder, device or the like
    TooLarge,     // more than the caller's limit
    CannotOpen,   // a plain file that cannot be opened (errno in `error`)
    CannotRead,   // a read came up short
    OutOfMemory,  // no room for its bytes
};

struct WholeFileRead {
    WholeFile outcome = WholeFile::Missing;
    int error = 0;
};

// Reads the plain file at `path`, of at most maxBytes, into *bytes; an empty
// path is Missing.
WholeFileRead ReadWholeFile(const char* path, std::size_t maxBytes, std::vector<unsigned char>* bytes);
