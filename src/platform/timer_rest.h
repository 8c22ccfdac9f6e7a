// A rest until a given instant on a timer that may wake late, by as much as
// a whole millisecond or more. The timer is set short of the instant by a
// margin fitted to how late it has woken of late, so that it wakes at the
// instant or just after it: one wake-up a rest, hardly any time spent
// awake before the instant, and none of it yielding while the timer works.
// The system's clock file keeps the fit; the timer is whatever the system
// has. Pure, for the tests, which stand in a timer of their own.
#pragma once

#include <array>
#include <cstdint>

// The system's side of a rest, in nanoseconds.
class RestTimer {
public:
    virtual ~RestTimer() = default;
    // A steady clock.
    virtual std::int64_t NowNs() = 0;
    // Sleeps for about `ns` (and whatever the timer adds); false when it
    // cannot.
    virtual bool WaitNs(std::int64_t ns) = 0;
    // Gives the processor to another thread, if one is waiting.
    virtual void GiveWay() = 0;
};

// How late the timer woke in its recent waits, and the margin taken from
// them: the lateness most of them reached (their low tenth), so that nine
// wake-ups in ten come at or after the instant; the others are set once
// more, for what is left.
struct TimerLateness {
    static constexpr int Kept = 32;
    std::array<std::int64_t, Kept> recent{};
    int count = 0;
    int next = 0;
    std::int64_t marginNs = 0;
};

// Notes one wake-up's lateness (past the end of the wait asked for) and
// fits the margin to it.
void NoteLateness(TimerLateness& lateness, std::int64_t lateNs);

// The shortest wait a rest asks for: a timer that rounds a wait up wakes
// no sooner for a shorter one.
constexpr std::int64_t ShortestWaitNs = 20000;

// Rests until timer.NowNs() reaches `untilNs`: on the timer, set short of
// it by the margin, as many times as it takes (a few at most), then yields
// for whatever is left. Returns at or after `untilNs`, never before. Wakes
// up once or twice where the timer works; yields throughout only where the
// timer fails.
void RestUntil(std::int64_t untilNs, RestTimer& timer, TimerLateness& lateness);
