// The one record of the game's mutable state, its types and shared constants.
#pragma once

#include <cstdint>

#include "../platform/platform.h"

// The game calls the platform's operations by their plain names.
using namespace game_calls;

// Arena (x, y) is drawn at screen (x + ArenaScreenX, y).
constexpr int ArenaScreenX = 100;

// Cells of trail a line has; also the HP a game starts with.
constexpr int TrailCapacity = 10000;

// Points for touching the bonus item.
constexpr int ItemBonus = 1000;

// DirectInput scan codes of the game's keys.
constexpr int KeyCodeUp = 200;
constexpr int KeyCodeRight = 205;
constexpr int KeyCodeDown = 208;
constexpr int KeyCodeLeft = 203;
constexpr int KeyCodeReturn = 28;

enum Screen : int32_t { Title = 0, Play = 1, GameOver = 2 };

enum Direction : int32_t { Up = 0, Right = 1, Down = 2, Left = 3 };

// The five game keys as held at the start of a frame. Everything in a frame
// reads this snapshot, never the keyboard.
struct KeySnapshot {
    bool up;
    bool right;
    bool down;
    bool left;
    bool enter;  // Return
};

constexpr int DigitTileCount = 10;

struct ImageSet {
    ImageHandle digitTiles[DigitTileCount];
    ImageHandle bg;
    ImageHandle moon;
    ImageHandle dot;
    ImageHandle hp;
    ImageHandle score;
    ImageHandle gameover;
    ImageHandle title;
    ImageHandle item;
};

struct GameState {
    int32_t screen;  // a Screen; any other value draws nothing of its own

    // The line: its head in arena coordinates, heading, and remaining HP.
    int32_t headX;
    int32_t headY;
    int32_t direction;  // a Direction
    int32_t hp;
    // Entry k holds the cell the head left in step k + 1 of this game.
    int32_t trailX[TrailCapacity];
    int32_t trailY[TrailCapacity];

    int32_t score;

    // The bonus item: top-left of its 20x20 box, and the leg it travels.
    int32_t itemX;
    int32_t itemY;
    int32_t itemLeg;

    // HP as the game ended; the final line shows TrailCapacity minus this.
    int32_t gameOverTrailCount;

    // Set while the Return press that left the game-over screen is held.
    bool returnLatch;

    // Frame pacing: phase 0, 1 or 2, and the clock at the end of the last wait.
    int32_t framePhase;
    int32_t lastFrameTime;
};
