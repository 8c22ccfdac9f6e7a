// What the millisecond clock (clock.cpp) reads on this system, and how it
// rests between two readings within the same millisecond.
#pragma once

#include <cstdint>

// The clock's reading in milliseconds, wrapping after 2^32.
std::uint32_t ReadClock();
// Gives the processor back until about the start of the next millisecond
// of ReadClock, and not much longer.
void RestUntilNextMillisecond();
// Gives the processor back until about the start of the millisecond that
// ReadClock will read as `reading`, which is at least two milliseconds ahead
// of the one it reads now. Where a long rest could not return in time (the
// browser), it returns at once.
void RestUntilMillisecond(std::uint32_t reading);
