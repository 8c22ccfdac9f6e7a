// In the browser the page's files are in memory and the game has one
// thread: nothing is decoded ahead.
#include "image_prefetch.h"

void StartImagePrefetch(const std::string& /*folder*/, const std::vector<std::string>& /*names*/) {}

bool TakePrefetchedImage(const std::string& /*file*/, ImageAhead& /*ahead*/)
{
    return false;
}

std::size_t WaitForImagePrefetch()
{
    return 0;
}

void EndImagePrefetch() {}
