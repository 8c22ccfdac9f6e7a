// The frame loop owns the one GameState record for the whole run.
#pragma once

#include "game_state.h"

// The record the loop runs on, for inspection between frames (tests).
GameState& CurrentGameState();
