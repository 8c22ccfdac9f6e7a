// What a replay's games reached, as the game tells it: frames are counted
// at the message pump, and a game runs from the frame the game says it
// began to the frame it says it ended, with the score it gives then. The
// recording, the replay and the check all watch the same way, so that they
// agree.
#pragma once

#include <cstdint>
#include <vector>

#include "platform.h"
#include "replay_file.h"

struct ReplayWatch {
    std::uint32_t frame = 0;  // frames begun; the first is 1
    bool inFrame = false;
    bool gameRuns = false;
    std::vector<ReplayGame> games;  // each game as it ended
};

// A frame begins when the pump lets the game go on; it ends at the next
// pump, or when the loop ends.
void WatchFrameBegins(ReplayWatch* watch);
void WatchFrameEnds(ReplayWatch* watch);
// The game's own turn (TellGameTurn), within the frame under way.
void WatchGameTurn(ReplayWatch* watch, GameTurn turn, int score);
