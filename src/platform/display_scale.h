// The scale a system's window opens at when no option asks for one: 1 where
// the desktop does not tell the game its display scaling, the monitor's own
// on Windows, where the program declares itself aware of it.
#pragma once

// The natural scale for the display of this index; SDL's video must be
// started. At least 1.
int NaturalScale(int displayIndex);
