// The single-instance mutex: one holder at a time in the session, free again
// once the holder lets go, and no reason to refuse a start but a running copy.
#include <gtest/gtest.h>

#include <string>

#include <windows.h>

#include "instance_lock.h"

TEST(InstanceMutex, OneHolderAtATimeAndFreeAgainAfterRelease)
{
    std::string why;
    const int first = AcquireInstanceLock(&why);
    ASSERT_GT(first, 0) << why;

    std::string secondWhy;
    EXPECT_EQ(AcquireInstanceLock(&secondWhy), -1);
    EXPECT_NE(secondWhy.find("another copy of the game is already running"), std::string::npos) << secondWhy;

    ReleaseInstanceLock(first);
    const int again = AcquireInstanceLock(&why);
    EXPECT_GT(again, 0) << why;
    ReleaseInstanceLock(again);
}

// Only a running copy may keep the game shut: when the mutex cannot be made
// at all (here another kind of object squats on its name), the game plays
// without the check, and the reason is there for the log.
TEST(InstanceMutex, AMutexThatCannotBeMadeDoesNotKeepTheGameShut)
{
    HANDLE squatter = CreateEventW(nullptr, TRUE, FALSE, L"Local\\Moonline.OneCopyAtATime");
    ASSERT_NE(squatter, nullptr);
    std::string why;
    const int token = AcquireInstanceLock(&why);
    EXPECT_EQ(token, 0);
    EXPECT_NE(why.find("playing without the check"), std::string::npos) << why;
    ReleaseInstanceLock(token);
    CloseHandle(squatter);

    const int again = AcquireInstanceLock(&why);
    EXPECT_GT(again, 0) << why;
    ReleaseInstanceLock(again);
}
