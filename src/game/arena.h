// The moon-shaped arena: its outline, row by row, and the test of a cell.
#pragma once

#include <cstdint>

// Rows 0 to 439 lie on the moon; the widest rows span x = 0 to 440.
constexpr int ArenaRows = 440;
constexpr int ArenaLastRow = ArenaRows - 1;
constexpr int ArenaLastColumn = 440;
constexpr int ArenaEdgeRows = ArenaRows / 2;

// Entry r is the leftmost x on the moon in rows r and 439 - r; the rightmost
// is 440 - entry. Measured from the moon picture, not computed.
extern const int32_t ArenaEdgeTable[ArenaEdgeRows];

enum ArenaOutcome { OnMoon, OffTopOrBottom, OffLeftOrRight };

ArenaOutcome TestArenaCell(int32_t x, int32_t y);
