// --record FILE, --replay FILE and --check-replay FILE, as main reads them
// before the window's options.
#pragma once

#include <string>

struct ReplayOptions {
    std::string record;  // where this session's replay goes
    std::string replay;  // whose keys the game plays
    std::string check;   // the replay to check, with no window
    // The page's: the session kept in memory, for its "Save replay", and
    // written to no file.
    bool keepSession = false;
};

// Takes the replay options (FILE after a space or an '=') out of argv,
// leaving the others in order for the window's options; *argc is updated.
// False, with what was wrong in *why, for an option without its file, one
// given twice, --check-replay beside another replay option (main refuses
// it beside any other once the window's options are read), or --record
// naming the file --replay plays (by any name of it).
bool TakeReplayOptions(int* argc, char** argv, ReplayOptions* options, std::string* why);
