#include "item.h"

namespace {

// One leg of the circuit: where it starts, how it moves each frame, and the
// coordinate value that, once reached after a move, ends it.
struct ItemLeg {
    int32_t startX;
    int32_t startY;
    int32_t moveX;
    int32_t moveY;
};

constexpr int LegCount = 4;

constexpr ItemLeg Circuit[LegCount] = {
    {0, 330, 1, 0},     // right along y = 330, ends once x passes 440
    {110, 0, 0, 1},     // down along x = 110, ends at y = 440
    {420, 110, -1, 0},  // left along y = 110, ends at x = -20
    {330, 420, 0, -1},  // up along x = 330, ends at y = -20
};

bool LegHasEnded(const GameState& state)
{
    switch (state.itemLeg) {
    case 0:
        return state.itemX > 440;
    case 1:
        return state.itemY == 440;
    case 2:
        return state.itemX == -ItemSize;
    default:
        return state.itemY == -ItemSize;
    }
}

void StartNextLeg(GameState& state)
{
    const int32_t next = (state.itemLeg + 1) % LegCount;
    state.itemLeg = next;
    state.itemX = Circuit[next].startX;
    state.itemY = Circuit[next].startY;
}

bool HeadInsideItem(const GameState& state)
{
    return state.itemX <= state.headX && state.headX <= state.itemX + ItemSize - 1 &&
           state.itemY <= state.headY && state.headY <= state.itemY + ItemSize - 1;
}

}  // namespace

void PlaceItemAtCircuitStart(GameState& state)
{
    state.itemLeg = 0;
    state.itemX = Circuit[0].startX;
    state.itemY = Circuit[0].startY;
}

void StepItem(GameState& state)
{
    const ItemLeg& leg = Circuit[state.itemLeg & 3];
    state.itemX += leg.moveX;
    state.itemY += leg.moveY;
    if (LegHasEnded(state)) {
        StartNextLeg(state);
    }
    if (HeadInsideItem(state)) {
        state.score += ItemBonus;
        StartNextLeg(state);
    }
}

void DrawItem(const GameState& state, const ImageSet& images)
{
    DrawImageAt(state.itemX + ArenaScreenX, state.itemY, images.item, 1);
}
