// The system's own operations: what each of the game's calls does on this
// system (platform.h says what), defined across the platform's files under
// the same names. The platform's own code calls them here directly; the
// game reaches them only through SystemPlatform (system_platform.h), when
// it is the choice.
#pragma once

#include "platform.h"

void UseWindowedMode(int flag);
int StartPlatform();
int EndPlatform();
void ExpectImageFiles(const char* const* paths, int count);
ImageHandle LoadImageFile(const char* path);
int LoadImageTiles(const char* path, int count, int across, int down, int tileWidth, int tileHeight,
                   ImageHandle* handles);
void ReleaseImages();
void TargetBackBuffer();
void ClearBackBuffer();
void DrawImageAt(int x, int y, ImageHandle image, int transparent);
void PresentFrame();
int PumpMessages();
int KeyHeld(int scanCode);
void PlayMusicLooped(const char* path);
void HaltMusic();
int ClockMs();
int LowLatencyFrames();
