#include <gtest/gtest.h>

#include <set>
#include <vector>

#include <SDL_keyboard.h>

#include "key_table.h"

namespace {

// The PC keyboard's set 1 scan codes, written out row by row as the keys lie,
// against SDL's own names for its keys. An extended key (sent after an E0
// byte) counts 0x80 more: Up is E0 48, so 200. The keypad's keys share
// their codes with the arrows and Return without the extended bit.
TEST(KeyTable, EachKeysScanCodeMapsToTheSdlKeyOfThatName)
{
    struct Run {
        int firstCode;  // the set 1 code of the first key; the rest follow on
        std::vector<const char*> names;
    };
    constexpr int Extended = 0x80;
    const Run runs[] = {
        {0x01, {"Escape", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "-", "=", "Backspace", "Tab"}},
        {0x10, {"Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P", "[", "]", "Return", "Left Ctrl"}},
        {0x1E, {"A", "S", "D", "F", "G", "H", "J", "K", "L", ";", "'", "`", "Left Shift", "\\"}},
        {0x2C, {"Z", "X", "C", "V", "B", "N", "M", ",", ".", "/", "Right Shift", "Keypad *", "Left Alt", "Space",
                "CapsLock"}},
        {0x3B, {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "Numlock", "ScrollLock"}},
        {0x47, {"Keypad 7", "Keypad 8", "Keypad 9", "Keypad -", "Keypad 4", "Keypad 5", "Keypad 6", "Keypad +",
                "Keypad 1", "Keypad 2", "Keypad 3", "Keypad 0", "Keypad ."}},
        {0x57, {"F11", "F12"}},
        {Extended + 0x1C, {"Keypad Enter", "Right Ctrl"}},
        {Extended + 0x35, {"Keypad /"}},
        {Extended + 0x38, {"Right Alt"}},
        {Extended + 0x47, {"Home", "Up", "PageUp"}},
        {Extended + 0x4B, {"Left"}},
        {Extended + 0x4D, {"Right"}},
        {Extended + 0x4F, {"End", "Down", "PageDown", "Insert", "Delete"}},
        {Extended + 0x5B, {"Left GUI", "Right GUI", "Application"}},
    };
    for (const Run& run : runs) {
        for (std::size_t i = 0; i < run.names.size(); ++i) {
            const int code = run.firstCode + static_cast<int>(i);
            EXPECT_STREQ(SDL_GetScancodeName(SdlScancodeForKey(code)), run.names[i]) << "scan code " << code;
        }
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
