// The rest on a late timer (timer_rest.h).
#include "timer_rest.h"

#include <algorithm>

namespace {

// A timer that wakes at once however long it is asked to wait would be
// set over and over: after this many waits a rest yields for the rest.
constexpr int MostWaitsARest = 4;

}  // namespace

void NoteLateness(TimerLateness& lateness, std::int64_t lateNs)
{
    lateness.recent[static_cast<std::size_t>(lateness.next)] = lateNs;
    lateness.next = (lateness.next + 1) % TimerLateness::Kept;
    lateness.count = std::min(lateness.count + 1, TimerLateness::Kept);
    std::array<std::int64_t, TimerLateness::Kept> sorted = lateness.recent;
    const auto end = sorted.begin() + lateness.count;
    const auto tenth = sorted.begin() + lateness.count / 10;
    std::nth_element(sorted.begin(), tenth, end);
    lateness.marginNs = *tenth;
}

void RestUntil(std::int64_t untilNs, RestTimer& timer, TimerLateness& lateness)
{
    for (int waits = 0;;) {
        const std::int64_t now = timer.NowNs();
        if (now >= untilNs) {
            return;
        }
        if (waits < MostWaitsARest) {
            const std::int64_t wait = std::max(ShortestWaitNs, untilNs - now - lateness.marginNs);
            ++waits;
            if (timer.WaitNs(wait)) {
                NoteLateness(lateness, timer.NowNs() - now - wait);
                continue;
            }
            waits = MostWaitsARest;
        }
        timer.GiveWay();
    }
}
