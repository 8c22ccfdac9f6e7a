// The process entry: run the game and hand its result back as the exit code.
#include <cstdlib>

#include "platform.h"

int main()
{
#ifdef __EMSCRIPTEN__
    // In the browser main has long returned to the page by the time the game
    // ends (its first wait unwound it): the end and its code reach the page
    // through exit().
    std::exit(WinMain());
#else
    return WinMain();
#endif
}
