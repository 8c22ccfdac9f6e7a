// The ways out from outside the game, on the page: it has no signals and no
// display to lose, and ends with its tab.
#include "ending.h"

void WatchEndingSignals() {}

void EndingSignalsCloseTheWindow() {}

const char* EndingSignal()
{
    return nullptr;
}

void WatchDisplay() {}

std::string DisplayFault()
{
    return "";
}
