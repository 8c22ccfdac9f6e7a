// The one-copy lock is the display's. A test that starts the platform on
// SDL's dummy video driver, which opens no display, names one of its own
// process, so that tests run side by side never share a lock; under a
// driver named by the caller the display stays the caller's.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

inline void NameADisplayOfItsOwn()
{
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver != nullptr && std::strcmp(driver, "dummy") == 0) {
        setenv("DISPLAY", (":moonline-test-" + std::to_string(getpid())).c_str(), 1);
    }
}
