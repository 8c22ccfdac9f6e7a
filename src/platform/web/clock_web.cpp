// The clock in the browser: the page's own, counted so that no millisecond
// goes unseen (counted_clock.h).
#include "clock_source.h"
#include "web/browser.h"
#include "counted_clock.h"

namespace {

std::uint32_t shownMs = 0;

}  // namespace

std::uint32_t ReadClock()
{
    shownMs = CountedReading(shownMs, PageClockMs());
    return shownMs;
}

// The game's thread is the page's: the wait gives it back to the browser,
// which draws, delivers keys and feeds the audio meanwhile, until about the
// next millisecond of the page's clock, which is then the game's clock too.
void RestUntilNextMillisecond()
{
    YieldToBrowser();
}
