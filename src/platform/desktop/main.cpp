// The process entry: read the window's options, run the game and hand its
// result back as the exit code. A bad option, or a scale too big for the
// screen, ends it with the usage and exit code 2.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "display_options.h"
#include "ending.h"
#include "platform.h"

namespace {

int Refuse(const std::string& why)
{
    if (!why.empty()) {
        std::fprintf(stderr, "moonline: %s\n", why.c_str());
    }
    std::fputs(DisplayUsage(), stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    DisplayOptions options;
    std::string why;
    if (!ReadDisplayOptions(argc, argv, &options, &why)) {
        return Refuse(why);
    }
    UseDisplayOptions(options);
    const int result = WinMain();
    if (SoundLeftAtWork()) {
        // The lock is let go and the log written; the sound's opener is not
        // waited for, and nothing it uses is freed under it.
        std::fflush(nullptr);
        std::_Exit(result);
    }
    // The start has already said why on stderr.
    return DisplayOptionsRefused() ? Refuse("") : result;
}
