// The process entry in the browser: ready the page's replays, run the game
// and hand its result back as the exit code; or, when the page ended the
// game to watch a replay, run it again from its start, with the replay.
#include <cstdlib>

#include "display_options.h"
#include "platform.h"
#include "web/page_end.h"
#include "web/replay_page.h"

int main()
{
    // The page keeps each frame's wait after its drawing: its first rest
    // is measured from the frame shown, which in the other order comes a
    // frame's drawing after the wait, and would make a slow page's frames
    // late.
    DisplayOptions options;
    options.lowLatency = false;
    UseDisplayOptions(options);
    for (;;) {
        StartPageReplays();
        const int result = WinMain();
        if (!TakeBackThePagesAskToEnd()) {
            // main has long returned to the page by the time the game ends
            // (its first wait unwound it): the end and its code reach the
            // page through exit().
            std::exit(result);
        }
    }
}
