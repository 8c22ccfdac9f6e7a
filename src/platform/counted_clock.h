// The browser's clock as the game reads it. The page's thread comes back
// from its rest a little late now and then (a timer runs late, the audio is
// rendered meanwhile), and a wait for a given millisecond would then
// overshoot it. So a reading that finds the clock a few milliseconds on
// counts up to it one millisecond at a time, and no millisecond goes
// unseen; the count is never more than that few behind. A longer hold is
// skipped over, as on the desktop. Pure, for the tests.
#pragma once

#include <cstdint>

// More than a frame's slot: a rest that wakes late past the end of the
// slot still ends it on its millisecond, and the next frame makes up the
// time, so the frames keep their rate.
constexpr std::uint32_t MostMillisecondsCountedUp = 20;

// The reading after `shown` when the clock itself says `now`.
constexpr std::uint32_t CountedReading(std::uint32_t shown, std::uint32_t now)
{
    const std::uint32_t behind = now - shown;
    return (behind > 1 && behind <= MostMillisecondsCountedUp) ? shown + 1 : now;
}
