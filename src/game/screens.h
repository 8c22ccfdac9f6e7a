// The screen machine: title, play and game over, one frame at a time.
#pragma once

#include "game_state.h"

// The tune every game plays from its start to its end.
constexpr const char* TunePath = "data\\kusomusic.mid";

// Runs the current screen's frame over the common layers already drawn: its
// step, then what the screen the frame began on draws.
void RunScreenFrame(GameState& state, const ImageSet& images, const KeySnapshot& keys);

// The frame's logic alone: what the keys do on the current screen (a game
// begun or ended, the line and the item moved on). Draws nothing.
void StepScreen(GameState& state, const KeySnapshot& keys);
// What the screen `shown` (the one the frame began on) draws, from the
// record as its step left it: the title; the line, HP and item; or the
// line, HP and the game-over picture.
void DrawScreen(int32_t shown, const GameState& state, const ImageSet& images);
