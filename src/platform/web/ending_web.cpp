// The ways out from outside the game, on the page: it has no signals and no
// display to lose, and ends with its tab, or when the page asks it to
// (Module.moonlineEndAsked, why: a replay chosen to watch), as the close box
// would.
#include "ending.h"

#include <string>

#include "web/browser.h"

namespace {

std::string askedBy;

}  // namespace

void WatchEndingSignals() {}

void EndingSignalsCloseTheWindow() {}

const char* EndingSignal()
{
    askedBy = PageText("moonlineEndAsked", "");
    return askedBy.empty() ? nullptr : askedBy.c_str();
}

void WatchDisplay() {}

std::string DisplayFault()
{
    return "";
}
