// The frame loop owns the one GameState record for the whole run.
#pragma once

#include "game_state.h"

// The record the loop runs on, for inspection between frames (tests, and
// the replay's check, which only reads it).
GameState& CurrentGameState();

// The game's logic alone, frame after frame as WinMain runs it, with
// nothing loaded, drawn or waited for: each frame the pump, the keys and
// the screen's step (StepScreen), until the pump ends the loop. The
// replay's check runs the game so.
void RunGameLogic();

// Loads the digit strip and the eight images, in the game's order.
void LoadImageSet(ImageSet& set);

// The layers under every screen: sky, moon and the score counter.
void DrawCommonLayers(const GameState& s, const ImageSet& set);
