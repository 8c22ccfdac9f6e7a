// The screen machine: title, play and game over, one frame at a time.
#pragma once

#include "game_state.h"

// The tune every game plays from its start to its end.
constexpr const char* TunePath = "data\\kusomusic.mid";

// Runs the current screen's frame over the common layers already drawn.
void RunScreenFrame(GameState& state, const ImageSet& images, const KeySnapshot& keys);
