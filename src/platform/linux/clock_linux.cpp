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

}  // namespace

std::uint32_t ReadClock()
{
    const timespec now = Now();
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                                      static_cast<std::uint64_t>(now.tv_nsec / NanosecondsPerMs));
}

// A wake-up on the millisecond: the wait on the clock sees each new one at
// once and spends next to nothing between. The kernel may otherwise let a
// sleep run 50 us over, to gather wake-ups; the thread that waits asks it
// not to, once.
void RestUntilNextMillisecond()
{
    RestUntilMillisecond(ReadClock() + 1u);
}

void RestUntilMillisecond(std::uint32_t reading)
{
    thread_local bool exactWakeUps = false;
    if (!exactWakeUps) {
        prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        exactWakeUps = true;
    }
    // The millisecond `reading` is as many ahead of now's as the readings
    // say, whatever the wrap of the 32-bit reading in between.
    const timespec now = Now();
    const std::uint32_t nowMs = static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                                                           static_cast<std::uint64_t>(now.tv_nsec / NanosecondsPerMs));
    const long ahead = static_cast<long>(static_cast<std::int32_t>(reading - nowMs));
    if (ahead <= 0) {
        return;
    }
    const long intoSecond = now.tv_nsec / NanosecondsPerMs + ahead;
    timespec edge{};
    edge.tv_sec = now.tv_sec + intoSecond / 1000;
    edge.tv_nsec = (intoSecond % 1000) * NanosecondsPerMs;
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &edge, nullptr) == EINTR) {
    }
}
