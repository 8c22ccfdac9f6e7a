// The clock on Linux: the system's monotonic clock in whole milliseconds,
// and a rest that sleeps to the very start of the next of them.
#include <cerrno>
#include <cstdint>
#include <ctime>

#include <sys/prctl.h>

#include "clock_source.h"

namespace {

constexpr long NanosecondsPerMs = 1000000;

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
    return MillisecondsAt(Now());
}

// A rest a millisecond costs next to nothing here.
void NoteFrameShown() {}

// A wake-up on the millisecond: the wait on the clock sees each new one at
// once and spends next to nothing between. The kernel may otherwise let a
// sleep run 50 us over, to gather wake-ups; the thread that waits asks it
// not to, once.
void RestUntilNextMillisecond()
{
    thread_local bool exactWakeUps = false;
    if (!exactWakeUps) {
        prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        exactWakeUps = true;
    }
    const timespec now = Now();
    timespec edge{};
    edge.tv_sec = now.tv_sec;
    edge.tv_nsec = (now.tv_nsec / NanosecondsPerMs + 1) * NanosecondsPerMs;
    if (edge.tv_nsec >= 1000 * NanosecondsPerMs) {
        edge.tv_sec += 1;
        edge.tv_nsec -= 1000 * NanosecondsPerMs;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &edge, nullptr) == EINTR) {
    }
}
