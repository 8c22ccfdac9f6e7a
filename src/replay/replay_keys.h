// The game's five keys by their scan codes, as a replay's key bits.
#pragma once

#include <cstdint>

#include "replay_file.h"

// The key's bit, or 0 for a key the game does not read.
constexpr std::uint8_t ReplayKeyForScanCode(int scanCode)
{
    switch (scanCode) {
    case 200:
        return ReplayKeyUp;
    case 205:
        return ReplayKeyRight;
    case 208:
        return ReplayKeyDown;
    case 203:
        return ReplayKeyLeft;
    case 28:
        return ReplayKeyReturn;
    default:
        return 0;
    }
}
