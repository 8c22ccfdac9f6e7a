// The system's own operations (system_operations.h) as the one interface
// the game's calls go to, for the choice at start.
#pragma once

#include "platform.h"

// The system's operations as the interface: each hands on to the system's
// own of the same name. A program that watches one of them (a benchmark timing the
// presents) derives from it.
class SystemOperations : public PlatformOperations {
public:
    void UseWindowedMode(int flag) override;
    int StartPlatform() override;
    int EndPlatform() override;
    void ExpectImageFiles(const char* const* paths, int count) override;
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
