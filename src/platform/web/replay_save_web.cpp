// The page writes no replay file of its own: its "Save replay" hands the
// session's bytes to the browser, which saves them where the player says.
#include "replay_save.h"

namespace {

constexpr const char* NoFiles = "the page keeps no files: its Save replay button saves the session";

}  // namespace

// The page's game has no --record or --replay of its own.
bool SameFile(const std::string& a, const std::string& b)
{
    return a == b;
}

bool ReplayPathUsable(const std::string& /*path*/, std::string* why)
{
    *why = NoFiles;
    return false;
}

bool SaveReplayFile(const std::string& /*path*/, const std::vector<std::uint8_t>& /*bytes*/, std::string* why)
{
    *why = NoFiles;
    return false;
}
