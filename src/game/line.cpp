#include "line.h"

#include "arena.h"

namespace {

// How far one step moves the head, by Direction.
constexpr int32_t StepX[] = {0, 1, 0, -1};
constexpr int32_t StepY[] = {-1, 0, 1, 0};

bool TrailHolds(const GameState& state, int32_t storedCount, int32_t x, int32_t y)
{
    for (int32_t k = 0; k < storedCount; ++k) {
        if (state.trailX[k] == x && state.trailY[k] == y) {
            return true;
        }
    }
    return false;
}

void EndGame(GameState& state)
{
    state.gameOverTrailCount = state.hp;
    state.hp = 0;
}

}  // namespace

void TurnLine(GameState& state, const KeySnapshot& keys)
{
    if (keys.up) {
        state.direction = Up;
    }
    if (keys.right) {
        state.direction = Right;
    }
    if (keys.down) {
        state.direction = Down;
    }
    if (keys.left) {
        state.direction = Left;
    }
}

bool StepLine(GameState& state)
{
    state.score += 1;

    // The cell the head leaves joins the trail; the cells stored in earlier
    // steps are the ones the head may run into.
    const int32_t earlierCells = TrailCapacity - state.hp;
    state.trailX[earlierCells] = state.headX;
    state.trailY[earlierCells] = state.headY;

    state.headX += StepX[state.direction & 3];
    state.headY += StepY[state.direction & 3];

    if (TrailHolds(state, earlierCells, state.headX, state.headY)) {
        // The trail shown from now on leaves out the cell just stored.
        EndGame(state);
        return false;
    }

    state.hp -= 1;

    switch (TestArenaCell(state.headX, state.headY)) {
    case OffTopOrBottom:
        EndGame(state);
        return false;
    case OffLeftOrRight:
        EndGame(state);
        return true;
    case OnMoon:
        if (state.hp == 0) {
            state.gameOverTrailCount = 0;  // the last cell has been used
        }
        return true;
    }
    return true;
}

int32_t DrawnTrailCount(const GameState& state)
{
    if (state.hp == 0) {
        return TrailCapacity - state.gameOverTrailCount;
    }
    return TrailCapacity - state.hp;
}

void DrawLine(const GameState& state, const ImageSet& images)
{
    DrawImageAt(state.headX + ArenaScreenX, state.headY, images.dot, 0);
    const int32_t cells = DrawnTrailCount(state);
    for (int32_t k = 0; k < cells; ++k) {
        DrawImageAt(state.trailX[k] + ArenaScreenX, state.trailY[k], images.dot, 0);
    }
}
