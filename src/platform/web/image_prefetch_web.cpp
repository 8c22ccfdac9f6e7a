// In the browser the page's files are in memory and the game has one
// thread: nothing is decoded ahead.
#include "image_prefetch.h"

void StartImagePrefetch(const std::string& /*folder*/) {}

bool TakePrefetchedImage(const std::string& /*file*/, ImageAhead& /*ahead*/)
{
    return false;
}

void EndImagePrefetch() {}
