// The fifteen operations as the check's, for programs that run the game over
// nothing but a replay: the replay's fuzz target, tests and benchmark.
#include "replay_check.h"

void UseWindowedMode(int flag)
{
    CheckUseWindowedMode(flag);
}
int StartPlatform()
{
    return CheckStartPlatform();
}
int EndPlatform()
{
    return CheckEndPlatform();
}
ImageHandle LoadImageFile(const char* path)
{
    return CheckLoadImageFile(path);
}
int LoadImageTiles(const char* path, int count, int across, int down, int tileWidth, int tileHeight,
                   ImageHandle* handles)
{
    return CheckLoadImageTiles(path, count, across, down, tileWidth, tileHeight, handles);
}
void ReleaseImages()
{
    CheckReleaseImages();
}
void TargetBackBuffer()
{
    CheckTargetBackBuffer();
}
void ClearBackBuffer()
{
    CheckClearBackBuffer();
}
void DrawImageAt(int x, int y, ImageHandle image, int transparent)
{
    CheckDrawImageAt(x, y, image, transparent);
}
void PresentFrame()
{
    CheckPresentFrame();
}
int PumpMessages()
{
    return CheckPumpMessages();
}
int KeyHeld(int scanCode)
{
    return CheckKeyHeld(scanCode);
}
void PlayMusicLooped(const char* path)
{
    CheckPlayMusicLooped(path);
}
void HaltMusic()
{
    CheckHaltMusic();
}
int ClockMs()
{
    return CheckClockMs();
}
