// A stand-in for the platform layer, chosen as the game's operations: it
// records every call the game makes and plays back keys, clock readings and window events
// frame by frame, so that tests run WinMain itself.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum class Op {
    UseWindowedMode,
    StartPlatform,
    EndPlatform,
    LoadImageFile,
    LoadImageTiles,
    TargetBackBuffer,
    ClearBackBuffer,
    DrawImageAt,
    PresentFrame,
    PumpMessages,
    KeyHeld,
    PlayMusicLooped,
    HaltMusic,
    ClockMs,
    ReleaseImages,
    TellGameTurn,  // a = the turn (GameBegun, GameEnded), b = the score
    ExpectImageFiles,  // a = the count; the paths go to Recording::expectedImages
};

const char* OpName(Op op);

struct Call {
    Op op;
    int a = 0, b = 0, c = 0, d = 0;  // arguments in order
    std::string path;
    int result = 0;
};

// Key bits for the five game keys.
enum KeyBit : unsigned { KUp = 1, KRight = 2, KDown = 4, KLeft = 8, KReturn = 16 };

struct Script {
    int startResult = 0;
    // PumpMessages answers 0 this many times, then -1 from then on.
    int framesBeforeClose = 0;
    // Keys held during frame f (0 is the first frame).
    std::function<unsigned(int frame)> keys = [](int) { return 0u; };
    // The clock's first reading; each reading after it is 1 ms later.
    uint32_t clockStart = 5000;
    // Milliseconds frame f's work takes, passed when the frame clears the screen.
    std::function<int(int frame)> workMs = [](int) { return 0; };
    // Milliseconds spent inside the PumpMessages call before frame f (a window
    // held inactive, say); up to the whole range of the clock.
    std::function<uint32_t(int frame)> pumpMs = [](int) { return 0u; };
    // Paths whose loads fail (-1), e.g. "data\\BG.png".
    std::vector<std::string> missingImages;
    // What LowLatencyFrames answers.
    bool lowLatency = false;
    // Keep every call in `calls`; off for long runs, which use onFrame.
    bool keepCalls = true;
    // Called with each finished frame's calls, from ClearBackBuffer to PresentFrame.
    std::function<void(int frame, const std::vector<Call>& frameCalls)> onFrame;
};

struct Recording {
    std::vector<Call> calls;
    // The calls of each frame, in order (only when keepCalls).
    std::vector<std::vector<Call>> frames;
    // The image files the game said it would load, in its order.
    std::vector<std::string> expectedImages;
    // The image handle each asset path got.
    std::vector<std::pair<std::string, int>> handles;
};

// The most clock readings one frame may take: a frame whose wait reads the
// clock more often has stalled (its slot is 16 or 17 ms, one reading a ms).
// The test then fails, and the run ends there.
constexpr int MaxClockReadsPerFrame = 100000;

// Runs WinMain under the script; returns its result, or -2 when a frame's
// wait stalled.
int RunGame(const Script& script, Recording& recording);

// The image path a handle was loaded from, "digit3" for tiles, or "" (-1 etc).
std::string ImageName(const Recording& recording, int handle);

// A draw as a test reads it: which image where, transparent or not.
struct Draw {
    std::string image;
    int x, y, transparent;
    bool operator==(const Draw&) const = default;
};

std::vector<Draw> DrawsOf(const Recording& recording, const std::vector<Call>& frameCalls);
