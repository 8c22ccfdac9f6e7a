// What the millisecond clock (clock.cpp) reads on this system, and how it
// rests between two readings within the same millisecond.
#pragma once

#include <cstdint>

// The clock's reading in milliseconds, wrapping after 2^32.
std::uint32_t ReadClock();
// Gives the processor back until the start of the next millisecond of
// ReadClock, and not much longer: ReadClock after it reads the next
// millisecond, not the one after. In the browser the page decides when it
// gives the thread back, and the next reading may still be this one.
void RestUntilNextMillisecond();
// The game has shown a frame (or found it the same as the last): the first
// rest of the next frame's wait is one long rest rather than one a
// millisecond. On the desktop it sleeps at once to the first millisecond
// the wait can end in, ShortestFrameSlotMs after the reading that ended the
// wait before (the last reading given before the frame was shown, in
// either order of the frame); in the page, a little short of it.
void NoteFrameShown();

// Every frame's slot is 17, 16 or 17 ms, counted from the reading that
// ended the wait before it.
constexpr std::uint32_t ShortestFrameSlotMs = 16;

// How many milliseconds ahead the rest after `reading` sleeps to the start
// of: the next one, or after a frame shown (its wait ended at `waitEnded`)
// the first the next wait can end in. Pure, for the tests.
constexpr std::uint32_t MillisecondsToRest(std::uint32_t reading, bool frameShown, std::uint32_t waitEnded)
{
    const auto toSlotEnd = static_cast<std::int32_t>(waitEnded + ShortestFrameSlotMs - reading);
    return frameShown && toSlotEnd > 1 ? static_cast<std::uint32_t>(toSlotEnd) : 1u;
}
