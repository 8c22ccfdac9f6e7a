// The ways out from outside the game, on the page: it has no signals and no
// display to lose, and ends with its tab, or when the page asks it to
// (Module.moonlineEndAsked, why: a replay chosen to watch), as the close box
// would; the ask is this file's, taken back here (page_end.h).
#include "ending.h"

#include <string>

#include <emscripten.h>

#include "web/browser.h"
#include "web/page_end.h"

namespace {

struct EndingState {
    // Who asked the game to end, kept for EndingSignal's answer.
    std::string askedBy;
};

EndingState endingState;

// clang-format off
EM_JS(void, moonline_forget_end_asked, (), {
    delete Module['moonlineEndAsked'];
});
// clang-format on

}  // namespace

void WatchEndingSignals() {}

void EndingSignalsCloseTheWindow() {}

const char* EndingSignal()
{
    endingState.askedBy = PageText("moonlineEndAsked", "");
    return endingState.askedBy.empty() ? nullptr : endingState.askedBy.c_str();
}

bool TakeBackThePagesAskToEnd()
{
    const bool asked = !PageText("moonlineEndAsked", "").empty();
    moonline_forget_end_asked();
    return asked;
}

void WatchDisplay() {}

std::string DisplayFault()
{
    return "";
}
