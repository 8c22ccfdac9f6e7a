/*
 * Checks that MapGamePath swaps backslashes for slashes one for one, so a doubled one stays
 * doubled, that letter case is kept, and that null gives an empty string.
 */
#include <gtest/gtest.h>

#include <string>

#include "paths.h"

namespace {

TEST(MapGamePath, TurnsBackslashesIntoSlashesAndKeepsEverythingElse)
{
    struct Case {
        const char* game;
        const char* mapped;
    };
    const Case cases[] = {
        {"data\\kusomusic.mid", "data/kusomusic.mid"},
        {"data\\BG.png", "data/BG.png"},
        {"a\\b\\\\c", "a/b//c"},
        {"data/Title.png", "data/Title.png"},
        {"Moon.PNG", "Moon.PNG"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MapGamePath(c.game), c.mapped) << c.game;
    }
    EXPECT_EQ(MapGamePath(nullptr), "");
}

}  // namespace
