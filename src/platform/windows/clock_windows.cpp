// The clock on Windows: the performance counter in whole milliseconds, and
// a rest on a high-resolution waitable timer to the start of the next one.
#include <cstdint>
#include <thread>

#include <windows.h>

#include "clock_source.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {

// Short of the next millisecond by this much, the timer is not worth its
// wake-up and the thread only yields until it comes.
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

// The counter's reading at which the millisecond after `counter`'s begins.
std::int64_t NextMillisecondAt(std::int64_t counter)
{
    const std::int64_t intoSecond = counter % frequency;
    const std::int64_t msInSecond = intoSecond * 1000 / frequency;
    const std::int64_t edge = ((msInSecond + 1) * frequency + 999) / 1000;
    return counter - intoSecond + edge;
}

// Windows 10 1803 and later; null before, where the rest only yields (a
// plain Sleep lasts a whole timer tick, and the frame would overrun).
HANDLE MakeTimer()
{
    return CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
}

}  // namespace

std::uint32_t ReadClock()
{
    const std::int64_t counter = Counter();
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(counter / frequency) * 1000u +
                                      static_cast<std::uint64_t>(counter % frequency * 1000 / frequency));
}

void RestUntilNextMillisecond()
{
    static const HANDLE timer = MakeTimer();
    const std::int64_t now = Counter();
    const std::int64_t edge = NextMillisecondAt(now);
    const std::int64_t rest100ns = (edge - now) * 10000000 / frequency;
    if (timer != nullptr && rest100ns >= ShortestTimedRest100ns) {
        LARGE_INTEGER due{};
        due.QuadPart = -rest100ns;  // negative: relative to now
        if (SetWaitableTimerEx(timer, &due, 0, nullptr, nullptr, nullptr, 0)) {
            WaitForSingleObject(timer, INFINITE);
        }
    }
    while (Counter() < edge) {
        std::this_thread::yield();
    }
}
