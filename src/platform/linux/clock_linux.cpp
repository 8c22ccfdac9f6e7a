// The clock on Linux: the system's monotonic clock in whole milliseconds,
// and a rest that sleeps to the very start of the next of them, or of the
// first one the frame's wait can end in.
#include <cerrno>
#include <cstdint>
#include <ctime>

#include <sys/prctl.h>

#include "clock_source.h"

namespace {

constexpr long NanosecondsPerMs = 1000000;

struct LinuxClock {
    // The last reading given, and the one that ended the wait of the frame
    // shown last, while the next wait has not yet rested.
    std::uint32_t lastMs = 0;
    std::uint32_t waitEndedMs = 0;
    bool frameShown = false;
    // The waiting thread has asked the kernel for wake-ups on time.
    bool exactWakeUps = false;
};

LinuxClock clockState;

timespec Now()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

std::uint32_t MillisecondsAt(const timespec& t)
{
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(t.tv_sec) * 1000u +
                                      static_cast<std::uint64_t>(t.tv_nsec / NanosecondsPerMs));
}

}  // namespace

std::uint32_t ReadClock()
{
    clockState.lastMs = MillisecondsAt(Now());
    return clockState.lastMs;
}

void NoteFrameShown()
{
    clockState.waitEndedMs = clockState.lastMs;
    clockState.frameShown = true;
}

// A wake-up on the millisecond: the wait on the clock sees each new one at
// once and spends next to nothing between; after a frame shown, one sleep
// takes it to the first millisecond its wait can end in, so a frame's wait
// wakes once or twice. The kernel may otherwise let a sleep run 50 us over,
// to gather wake-ups; the thread that waits asks it not to, once.
void RestUntilNextMillisecond()
{
    if (!clockState.exactWakeUps) {
        prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        clockState.exactWakeUps = true;
    }
    const timespec now = Now();
    const std::uint32_t ahead = MillisecondsToRest(MillisecondsAt(now), clockState.frameShown, clockState.waitEndedMs);
    clockState.frameShown = false;
    const long nanoseconds = (now.tv_nsec / NanosecondsPerMs + static_cast<long>(ahead)) * NanosecondsPerMs;
    timespec edge{};
    edge.tv_sec = now.tv_sec + nanoseconds / (1000 * NanosecondsPerMs);
    edge.tv_nsec = nanoseconds % (1000 * NanosecondsPerMs);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &edge, nullptr) == EINTR) {
    }
}
