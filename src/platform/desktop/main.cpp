// The process entry: read the window's options, run the game and hand its
// result back as the exit code. A bad option, or a scale too big for the
// screen, ends it with the usage and exit code 2.
#include <cstdio>
#include <string>

#include "display_options.h"
#include "platform.h"
#include "replay_route.h"

namespace {

int Refuse(const std::string& why)
{
    if (!why.empty()) {
        std::fprintf(stderr, "moonline: %s\n", why.c_str());
    }
    std::fputs(DisplayUsage(), stderr);
    std::fputs(ReplayUsage(), stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    DisplayOptions options;
    std::string why;
    ReplayOptions replays;
    if (!TakeReplayOptions(&argc, argv, &replays, &why)) {
        return Refuse(why);
    }
    if (!replays.check.empty()) {
        return CheckReplayFile(replays.check);
    }
    if (!StartReplayRoutes(replays, &why)) {
        std::fprintf(stderr, "moonline: %s\n", why.c_str());
        return 2;
    }
    if (!ReadDisplayOptions(argc, argv, &options, &why)) {
        return Refuse(why);
    }
    UseDisplayOptions(options);
    const int result = WinMain();
    // The start has already said why on stderr.
    return DisplayOptionsRefused() ? Refuse("") : result;
}
