// The clock in the browser: the page's own, counted so that no millisecond
// goes unseen (counted_clock.h).
#include "clock_source.h"
#include "web/browser.h"
#include "counted_clock.h"

namespace {

struct ClockState {
    // The last reading given.
    std::uint32_t shownMs = 0;
    // The page's clock when the game last showed a frame.
    std::uint32_t frameShownAt = 0;
    bool frameShown = false;
};

ClockState clockState;

// Every frame's slot is 16 ms or more from the frame shown before it: the
// wait's rests up to this far into it are one, which leaves its last few
// milliseconds to a rest each, and a late timer room to spare. Each rest
// unwinds and rewinds the game's stack and goes through the browser's
// event loop: one a millisecond kept the page's renderer a third busy on a
// standing title.
constexpr std::uint32_t OneRestUntilMs = 12;

}  // namespace

std::uint32_t ReadClock()
{
    clockState.shownMs = CountedReading(clockState.shownMs, PageClockMs());
    return clockState.shownMs;
}

// The game's thread is the page's: the wait gives it back to the browser,
// which draws, delivers keys and feeds the audio meanwhile, until about the
// next millisecond of the page's clock, which is then the game's clock too.
void RestUntilNextMillisecond()
{
    const std::uint32_t since = PageClockMs() - clockState.frameShownAt;
    if (clockState.frameShown && since + 1 < OneRestUntilMs) {
        YieldToBrowserFor(static_cast<int>(OneRestUntilMs - since));
    } else {
        YieldToBrowser();
    }
}

void NoteFrameShown()
{
    clockState.frameShownAt = PageClockMs();
    clockState.frameShown = true;
}
