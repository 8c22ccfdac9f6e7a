// The frame loop owns the one GameState record for the whole run.
#pragma once

#include "game_state.h"

// The record the loop runs on, for inspection between frames (tests).
GameState& CurrentGameState();

// Loads the digit strip and the eight images, in the game's order.
void LoadImageSet(ImageSet& set);

// The layers under every screen: sky, moon and the score counter.
void DrawCommonLayers(const GameState& s, const ImageSet& set);
