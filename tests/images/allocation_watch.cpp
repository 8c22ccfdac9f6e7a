#include "allocation_watch.h"

#include <atomic>
#include <cstdlib>
#include <new>

// Global replacements of operator new and delete, for the whole test
// program; they only note sizes while watching.
namespace {
std::atomic<bool> watching{false};
std::atomic<std::size_t> largest{0};
}  // namespace

void StartWatchingAllocations()
{
    largest = 0;
    watching = true;
}

std::size_t StopWatchingAllocations()
{
    watching = false;
    return largest;
}

void* operator new(std::size_t size)
{
    if (watching.load(std::memory_order_relaxed) && size > largest.load(std::memory_order_relaxed)) {
        largest.store(size, std::memory_order_relaxed);
    }
    if (void* memory = std::malloc(size != 0 ? size : 1)) {
        return memory;
    }
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}
