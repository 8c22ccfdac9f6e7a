// The clock in the browser: the page's own, counted so that no millisecond
// goes unseen (counted_clock.h).
#include "clock_source.h"
#include "web/browser.h"
#include "counted_clock.h"

namespace {

struct ClockState {
    // The last reading given.
    std::uint32_t shownMs = 0;
    // The reading that ended the wait of the frame shown last: the next
    // wait's slot counts from it, in either order of the frame (the drawing
    // comes after it in the game's own order, before it in the other).
    std::uint32_t waitEndedMs = 0;
    bool frameShown = false;
};

ClockState clockState;

// Every frame's slot is 16 ms or more from the end of the wait before it:
// the wait's first rest is one, to a millisecond short of the slot's
// shortest end, and the rest of it a millisecond a rest. Each rest unwinds
// and rewinds the game's stack and goes through the browser's event loop:
// one a millisecond kept the page's renderer a third busy on a standing
// title. A timer that wakes late is no harm: the counted clock still sees
// every millisecond of the slot, and the next frame makes up the time.
constexpr std::uint32_t OneRestUntilMs = ShortestFrameSlotMs - 1;

}  // namespace

std::uint32_t ReadClock()
{
    clockState.shownMs = CountedReading(clockState.shownMs, PageClockMs());
    return clockState.shownMs;
}

// The game's thread is the page's: the wait gives it back to the browser,
// which draws, delivers keys and feeds the audio meanwhile, until about the
// next millisecond of the page's clock, which is then the game's clock too.
// The first rest after a frame shown is one, to OneRestUntilMs into the
// slot: measured from the end of the wait, not from the frame's drawing,
// so that a frame drawn slowly after its wait rests the less.
void RestUntilNextMillisecond()
{
    const std::uint32_t intoSlot = PageClockMs() - clockState.waitEndedMs;
    if (clockState.frameShown && intoSlot + 1 < OneRestUntilMs) {
        YieldToBrowserFor(static_cast<int>(OneRestUntilMs - intoSlot));
        // The milliseconds slept through are the slot's first, which the
        // wait need not see one by one: the counted clock goes on from the
        // one before the rest's end, so that a timer that wakes late has
        // the whole count-up to catch up in, not what the rest left of it.
        const std::uint32_t restEnd = clockState.waitEndedMs + OneRestUntilMs - 1;
        if (static_cast<std::int32_t>(restEnd - clockState.shownMs) > 0) {
            clockState.shownMs = restEnd;
        }
    } else {
        YieldToBrowser();
    }
}

void NoteFrameShown()
{
    clockState.waitEndedMs = clockState.shownMs;
    clockState.frameShown = true;
}
