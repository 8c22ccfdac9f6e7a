// The clock on Windows: the performance counter in whole milliseconds, and
// rests on a high-resolution waitable timer to just short of the start of a
// millisecond, then yields to it.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <thread>

#include <windows.h>

#include "clock_source.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {

// The timer is set this far (in 100 ns) short of the millisecond's start,
// for its wake-up's own lateness; the thread yields for the rest. A rest
// shorter than this is all yields.
constexpr std::int64_t TimerMargin100ns = 2000;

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

// Windows 10 1803 and later; null before. Wine has the timer too, but
// rounds its waits up to whole milliseconds: a rest on it would end past the
// next millisecond as often as not.
HANDLE MakeTimer()
{
    return CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
}

// How late the timer wakes from waits as short as the rests', in 100 ns:
// the middle of a few, from a tenth of a millisecond to most of one.
std::int64_t TimerLateness100ns(HANDLE timer)
{
    std::int64_t late[] = {1000, 3000, 5000, 7000, 9000};
    for (std::int64_t& wait : late) {
        const std::int64_t start = Counter();
        LARGE_INTEGER due{};
        due.QuadPart = -wait;  // negative: relative to now
        SetWaitableTimerEx(timer, &due, 0, nullptr, nullptr, nullptr, 0);
        WaitForSingleObject(timer, INFINITE);
        wait = (Counter() - start) * 10000000 / frequency - wait;
    }
    std::sort(std::begin(late), std::end(late));
    return late[std::size(late) / 2];
}

// The timer the rests wait on, when it wakes within the margin; null when
// there is none, or it wakes later, and the rests are all yields.
HANDLE Timer()
{
    static const HANDLE timer = [] {
        HANDLE made = MakeTimer();
        if (made != nullptr && TimerLateness100ns(made) > TimerMargin100ns) {
            CloseHandle(made);
            made = nullptr;
        }
        return made;
    }();
    return timer;
}

// Rests until the counter reaches `until`: on the timer to just short of it,
// then yielding for whatever is left.
void RestUntilCounter(std::int64_t until)
{
    HANDLE timer = Timer();
    const std::int64_t rest100ns = (until - Counter()) * 10000000 / frequency - TimerMargin100ns;
    if (rest100ns > 0 && timer != nullptr) {
        LARGE_INTEGER due{};
        due.QuadPart = -rest100ns;  // negative: relative to now
        if (SetWaitableTimerEx(timer, &due, 0, nullptr, nullptr, nullptr, 0)) {
            WaitForSingleObject(timer, INFINITE);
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
