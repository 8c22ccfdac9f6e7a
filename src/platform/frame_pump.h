// The frame pump: the one reader of SDL's events. It hands each on to the
// window, the keys or the music, answers the signals that ask the game to
// end, and holds the game while the window is inactive. PumpMessages and
// KeyHeld (platform.h) are its.
#pragma once

// Takes the events pending as the window is shown and settles its focus:
// start-up's, once the window is open. `onceAFrameIsShown` is what start-up
// leaves for later: the pump calls it once, before its first hold after a
// frame has been shown.
void ReadFocusOnceShown(void (*onceAFrameIsShown)());
