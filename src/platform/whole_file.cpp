// Reading a whole file into memory, with stdio.
#include "whole_file.h"

#include <cerrno>
#include <cstdio>
#include <new>

#include <sys/stat.h>

namespace {

bool IsPlainFile(const struct stat& status)
{
    return S_ISREG(status.st_mode);
}

}  // namespace

WholeFileRead ReadWholeFile(const char* path, std::size_t maxBytes, std::vector<unsigned char>* bytes)
{
    bytes->clear();
    if (path == nullptr || path[0] == '\0') {
        return {WholeFile::Missing, ENOENT};
    }
    // Looked at before it is opened, so that only a plain file is opened.
    struct stat status {};
    if (stat(path, &status) != 0) {
        const int error = errno;
        return {error == ENOENT || error == ENOTDIR ? WholeFile::Missing : WholeFile::Unreachable, error};
    }
    if (!IsPlainFile(status)) {
        return {WholeFile::NotAFile, 0};
    }
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        const int error = errno;
        return {error == ENOENT || error == ENOTDIR ? WholeFile::Missing : WholeFile::CannotOpen, error};
    }
    WholeFileRead read{WholeFile::Read, 0};
    if (fstat(fileno(file), &status) != 0 || !IsPlainFile(status)) {
        read.outcome = WholeFile::NotAFile;
    } else if (static_cast<unsigned long long>(status.st_size) > maxBytes) {
        read.outcome = WholeFile::TooLarge;
    } else {
        try {
            bytes->resize(static_cast<std::size_t>(status.st_size));
            if (std::fread(bytes->data(), 1, bytes->size(), file) != bytes->size()) {
                read.outcome = WholeFile::CannotRead;
            }
        } catch (const std::bad_alloc&) {
            read.outcome = WholeFile::OutOfMemory;
        }
    }
    std::fclose(file);
    if (read.outcome != WholeFile::Read) {
        bytes->clear();
    }
    return read;
}
