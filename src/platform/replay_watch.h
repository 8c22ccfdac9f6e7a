// What a replay's games reached, seen from the platform's side of the
// fifteen operations alone: frames are counted at the message pump, a game
// runs from the tune's start to its halt inside a frame, and its score is
// the one the score counter shows once it has ended, read from which digit
// tile is drawn at each of the counter's five places. The recording, the
// replay and the check all watch the same way, so that they agree.
#pragma once

#include <cstdint>
#include <vector>

#include "platform.h"
#include "replay_file.h"

struct ReplayWatch {
    ImageHandle digitTiles[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    std::uint32_t frame = 0;  // frames begun; the first is 1
    bool inFrame = false;
    bool gameRuns = false;
    // The digit drawn at each place of the score counter this frame, or -1.
    int shownDigits[5] = {-1, -1, -1, -1, -1};
    std::vector<ReplayGame> games;
    // Games whose score is known (or known to be unseen): the first `settled`.
    std::size_t settled = 0;
};

// The digit strip as cut: tile i shows the digit i.
void WatchDigitTiles(ReplayWatch* watch, const char* path, int count, const ImageHandle* handles);
void WatchDraw(ReplayWatch* watch, int x, int y, ImageHandle image);
// A frame begins when the pump lets the game go on; it ends at the next
// pump, or when the loop ends (WatchLoopEnd).
void WatchFrameBegins(ReplayWatch* watch);
void WatchFrameEnds(ReplayWatch* watch);
void WatchLoopEnd(ReplayWatch* watch);
void WatchTuneStarted(ReplayWatch* watch);
void WatchTuneHalted(ReplayWatch* watch);
