// The game names keys by DirectInput scan code (the PC keyboard's set 1 code,
// with 0x80 added for the extended keys: Up is 200, Return 28). This table
// turns such a code into the SDL scancode whose held state KeyHeld reads.
#pragma once

#include <array>

#include <SDL_scancode.h>

namespace key_table_detail {

// Turns a sparse list of key pairs into a 256-entry array while compiling, so that finding a key
// at run time takes a range check and one index. BuildKeyTable spreads KeyPairs over the array,
// KeyTable holds the result, and SdlScancodeForKey is the way in for callers. Nothing here changes
// after compilation, so there is no set-up call and no order to keep.
struct KeyPair {
    int directInput;
    SDL_Scancode sdl;
};

// The order of the pairs does not matter, but each code must lie in 0..255 and appear once, as a
// later pair would overwrite an earlier one. An extended key sits 128 above the plain key that
// shares its base code: keypad 8 is 72 and Up is 72 + 128 = 200; Return is 28 and keypad Enter is
// 156.
inline constexpr KeyPair KeyPairs[] = {
    {1, SDL_SCANCODE_ESCAPE},
    {2, SDL_SCANCODE_1},
    {3, SDL_SCANCODE_2},
    {4, SDL_SCANCODE_3},
    {5, SDL_SCANCODE_4},
    {6, SDL_SCANCODE_5},
    {7, SDL_SCANCODE_6},
    {8, SDL_SCANCODE_7},
    {9, SDL_SCANCODE_8},
    {10, SDL_SCANCODE_9},
    {11, SDL_SCANCODE_0},
    {12, SDL_SCANCODE_MINUS},
    {13, SDL_SCANCODE_EQUALS},
    {14, SDL_SCANCODE_BACKSPACE},
    {15, SDL_SCANCODE_TAB},
    {16, SDL_SCANCODE_Q},
    {17, SDL_SCANCODE_W},
    {18, SDL_SCANCODE_E},
    {19, SDL_SCANCODE_R},
    {20, SDL_SCANCODE_T},
    {21, SDL_SCANCODE_Y},
    {22, SDL_SCANCODE_U},
    {23, SDL_SCANCODE_I},
    {24, SDL_SCANCODE_O},
    {25, SDL_SCANCODE_P},
    {26, SDL_SCANCODE_LEFTBRACKET},
    {27, SDL_SCANCODE_RIGHTBRACKET},
    {28, SDL_SCANCODE_RETURN},
    {29, SDL_SCANCODE_LCTRL},
    {30, SDL_SCANCODE_A},
    {31, SDL_SCANCODE_S},
    {32, SDL_SCANCODE_D},
    {33, SDL_SCANCODE_F},
    {34, SDL_SCANCODE_G},
    {35, SDL_SCANCODE_H},
    {36, SDL_SCANCODE_J},
    {37, SDL_SCANCODE_K},
    {38, SDL_SCANCODE_L},
    {39, SDL_SCANCODE_SEMICOLON},
    {40, SDL_SCANCODE_APOSTROPHE},
    {41, SDL_SCANCODE_GRAVE},
    {42, SDL_SCANCODE_LSHIFT},
    {43, SDL_SCANCODE_BACKSLASH},
    {44, SDL_SCANCODE_Z},
    {45, SDL_SCANCODE_X},
    {46, SDL_SCANCODE_C},
    {47, SDL_SCANCODE_V},
    {48, SDL_SCANCODE_B},
    {49, SDL_SCANCODE_N},
    {50, SDL_SCANCODE_M},
    {51, SDL_SCANCODE_COMMA},
    {52, SDL_SCANCODE_PERIOD},
    {53, SDL_SCANCODE_SLASH},
    {54, SDL_SCANCODE_RSHIFT},
    {55, SDL_SCANCODE_KP_MULTIPLY},
    {56, SDL_SCANCODE_LALT},
    {57, SDL_SCANCODE_SPACE},
    {58, SDL_SCANCODE_CAPSLOCK},
    {59, SDL_SCANCODE_F1},
    {60, SDL_SCANCODE_F2},
    {61, SDL_SCANCODE_F3},
    {62, SDL_SCANCODE_F4},
    {63, SDL_SCANCODE_F5},
    {64, SDL_SCANCODE_F6},
    {65, SDL_SCANCODE_F7},
    {66, SDL_SCANCODE_F8},
    {67, SDL_SCANCODE_F9},
    {68, SDL_SCANCODE_F10},
    {69, SDL_SCANCODE_NUMLOCKCLEAR},
    {70, SDL_SCANCODE_SCROLLLOCK},
    {71, SDL_SCANCODE_KP_7},
    {72, SDL_SCANCODE_KP_8},
    {73, SDL_SCANCODE_KP_9},
    {74, SDL_SCANCODE_KP_MINUS},
    {75, SDL_SCANCODE_KP_4},
    {76, SDL_SCANCODE_KP_5},
    {77, SDL_SCANCODE_KP_6},
    {78, SDL_SCANCODE_KP_PLUS},
    {79, SDL_SCANCODE_KP_1},
    {80, SDL_SCANCODE_KP_2},
    {81, SDL_SCANCODE_KP_3},
    {82, SDL_SCANCODE_KP_0},
    {83, SDL_SCANCODE_KP_PERIOD},
    {86, SDL_SCANCODE_NONUSBACKSLASH},
    {87, SDL_SCANCODE_F11},
    {88, SDL_SCANCODE_F12},
    {100, SDL_SCANCODE_F13},
    {101, SDL_SCANCODE_F14},
    {102, SDL_SCANCODE_F15},
    {112, SDL_SCANCODE_INTERNATIONAL2},  // Kana
    {115, SDL_SCANCODE_INTERNATIONAL1},  // the Brazilian / and Japanese backslash key
    {121, SDL_SCANCODE_INTERNATIONAL4},  // Convert
    {123, SDL_SCANCODE_INTERNATIONAL5},  // No convert
    {125, SDL_SCANCODE_INTERNATIONAL3},  // Yen
    {141, SDL_SCANCODE_KP_EQUALS},
    {156, SDL_SCANCODE_KP_ENTER},
    {157, SDL_SCANCODE_RCTRL},
    {179, SDL_SCANCODE_KP_COMMA},
    {181, SDL_SCANCODE_KP_DIVIDE},
    {183, SDL_SCANCODE_PRINTSCREEN},
    {184, SDL_SCANCODE_RALT},
    {197, SDL_SCANCODE_PAUSE},
    {199, SDL_SCANCODE_HOME},
    {200, SDL_SCANCODE_UP},
    {201, SDL_SCANCODE_PAGEUP},
    {203, SDL_SCANCODE_LEFT},
    {205, SDL_SCANCODE_RIGHT},
    {207, SDL_SCANCODE_END},
    {208, SDL_SCANCODE_DOWN},
    {209, SDL_SCANCODE_PAGEDOWN},
    {210, SDL_SCANCODE_INSERT},
    {211, SDL_SCANCODE_DELETE},
    {219, SDL_SCANCODE_LGUI},
    {220, SDL_SCANCODE_RGUI},
    {221, SDL_SCANCODE_APPLICATION},
    {222, SDL_SCANCODE_POWER},
    {223, SDL_SCANCODE_SLEEP},
};

constexpr std::array<SDL_Scancode, 256> BuildKeyTable()
{
    // The braces give the array a value from the start, which compile-time evaluation before C++20
    // requires.
    std::array<SDL_Scancode, 256> table{};
    // Marks every code as having no key before the pairs go in; run after them, this loop would
    // wipe them out. Codes without a pair, such as 84 and 85, keep this mark.
    for (SDL_Scancode& entry : table) {
        entry = SDL_SCANCODE_UNKNOWN;
    }
    for (const KeyPair& pair : KeyPairs) {
        // The code itself is the index, so {200, SDL_SCANCODE_UP} fills entry 200. A code past the
        // array's end would stop the build, because KeyTable has to be a constant.
        table[static_cast<std::size_t>(pair.directInput)] = pair.sdl;
    }
    return table;
}

// Being inline, the table is one object shared by all sources that include this header.
inline constexpr std::array<SDL_Scancode, 256> KeyTable = BuildKeyTable();

}  // namespace key_table_detail

// The SDL scancode for a DirectInput scan code; SDL_SCANCODE_UNKNOWN for a
// code no key has (or one outside 0..255).
constexpr SDL_Scancode SdlScancodeForKey(int directInputCode)
{
    // Checked before the cast below, which would turn -1 into a huge index; 255 is the last entry,
    // so 256 is refused as well.
    if (directInputCode < 0 || directInputCode > 255) {
        return SDL_SCANCODE_UNKNOWN;
    }
    // 28 gives SDL_SCANCODE_RETURN, while 84 is in range but has no pair and gives
    // SDL_SCANCODE_UNKNOWN. KeyHeld reports that value as not held, so callers need not tell a gap
    // from a code out of range.
    return key_table_detail::KeyTable[static_cast<std::size_t>(directInputCode)];
}
