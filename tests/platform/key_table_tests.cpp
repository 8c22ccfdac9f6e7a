#include <gtest/gtest.h>

#include <set>

#include "key_table.h"

namespace {

TEST(KeyTable, TheGameKeysAndTheirNeighboursMapToTheirSdlKeys)
{
    struct Case {
        int directInput;
        SDL_Scancode sdl;
    };
    const Case cases[] = {
        {200, SDL_SCANCODE_UP},     {205, SDL_SCANCODE_RIGHT},    {208, SDL_SCANCODE_DOWN},
        {203, SDL_SCANCODE_LEFT},   {28, SDL_SCANCODE_RETURN},
        // Keys whose codes sit next to the game's, or share their set 1 code
        // without the extended bit: keypad 8, 6, 2, 4 and keypad Enter.
        {72, SDL_SCANCODE_KP_8},    {77, SDL_SCANCODE_KP_6},      {80, SDL_SCANCODE_KP_2},
        {75, SDL_SCANCODE_KP_4},    {156, SDL_SCANCODE_KP_ENTER}, {1, SDL_SCANCODE_ESCAPE},
        {57, SDL_SCANCODE_SPACE},   {30, SDL_SCANCODE_A},         {44, SDL_SCANCODE_Z},
        {11, SDL_SCANCODE_0},       {2, SDL_SCANCODE_1},          {87, SDL_SCANCODE_F11},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SdlScancodeForKey(c.directInput), c.sdl) << "scan code " << c.directInput;
    }
}

TEST(KeyTable, CodesOfNoKeyMapToNothing)
{
    for (const int code : {0, -1, 84, 202, 204, 206, 255, 256, 100000}) {
        EXPECT_EQ(SdlScancodeForKey(code), SDL_SCANCODE_UNKNOWN) << "scan code " << code;
    }
}

TEST(KeyTable, NoTwoCodesShareAnSdlKey)
{
    std::set<int> seen;
    for (int code = 0; code < 256; ++code) {
        const SDL_Scancode key = SdlScancodeForKey(code);
        if (key != SDL_SCANCODE_UNKNOWN) {
            EXPECT_TRUE(seen.insert(key).second) << "scan code " << code << " repeats SDL key " << key;
        }
    }
}

}  // namespace
