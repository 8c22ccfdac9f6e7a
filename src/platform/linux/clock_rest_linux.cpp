// The clock's rest on Linux.
#include <chrono>
#include <thread>

#include "clock_source.h"

namespace {

// Well under a millisecond: a wait on the clock still sees each new
// millisecond within a fraction of it.
constexpr std::chrono::microseconds RestBetweenReadings{200};

}  // namespace

void RestBriefly()
{
    std::this_thread::sleep_for(RestBetweenReadings);
}
