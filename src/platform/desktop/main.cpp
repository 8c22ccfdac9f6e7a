// The process entry: read the window's options, run the game and hand its
// result back as the exit code. --help and --version, alone, are answered
// without starting anything; -h is --help. A bad option, or a scale too
// big for the screen, ends it with the usage and exit code 2; a --record
// replay that could not be saved with ReplayNotSavedExitCode.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "display_options.h"
#include "ending.h"
#include "platform.h"
#include "program_arguments.h"
#include "replay_layer.h"
#include "replay_save.h"
#include "system_platform.h"
#include "tell_player.h"

namespace {

int Refuse(const std::string& why)
{
    TellPlayer(Telling::Failure, (why.empty() ? "" : "moonline: " + why + "\n") + DisplayUsage());
    ShowTold();
    return 2;
}

// --help (or -h) or --version as the only argument: answered, 0; with others:
// refused, 2; -1 when neither is asked for.
int Answer(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const bool help = std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0;
        if (!help && std::strcmp(argv[i], "--version") != 0) {
            continue;
        }
        if (argc != 2) {
            return Refuse(std::string(argv[i]) + " takes no other argument");
        }
        TellPlayer(Telling::Answer, help ? DisplayHelp() : "moonline " MOONLINE_VERSION "\n");
        ShowTold();
        return 0;
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv)
{
    TakeProgramArguments(&argc, &argv);
    const int answered = Answer(argc, argv);
    if (answered >= 0) {
        return answered;
    }
    DisplayOptions options;
    std::string why;
    ReplayOptions replays;
    if (!TakeReplayOptions(&argc, argv, &replays, &why)) {
        return Refuse(why);
    }
    // Every option is read before any is acted on: an unknown one is
    // refused before a replay's file is touched.
    if (!ReadDisplayOptions(argc, argv, &options, &why)) {
        return Refuse(why);
    }
    if (!replays.check.empty()) {
        if (argc > 1) {
            return Refuse("--check-replay takes no other option");
        }
        return CheckReplayFile(replays.check);
    }
    if (!StartReplayRoutes(replays, SystemPlatform(), &why)) {
        TellPlayer(Telling::Failure, "moonline: " + why + "\n");
        ShowTold();
        return 2;
    }
    UseDisplayOptions(options);
    int result = WinMain();
    if (result == 0 && SessionReplayNotSaved()) {
        // The game ended well; its replay, which stderr and the log say
        // was not saved, is lost.
        result = ReplayNotSavedExitCode;
    }
    if (SoundLeftAtWork()) {
        // The lock is let go and the log written; the sound's opener is not
        // waited for, and nothing it uses is freed under it.
        if (DisplayOptionsRefused()) {
            Refuse("");
        } else {
            ShowTold();
        }
        std::fflush(nullptr);
        std::_Exit(result);
    }
    // The start has already told why; the box, on Windows, shows it now,
    // with the usage after a refused scale.
    if (DisplayOptionsRefused()) {
        return Refuse("");
    }
    ShowTold();
    return result;
}
