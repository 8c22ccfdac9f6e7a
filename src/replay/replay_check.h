// The check of a replay: the game's own logic (RunGameLogic: its screens'
// steps, with nothing drawn) run over the file's keys with no window, no
// sound and no waiting, the replay's check chosen as the platform's
// operations. The pump ends the loop when the file's frames are over. A standing screen (the title, or a game's end, with Return
// not held) stays as it is for as long as the keys do: the rest of such a
// run of frames is passed over at once.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "replay_file.h"

struct ReplayCheck {
    std::uint32_t frames = 0;
    std::vector<ReplayGame> games;
};

// Runs the game's logic over the replay's frames; what the games reached.
ReplayCheck CheckReplay(const Replay& replay);

// Whether a game seen agrees with the file's: the same end frame, and the
// same score or one the file could not see (an older recording's).
bool GameAgrees(const ReplayGame& seen, const ReplayGame& file);

// Prints each game as the check saw it beside the file's, and a last line;
// 0 when they all agree, 1 when not.
int ReportReplayCheck(const Replay& replay, const ReplayCheck& seen, std::FILE* out);
