// Reading a whole file into memory.
#include "whole_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>

#include <sys/stat.h>
#include <unistd.h>

#include "file_open.h"

namespace {

bool IsPlainFile(const struct stat& status)
{
    return S_ISREG(status.st_mode);
}

// Nothing at the path, or a path through something that is not a folder.
bool NothingThere(int error)
{
    return error == ENOENT || error == ENOTDIR;
}

// The file open, read and closed by its descriptor.
struct OpenFile {
    int fd = -1;
    int error = 0;
    bool Open(const char* path)
    {
        fd = OpenForReading(path);
        error = fd < 0 ? errno : 0;
        return fd >= 0;
    }
    bool ReadAll(unsigned char* to, std::size_t size)
    {
        while (size > 0) {
            // At most a gigabyte a read, which every system's read takes.
            const unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(size, std::size_t{1} << 30));
            const auto count = read(fd, to, chunk);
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
    if (LookAtPath(path, &status) != 0) {
        const int error = errno;
        return {NothingThere(error) ? WholeFile::Missing : WholeFile::Unreachable, error};
    }
    if (!IsPlainFile(status)) {
        return {WholeFile::NotAFile, 0};
    }
    OpenFile file;
    if (!file.Open(path)) {
        return {NothingThere(file.error) ? WholeFile::Missing : WholeFile::CannotOpen, file.error};
    }
    WholeFileRead read{WholeFile::Read, 0};
    if (fstat(file.fd, &status) != 0 || !IsPlainFile(status)) {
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
