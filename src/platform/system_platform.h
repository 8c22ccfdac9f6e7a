// The system's own operations: what each of the game's calls does on this
// system (platform.h says what), defined across the platform's files under
// the same names. The platform's own code calls them here directly; the
// game reaches them only through SystemPlatform, when it is the choice.
#pragma once

#include "platform.h"

void UseWindowedMode(int flag);
int StartPlatform();
int EndPlatform();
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

// The system's operations as the interface: each hands on to the system's
// own above. A program that watches one of them (a benchmark timing the
// presents) derives from it.
class SystemOperations : public PlatformOperations {
public:
    void UseWindowedMode(int flag) override;
    int StartPlatform() override;
    int EndPlatform() override;
    ImageHandle LoadImageFile(const char* path) override;
    int LoadImageTiles(const char* path, int count, int across, int down, int tileWidth, int tileHeight,
                       ImageHandle* handles) override;
    void ReleaseImages() override;
    void TargetBackBuffer() override;
    void ClearBackBuffer() override;
    void DrawImageAt(int x, int y, ImageHandle image, int transparent) override;
    void PresentFrame() override;
    int PumpMessages() override;
    int KeyHeld(int scanCode) override;
    void PlayMusicLooped(const char* path) override;
    void HaltMusic() override;
    int ClockMs() override;
    int LowLatencyFrames() override;
    void TellGameTurn(GameTurn turn, int score) override;
};

// The system's operations, for the choice at start.
PlatformOperations& SystemPlatform();
