// The clock on Windows: the performance counter in whole milliseconds,
// counted (counted_clock.h) so that a rest that ends a millisecond late
// skips none; and rests on a waitable timer to the start of the next
// millisecond, set short of it by a margin fitted to how late the timer
// wakes (timer_rest.h). Under Wine the rest sleeps in the process instead
// (WineSleep, below).
#include <cstdint>
#include <optional>
#include <thread>

#include <windows.h>

#include "clock_source.h"
#include "counted_clock.h"
#include "timer_rest.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {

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

// The counter in nanoseconds, in full.
std::int64_t NanosecondsAt(std::int64_t counter)
{
    return counter / frequency * 1000000000 + counter % frequency * 1000000000 / frequency;
}

// The high-resolution timer (Windows 10 1803 and later, and Wine, which
// wakes from it 0.2-1 ms late); before it, the ordinary one, on a system
// timer asked to tick every millisecond. Either wakes late by its own
// measure, which the rest's margin is fitted to.
HANDLE MakeTimer()
{
    HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    if (timer == nullptr) {
        timeBeginPeriod(1);
        timer = CreateWaitableTimerW(nullptr, FALSE, nullptr);
    }
    return timer;
}

// ntdll's own sleep, for a span in 100 ns units (negative: relative).
using DelayExecution = LONG(WINAPI*)(BOOLEAN alertable, const LARGE_INTEGER* interval);

// Under Wine a waitable timer lives in the Wine server: each wait on one is
// two requests to it (set the timer, wait) and a wake-up from it, which in
// a frame's rest cost the server and the game as much again as the rest of
// a standing frame. Wine's ntdll sleeps a thread that cannot be alerted in
// the process itself, to the microsecond, without the server. Windows
// sleeps it to its timer's tick, so there the waitable timer stays. Null
// when this is not Wine.
DelayExecution WineSleep()
{
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll == nullptr || GetProcAddress(ntdll, "wine_get_version") == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<DelayExecution>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "NtDelayExecution")));
}

class WindowsTimer final : public RestTimer {
public:
    std::int64_t NowNs() override { return NanosecondsAt(Counter()); }

    bool WaitNs(std::int64_t ns) override
    {
        LARGE_INTEGER due{};
        due.QuadPart = -((ns + 99) / 100);  // negative: relative to now, in 100 ns
        if (wineSleep_ != nullptr) {
            return wineSleep_(FALSE, &due) == 0;
        }
        if (timer_ == nullptr) {
            return false;
        }
        return SetWaitableTimerEx(timer_, &due, 0, nullptr, nullptr, nullptr, 0) &&
               WaitForSingleObject(timer_, INFINITE) == WAIT_OBJECT_0;
    }

    void GiveWay() override { std::this_thread::yield(); }

private:
    DelayExecution wineSleep_ = WineSleep();
    HANDLE timer_ = wineSleep_ != nullptr ? nullptr : MakeTimer();
};

// The timer and how late it has woken, made at the first rest.
struct Rest {
    WindowsTimer timer;
    TimerLateness lateness;
};

struct ClockState {
    // The last reading given, and the one that ended the wait of the frame
    // shown last, while the next wait has not yet rested.
    std::uint32_t shownMs = 0;
    std::uint32_t waitEndedMs = 0;
    bool frameShown = false;
    std::optional<Rest> rest;
};

ClockState clockState;

Rest& TheRest()
{
    if (!clockState.rest) {
        clockState.rest.emplace();
    }
    return *clockState.rest;
}

}  // namespace

// A timer woken later than its margin, or a thread kept from running past
// the next millisecond, would otherwise make the frame that waits for it a
// millisecond longer: counted up, the millisecond is seen all the same, and
// the next reading catches up at once.
std::uint32_t ReadClock()
{
    clockState.shownMs = CountedReading(clockState.shownMs, static_cast<std::uint32_t>(MillisecondsAt(Counter())));
    return clockState.shownMs;
}

void NoteFrameShown()
{
    clockState.waitEndedMs = clockState.shownMs;
    clockState.frameShown = true;
}

// To the next millisecond, or after a frame shown at once to the first its
// wait can end in. A rest comes after a reading the same as the one before,
// so the counted reading has caught up with the counter's.
void RestUntilNextMillisecond()
{
    const std::uint64_t now = MillisecondsAt(Counter());
    const std::uint64_t next =
        now + MillisecondsToRest(static_cast<std::uint32_t>(now), clockState.frameShown, clockState.waitEndedMs);
    clockState.frameShown = false;
    const auto seconds = static_cast<std::int64_t>(next / 1000u);
    const auto within = static_cast<std::int64_t>(next % 1000u);
    // The counter's first reading in the next millisecond, in nanoseconds:
    // a rest that reaches it reads that millisecond.
    const std::int64_t counterAt = seconds * frequency + (within * frequency + 999) / 1000;
    Rest& rest = TheRest();
    RestUntil(NanosecondsAt(counterAt), rest.timer, rest.lateness);
}
