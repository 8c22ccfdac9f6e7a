// The clock's rest on Windows.
#include <thread>

#include "clock_source.h"

// Windows sleeps in whole timer ticks (1 ms at best, 15.6 ms by default),
// far longer than the rest wanted, and the frame would overrun its slot:
// here the thread only yields to any other that is ready.
void RestBriefly()
{
    std::this_thread::yield();
}
