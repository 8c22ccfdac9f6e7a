// What start-up leaves for later (startup.cpp): StartPlatform readies what
// the first frame needs, and FinishStartUp the rest.
#pragma once

// Starts the controllers and the sound, which the first frame does not
// wait for: the frame pump calls it once a frame has been shown, and the
// game's PlayMusicLooped before its tune, should the game ask for one
// sooner. Only the first call after StartPlatform does anything.
void FinishStartUp();
