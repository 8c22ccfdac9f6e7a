// The single-instance mutex: one holder at a time in the session, free again
// once the holder lets go, and no reason to refuse a start but a running copy.
#include <gtest/gtest.h>

#include <string>

#include <windows.h>

#include "instance_lock.h"

TEST(InstanceMutex, OneHolderAtATimeAndFreeAgainAfterRelease)
{
    const InstanceLock first = AcquireInstanceLock();
    ASSERT_GE(first.handle, 0);
    EXPECT_FALSE(first.anotherCopyRuns);

    const InstanceLock second = AcquireInstanceLock();
    EXPECT_TRUE(second.anotherCopyRuns);
    EXPECT_LT(second.handle, 0);
    EXPECT_NE(second.why.find("another copy of the game is already running"), std::string::npos) << second.why;

    ReleaseInstanceLock(first.handle);
    const InstanceLock again = AcquireInstanceLock();
    EXPECT_GE(again.handle, 0);
    EXPECT_FALSE(again.anotherCopyRuns);
    ReleaseInstanceLock(again.handle);
}

// Only a running copy may keep the game shut: when the mutex cannot be made
// at all (here another kind of object squats on its name), the game plays
// without it, and says why.
TEST(InstanceMutex, AMutexThatCannotBeMadeDoesNotKeepTheGameShut)
{
    HANDLE squatter = CreateEventW(nullptr, TRUE, FALSE, L"Local\\Moonline.OneCopyAtATime");
    ASSERT_NE(squatter, nullptr);
    const InstanceLock lock = AcquireInstanceLock();
    EXPECT_FALSE(lock.anotherCopyRuns);
    EXPECT_LT(lock.handle, 0);
    ASSERT_EQ(lock.passedOver.size(), 1u);
    EXPECT_NE(lock.passedOver[0].find("Moonline.OneCopyAtATime"), std::string::npos) << lock.passedOver[0];
    ReleaseInstanceLock(lock.handle);
    CloseHandle(squatter);

    const InstanceLock again = AcquireInstanceLock();
    EXPECT_GE(again.handle, 0);
    ReleaseInstanceLock(again.handle);
}
