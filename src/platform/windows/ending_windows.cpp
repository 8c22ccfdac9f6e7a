// The ways out from outside the game, on Windows: a GUI program gets no
// terminal's signals (SDL's own handlers stay for what there is), and
// its display does not go away.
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
