// The clock on Windows: the performance counter in whole milliseconds, and
// rests on a high-resolution waitable timer to the start of a millisecond.
#include <cstdint>
#include <thread>

#include <windows.h>

#include "clock_source.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {

// Short of the millisecond by less than this (in 100 ns), the timer is not
// worth its wake-up, and the thread only yields until it comes.
constexpr std::int64_t ShortestTimedRest100ns = 500;

std::int64_t CounterFrequency()
{
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart;
}

const std::int64_t frequency = CounterFrequency();

std::int64_t Counter()
{
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    return counter.QuadPart;
}

// Whole milliseconds of the counter, in full.
std::uint64_t MillisecondsAt(std::int64_t counter)
{
    return static_cast<std::uint64_t>(counter / frequency) * 1000u +
           static_cast<std::uint64_t>(counter % frequency * 1000 / frequency);
}

// The counter's first reading in millisecond `ms`.
std::int64_t CounterAt(std::uint64_t ms)
{
    const auto seconds = static_cast<std::int64_t>(ms / 1000u);
    const auto within = static_cast<std::int64_t>(ms % 1000u);
    return seconds * frequency + (within * frequency + 999) / 1000;
}

// Windows 10 1803 and later; null before, where the rests fall back on a
// plain Sleep for long ones (SDL asks for a 1 ms timer tick at start-up)
// and a yield for short ones.
HANDLE MakeTimer()
{
    return CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
}

HANDLE Timer()
{
    static const HANDLE timer = MakeTimer();
    return timer;
}

// Rests until the counter reaches `until`: on the timer, then yielding for
// whatever is left.
void RestUntilCounter(std::int64_t until)
{
    const std::int64_t now = Counter();
    const std::int64_t rest100ns = (until - now) * 10000000 / frequency;
    if (rest100ns >= ShortestTimedRest100ns) {
        if (Timer() != nullptr) {
            LARGE_INTEGER due{};
            due.QuadPart = -rest100ns;  // negative: relative to now
            if (SetWaitableTimerEx(Timer(), &due, 0, nullptr, nullptr, nullptr, 0)) {
                WaitForSingleObject(Timer(), INFINITE);
            }
        } else if (rest100ns >= 20000) {
            Sleep(static_cast<DWORD>(rest100ns / 10000 - 1));
        }
    }
    while (Counter() < until) {
        std::this_thread::yield();
    }
}

}  // namespace

std::uint32_t ReadClock()
{
    return static_cast<std::uint32_t>(MillisecondsAt(Counter()));
}

void RestUntilNextMillisecond()
{
    RestUntilCounter(CounterAt(MillisecondsAt(Counter()) + 1u));
}

void RestUntilMillisecond(std::uint32_t reading)
{
    const std::uint64_t now = MillisecondsAt(Counter());
    const std::int32_t ahead = static_cast<std::int32_t>(reading - static_cast<std::uint32_t>(now));
    if (ahead > 0) {
        RestUntilCounter(CounterAt(now + static_cast<std::uint64_t>(ahead)));
    }
}
