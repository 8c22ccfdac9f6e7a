// Log.txt on the desktop: one write() a line, so that lines from several
// threads never mix.
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "log_file.h"

void CloseLogFile(int fd)
{
    close(fd);
}

// Writes the whole line in one call: with O_APPEND the kernel puts it at the
// end of the file in one piece, whatever another thread writes meanwhile.
// Windows' write() counts in 32 bits; no line comes near that.
void WriteLine(int fd, const char* line, std::size_t length)
{
    while (length > 0) {
        const auto count = static_cast<unsigned int>(length < UINT_MAX ? length : UINT_MAX);
        const auto written = write(fd, line, count);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            LogWriteFailed(written < 0 ? std::strerror(errno) : "nothing written");
            return;
        }
        line += written;
        length -= static_cast<std::size_t>(written);
    }
}
