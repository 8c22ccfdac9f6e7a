// The system's own operations as the one interface the game's calls go to.
#include "system_platform.h"

#include "startup.h"
#include "system_operations.h"

void SystemOperations::UseWindowedMode(int flag)
{
    ::UseWindowedMode(flag);
}
int SystemOperations::StartPlatform()
{
    return ::StartPlatform();
}
int SystemOperations::EndPlatform()
{
    return ::EndPlatform();
}
void SystemOperations::ExpectImageFiles(const char* const* paths, int count)
{
    ::ExpectImageFiles(paths, count);
}
ImageHandle SystemOperations::LoadImageFile(const char* path)
{
    return ::LoadImageFile(path);
}
int SystemOperations::LoadImageTiles(const char* path, int count, int across, int down, int tileWidth,
                                     int tileHeight, ImageHandle* handles)
{
    return ::LoadImageTiles(path, count, across, down, tileWidth, tileHeight, handles);
}
void SystemOperations::ReleaseImages()
{
    ::ReleaseImages();
}
void SystemOperations::TargetBackBuffer()
{
    ::TargetBackBuffer();
}
void SystemOperations::ClearBackBuffer()
{
    ::ClearBackBuffer();
}
void SystemOperations::DrawImageAt(int x, int y, ImageHandle image, int transparent)
{
    ::DrawImageAt(x, y, image, transparent);
}
void SystemOperations::PresentFrame()
{
    ::PresentFrame();
}
int SystemOperations::PumpMessages()
{
    return ::PumpMessages();
}
int SystemOperations::KeyHeld(int scanCode)
{
    return ::KeyHeld(scanCode);
}
void SystemOperations::PlayMusicLooped(const char* path)
{
    // A tune asked for before the first frame is shown opens the sound now.
    FinishStartUp();
    ::PlayMusicLooped(path);
}
void SystemOperations::HaltMusic()
{
    ::HaltMusic();
}
int SystemOperations::ClockMs()
{
    return ::ClockMs();
}
int SystemOperations::LowLatencyFrames()
{
    return ::LowLatencyFrames();
}
// The game's turns are the replay's business; the system has none.
void SystemOperations::TellGameTurn(GameTurn /*turn*/, int /*score*/) {}

PlatformOperations& SystemPlatform()
{
    static SystemOperations system;
    return system;
}
