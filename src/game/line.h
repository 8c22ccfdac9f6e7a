// The player's line: the head, its heading, and the trail it leaves.
#pragma once

#include "game_state.h"

// Where every game's line starts, heading down from the top of the moon.
constexpr int32_t LineStartX = 220;
constexpr int32_t LineStartY = 0;

// Sets the heading from the held arrows: Up, Right, Down, Left in that order,
// the last held one winning. With none held the heading stays.
void TurnLine(GameState& state, const KeySnapshot& keys);

// One step: a point, the head's cell into the trail, one pixel forward, then
// the trail and arena tests. Returns whether this frame's item step runs:
// not after a trail collision or an exit through the top or bottom.
bool StepLine(GameState& state);

// The trail cells to draw: every stored cell while the game runs, the
// recorded count from the step that ended it on.
int32_t DrawnTrailCount(const GameState& state);

// The head, then the trail in storage order, each one Dot, opaque.
void DrawLine(const GameState& state, const ImageSet& images);
