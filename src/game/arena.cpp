/*
 * Tells whether a cell lies on the moon from one stored left edge per row, mirrored for the right
 * edge and for the lower half. The row is checked first, which keeps the table index in range.
 */
#include "arena.h"

const int32_t ArenaEdgeTable[ArenaEdgeRows] = {
    206, 195, 187, 181, 175, 167, 163, 161, 156, 153, 150, 147, 144, 142, 139, 136, 134, 132, 130, 127,
    125, 123, 121, 119, 117, 115, 114, 112, 110, 108, 107, 105, 104, 102, 100, 99,  97,  96,  94,  93,
    92,  90,  89,  88,  86,  85,  84,  82,  81,  80,  79,  78,  77,  75,  74,  73,  72,  71,  70,  69,
    68,  67,  66,  65,  64,  63,  62,  61,  60,  59,  58,  57,  56,  55,  54,  54,  53,  52,  51,  50,
    49,  48,  48,  47,  46,  45,  45,  44,  43,  42,  42,  41,  40,  39,  39,  38,  37,  37,  36,  35,
    35,  34,  34,  33,  32,  32,  32,  30,  30,  29,  29,  28,  28,  27,  26,  26,  25,  25,  24,  24,
    23,  23,  22,  22,  21,  21,  20,  20,  20,  19,  19,  18,  18,  17,  17,  16,  16,  16,  15,  15,
    15,  14,  14,  13,  13,  13,  12,  12,  12,  11,  11,  11,  10,  10,  10,  9,   9,   9,   9,   8,
    8,   8,   7,   7,   7,   7,   6,   6,   6,   6,   5,   5,   5,   5,   4,   4,   4,   4,   4,   4,
    3,   3,   3,   3,   3,   3,   2,   2,   2,   2,   2,   2,   2,   2,   1,   1,   1,   1,   1,   1,
    1,   1,   1,   1,   1,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
};

ArenaOutcome TestArenaCell(int32_t x, int32_t y)
{
    // One unsigned comparison catches both y < 0 and y > 439.
    if (static_cast<uint32_t>(y) > static_cast<uint32_t>(ArenaLastRow)) {
        // StepLine skips the item step for this result, but not for a side exit.
        return OffTopOrBottom;
    }
    // Row 220 folds to 219 and row 439 to 0, so the index stays within the table.
    const int32_t row = y < ArenaEdgeRows ? y : ArenaLastRow - y;
    // Row 0 has edge 206, so x from 206 to 234 passes, both ends included.
    const int32_t left = ArenaEdgeTable[row];
    if (x < left || x > ArenaLastColumn - left) {
        return OffLeftOrRight;
    }
    return OnMoon;
}
