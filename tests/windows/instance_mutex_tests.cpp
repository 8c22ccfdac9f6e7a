// The single-instance mutex: one holder at a time in the session, and free
// again once the holder lets go.
#include <gtest/gtest.h>

#include <string>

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
