// The score and HP counters: a label followed by digits with leading zeros.
#pragma once

#include "game_state.h"

// Score label at (5, 5), five digits from x = 44; every screen.
void DrawScoreCounter(const GameState& state, const ImageSet& images);
// HP label at (580, 5), four digits from x = 600; play and game over.
void DrawHpCounter(const GameState& state, const ImageSet& images);
