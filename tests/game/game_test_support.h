// Shared pieces of the game tests: scripts that start a game and steer it,
// and readers for what a frame drew.
#pragma once

#include <string>
#include <vector>

#include "frame_loop.h"
#include "game_state.h"
#include "scripted_platform.h"
#include "screens.h"

// Return held in frame 0 starts a game; frame 1 is the first play frame.
// After that, `steer` gives the keys of each frame.
inline Script GameScript(int frames, std::function<unsigned(int frame)> steer)
{
    Script script;
    script.framesBeforeClose = frames;
    script.keys = [steer](int frame) { return frame == 0 ? unsigned{KReturn} : steer(frame); };
    return script;
}

// Steers a line that never collides and stays on the moon for all its
// 10000 cells: down to row 100, left to x = 100, then back and forth along
// rows 101, 102, ... between x = 100 and x = 340.
inline unsigned SerpentineKeys()
{
    const GameState& s = CurrentGameState();
    if (s.headY < 100) {
        return KDown;
    }
    if (s.headY == 100) {
        return s.headX > 100 ? KLeft : KDown;
    }
    const bool rightward = (s.headY % 2) == 1;
    if (rightward) {
        return s.headX < 340 ? KRight : KDown;
    }
    return s.headX > 100 ? KLeft : KDown;
}

inline int CountDraws(const std::vector<Draw>& draws, const std::string& image)
{
    int n = 0;
    for (const Draw& d : draws) {
        n += d.image == image ? 1 : 0;
    }
    return n;
}

// The digits drawn at y = 5 from firstX on, 7 px apart, as text ("01234");
// '?' for a place with no digit tile drawn.
inline std::string DigitsShown(const std::vector<Draw>& draws, int firstX, int places)
{
    std::string text(static_cast<size_t>(places), '?');
    for (const Draw& d : draws) {
        if (d.image.rfind("digit", 0) == 0 && d.y == 5 && d.x >= firstX &&
            d.x < firstX + 7 * places && (d.x - firstX) % 7 == 0) {
            text[static_cast<size_t>((d.x - firstX) / 7)] = d.image[5];
        }
    }
    return text;
}

inline std::string ScoreShown(const std::vector<Draw>& draws)
{
    return DigitsShown(draws, 44, 5);
}

inline std::string HpShown(const std::vector<Draw>& draws)
{
    return DigitsShown(draws, 600, 4);
}
