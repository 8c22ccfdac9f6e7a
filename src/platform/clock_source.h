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
// The game has shown a frame (or found it the same as the last): where a
// rest costs much (the page), the first part of the next frame's wait is
// one long rest rather than one a millisecond.
void NoteFrameShown();
