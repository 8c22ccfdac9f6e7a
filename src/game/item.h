// The bonus item: a 20x20 box that runs a fixed four-leg circuit.
#pragma once

#include "game_state.h"

constexpr int32_t ItemSize = 20;

// Places the item at the start of its first leg, as every game begins.
void PlaceItemAtCircuitStart(GameState& state);

// Moves the item one pixel along its leg, jumping to the next leg's start
// when the leg ends, then pays ItemBonus if the head is inside the box and
// sends the item on to the start of the following leg.
void StepItem(GameState& state);

// The item, with transparency, at its box's top-left corner.
void DrawItem(const GameState& state, const ImageSet& images);
