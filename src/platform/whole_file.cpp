// Reading a whole file into memory.
#include "whole_file.h"

#include <cerrno>
#include <cstdio>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

bool IsPlainFile(const struct stat& status)
{
    return S_ISREG(status.st_mode);
}

WholeFile OpenFailure(int error)
{
    return error == ENOENT || error == ENOTDIR ? WholeFile::Missing : WholeFile::CannotOpen;
}

#ifdef _WIN32

// On Windows a game path (data\BG.png) can only name a file or a folder:
// a pipe has a name of its own (\\.\pipe\...), so stdio is enough here.
struct OpenFile {
    std::FILE* file = nullptr;
    int error = 0;
    bool Open(const char* path)
    {
        file = std::fopen(path, "rb");
        error = file == nullptr ? errno : 0;
        return file != nullptr;
    }
    int Descriptor() const { return _fileno(file); }
    bool ReadAll(unsigned char* to, std::size_t size) { return std::fread(to, 1, size, file) == size; }
    ~OpenFile()
    {
        if (file != nullptr) {
            std::fclose(file);
        }
    }
};

#else

// Opened without waiting, so that a named pipe or a device put in a file's
// place cannot hold the game up: what the descriptor turns out to be is
// looked at before anything is read from it.
struct OpenFile {
    int fd = -1;
    int error = 0;
    bool Open(const char* path)
    {
        fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        error = fd < 0 ? errno : 0;
        return fd >= 0;
    }
    int Descriptor() const { return fd; }
    bool ReadAll(unsigned char* to, std::size_t size)
    {
        while (size > 0) {
            const ssize_t count = read(fd, to, size);
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count <= 0) {
                return false;
            }
            to += count;
            size -= static_cast<std::size_t>(count);
        }
        return true;
    }
    ~OpenFile()
    {
        if (fd >= 0) {
            close(fd);
        }
    }
};

#endif

}  // namespace

WholeFileRead ReadWholeFile(const char* path, std::size_t maxBytes, std::vector<unsigned char>* bytes)
{
    bytes->clear();
    if (path == nullptr || path[0] == '\0') {
        return {WholeFile::Missing, ENOENT};
    }
    // Looked at before it is opened, so that only a plain file is opened;
    // and again once open, since the path may name something else by then.
    struct stat status {};
    if (stat(path, &status) != 0) {
        const int error = errno;
        return {error == ENOENT || error == ENOTDIR ? WholeFile::Missing : WholeFile::Unreachable, error};
    }
    if (!IsPlainFile(status)) {
        return {WholeFile::NotAFile, 0};
    }
    OpenFile file;
    if (!file.Open(path)) {
        return {OpenFailure(file.error), file.error};
    }
    WholeFileRead read{WholeFile::Read, 0};
    if (fstat(file.Descriptor(), &status) != 0 || !IsPlainFile(status)) {
        read.outcome = WholeFile::NotAFile;
    } else if (static_cast<unsigned long long>(status.st_size) > maxBytes) {
        read.outcome = WholeFile::TooLarge;
    } else {
        try {
            bytes->resize(static_cast<std::size_t>(status.st_size));
            if (!file.ReadAll(bytes->data(), bytes->size())) {
                read.outcome = WholeFile::CannotRead;
            }
        } catch (const std::bad_alloc&) {
            read.outcome = WholeFile::OutOfMemory;
        }
    }
    if (read.outcome != WholeFile::Read) {
        bytes->clear();
    }
    return read;
}
