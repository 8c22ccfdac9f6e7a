// How the window shows the game's 640x480 frame: at a whole-number scale,
// each game pixel an NxN square, or filling the screen with the frame
// centred on black. On the desktop the command line chooses; without
// options each system opens the window at its own natural scale.
#pragma once

#include <string>

struct DisplayOptions {
    // 0: the system's natural scale (1, or the monitor's on Windows).
    int scale = 0;
    bool fullscreen = false;
    // Each frame's wait comes before its keys are read, so that the frame
    // drawn from a press is shown at once (LowLatencyFrames): the game's
    // own order. --wait-after-drawing puts the wait back after the
    // drawing, a frame later to the screen, and --low-latency, which asked
    // for this order before it was the game's own, is still taken.
    bool lowLatency = true;
};

// The largest scale a frame may be asked for; far beyond any screen, and
// small enough that no window size overflows.
constexpr int MostScale = 64;

// A whole number from 1 to MostScale, in plain digits and nothing else; 0
// otherwise (--scale's value, GDK_SCALE's).
int ReadScale(const char* text);

// Reads --scale N (or --scale=N) and --fullscreen from the command line
// (argv[0] is the program). False, with what was wrong in *why, for an
// unknown option, a missing or malformed scale, or both options at once.
bool ReadDisplayOptions(int argc, const char* const* argv, DisplayOptions* options, std::string* why);

// The game's usage: how it is started, then every option it takes, a line
// each, ending in a newline.
const char* DisplayUsage();
// --help's text: the usage with a word on the game between its two parts.
const char* DisplayHelp();

// The options the window opens with; the default ones until set.
void UseDisplayOptions(const DisplayOptions& options);
const DisplayOptions& ChosenDisplayOptions();

// Marks the options as refused: the window could not open as they asked
// (a scale too big for the screen). The process then ends with the usage.
void RefuseDisplayOptions();
bool DisplayOptionsRefused();

// The largest whole-number scale at which the frame fits width x height;
// 0 when not even the 640x480 frame does.
int LargestScaleWithin(int width, int height);

// The natural scale for a monitor of dpi dots an inch (96 is 100%): the
// nearest whole number, at least 1.
int ScaleForDpi(float dpi);

// Where the frame lies in an output of width x height: at the largest scale
// that fits (at least 1), centred; in an output smaller than the frame, at
// its top or left edge, the rest cut off.
struct FramePlace {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int scale = 1;
};
FramePlace PlaceFrame(int width, int height);
