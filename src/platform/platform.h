// The operations through which the game reaches the machine: sixteen, the
// images it will load told ahead (ExpectImageFiles), and the game's own
// turns told to whoever listens (TellGameTurn). The game
// includes this header and nothing else of the platform, and calls them by
// these names; each call goes to the one PlatformOperations chosen before
// the game starts: the system's own (over SDL2 and libpng, with each
// system's own sound: FluidSynth, the page's synth, winmm), a replay's
// layer over it, the replay's check, or a test's scripted stand-in.
#pragma once

// The window's drawing area and the back buffer, in pixels.
constexpr int ScreenWidth = 640;
constexpr int ScreenHeight = 480;

// A loaded image: a small positive integer, or -1 when the load failed.
// Drawing -1, or a released handle, draws nothing.
using ImageHandle = int;

// The game's own turns (TellGameTurn).
enum GameTurn : int { GameBegun = 0, GameEnded = 1 };

// The operations as one interface, each as the game's call of the same
// name below says. A layer that leaves one out does not compile: every one
// is pure here, and the layers are made as objects (final classes).
struct PlatformOperations {
    virtual void UseWindowedMode(int flag) = 0;
    virtual int StartPlatform() = 0;
    virtual int EndPlatform() = 0;
    virtual void ExpectImageFiles(const char* const* paths, int count) = 0;
    virtual ImageHandle LoadImageFile(const char* path) = 0;
    virtual int LoadImageTiles(const char* path, int count, int across, int down, int tileWidth, int tileHeight,
                               ImageHandle* handles) = 0;
    virtual void ReleaseImages() = 0;
    virtual void TargetBackBuffer() = 0;
    virtual void ClearBackBuffer() = 0;
    virtual void DrawImageAt(int x, int y, ImageHandle image, int transparent) = 0;
    virtual void PresentFrame() = 0;
    virtual int PumpMessages() = 0;
    virtual int KeyHeld(int scanCode) = 0;
    virtual void PlayMusicLooped(const char* path) = 0;
    virtual void HaltMusic() = 0;
    virtual int ClockMs() = 0;
    virtual int LowLatencyFrames() = 0;
    virtual void TellGameTurn(GameTurn turn, int score) = 0;

protected:
    ~PlatformOperations() = default;
};

// Chooses the operations the game's calls go to from now on; before the
// game starts (main, a test, the replay's check). The object outlives the
// game's run.
void UsePlatformOperations(PlatformOperations& operations);
PlatformOperations& ChosenPlatformOperations();

// The game's calls, handed on to the chosen operations. In a namespace of
// their own: the system's own operations have these names too
// (system_platform.h), and the game reaches them only through the choice.
namespace game_calls {

// The game asks for a window; the call changes nothing (full screen is the
// player's choice, made on the command line before the game starts).
void UseWindowedMode(int flag);
// Opens the window "DxLib" (640x480, unless the player asked for a larger
// scale or full screen) and readies drawing, keys, music and
// clock. 0 on success, -1 on failure (no display, no renderer, or another
// copy already running).
int StartPlatform();
// Halts music, releases images, closes the window and the rest. Always 0.
int EndPlatform();

// The images the game will load, in its load order (the digit strip's
// first), told before StartPlatform: the platform may decode them beside its
// start-up. Only these files are read ahead; each load reads its own as ever.
void ExpectImageFiles(const char* const* paths, int count);
// Loads a PNG file ("data\BG.png"); -1 when missing or undecodable.
ImageHandle LoadImageFile(const char* path);
// Cuts a PNG into count tiles of tileWidth x tileHeight, across per row.
// 0, or -1 (and every handle -1) when the file fails or a tile starts
// outside the image. Tiles reaching past the right or bottom edge are cut.
int LoadImageTiles(const char* path, int count, int across, int down, int tileWidth,
                   int tileHeight, ImageHandle* handles);
// Releases every loaded image, tiles included.
void ReleaseImages();

// From now on drawing goes to the back buffer, shown by PresentFrame.
void TargetBackBuffer();
// Fills the whole back buffer with black.
void ClearBackBuffer();
// Draws the whole image at screen (x, y), clipped to the screen. transparent
// 0 copies every pixel opaque; 1 blends by alpha, or keys out pure black in
// an image without transparency.
void DrawImageAt(int x, int y, ImageHandle image, int transparent);
// Shows the back buffer in the window.
void PresentFrame();

// Handles pending window events. 0 to go on, -1 once the window is closed.
// While the window is inactive or minimised it waits until it is active
// again or closed.
int PumpMessages();
// 1 while the key with this DirectInput scan code is held, else 0. Returns
// at once; the keys are as the last PumpMessages left them.
int KeyHeld(int scanCode);

// Plays a standard MIDI file in a loop in the background; returns at once.
void PlayMusicLooped(const char* path);
// Stops and releases the tune; nothing when none plays.
void HaltMusic();

// A monotonic millisecond counter; only differences between readings count.
int ClockMs();

// 1 when the player asked for each frame's wait to come before its keys
// are read (--low-latency), so that the frame drawn from a press is shown
// at once; else 0. The keys are then read as they stand after the wait.
// The frames and their pace are the same either way.
int LowLatencyFrames();

// The game's own turns, as they happen: a game begun (score 0), and a game
// ended (HP run out) with its final score. The system does nothing with
// them; a replay keeps them.
void TellGameTurn(GameTurn turn, int score);

}  // namespace game_calls

// The game's entry point, called by the platform's main(); its result is the
// process exit code.
int WinMain();
