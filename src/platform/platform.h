// The sixteen operations through which the game reaches the machine.
// The game includes this header and nothing else of the platform; the real
// layer implements it over SDL2 and libpng, with each system's own sound
// (FluidSynth, the page's synth, winmm), and the tests link a scripted
// stand-in in its place.
#pragma once

// The window's drawing area and the back buffer, in pixels.
constexpr int ScreenWidth = 640;
constexpr int ScreenHeight = 480;

// A loaded image: a small positive integer, or -1 when the load failed.
// Drawing -1, or a released handle, draws nothing.
using ImageHandle = int;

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

// The game's entry point, called by the platform's main(); its result is the
// process exit code.
int WinMain();
