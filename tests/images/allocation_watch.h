// Watches the sizes of the requests made through operator new, to show that
// work which must not allocate much does not.
#pragma once

#include <cstddef>

void StartWatchingAllocations();
// The largest single request since StartWatchingAllocations.
std::size_t StopWatchingAllocations();
