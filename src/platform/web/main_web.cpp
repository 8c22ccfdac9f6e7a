// The process entry in the browser: ready the page's replays, run the game
// and hand its result back as the exit code; or, when the page ended the
// game to watch a replay, run it again from its start, with the replay.
#include <cstdlib>

#include "display_options.h"
#include "platform.h"
#include "web/browser.h"
#include "web/page_end.h"
#include "web/replay_page.h"

int main()
{
    // The page's address takes the desktop's --wait-after-drawing as
    // ?wait-after-drawing (the page's script says so in
    // Module.moonlineWaitAfterDrawing): each frame's wait then comes after
    // its drawing, as the game once did.
    DisplayOptions options;
    options.lowLatency = PageText("moonlineWaitAfterDrawing", "").empty();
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
