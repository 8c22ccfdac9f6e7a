// The one choice of the operations the game's calls go to, and the calls
// handed on to it.
#include "platform.h"

namespace {

// The pointer is null until UsePlatformOperations runs, and the calls below dereference it
// unchecked, so the choice must come before the first of them.
struct Choice {
    PlatformOperations* operations = nullptr;
};

Choice choice;

}  // namespace

// Keeps the address alone; choosing again redirects every later call.
void UsePlatformOperations(PlatformOperations& operations)
{
    choice.operations = &operations;
}

// Names the chosen object, not the choice: a reference taken earlier still means the old object
// after a new choice.
PlatformOperations& ChosenPlatformOperations()
{
    return *choice.operations;
}

namespace game_calls {

// Here and below, the call must go through the pointer: the bare name would find this function
// itself and recurse.
void UseWindowedMode(int flag)
{
    choice.operations->UseWindowedMode(flag);
}
int StartPlatform()
{
    return choice.operations->StartPlatform();
}
int EndPlatform()
{
    return choice.operations->EndPlatform();
}
void ExpectImageFiles(const char* const* paths, int count)
{
    choice.operations->ExpectImageFiles(paths, count);
}
ImageHandle LoadImageFile(const char* path)
{
    return choice.operations->LoadImageFile(path);
}
// Five neighbouring ints: a swapped pair would still compile, so keep the interface's order.
int LoadImageTiles(const char* path, int count, int across, int down, int tileWidth, int tileHeight,
                   ImageHandle* handles)
{
    return choice.operations->LoadImageTiles(path, count, across, down, tileWidth, tileHeight, handles);
}
void ReleaseImages()
{
    choice.operations->ReleaseImages();
}
void TargetBackBuffer()
{
    choice.operations->TargetBackBuffer();
}
void ClearBackBuffer()
{
    choice.operations->ClearBackBuffer();
}
// ImageHandle is a plain int, so the compiler can't catch a handle swapped with a coordinate.
void DrawImageAt(int x, int y, ImageHandle image, int transparent)
{
    choice.operations->DrawImageAt(x, y, image, transparent);
}
void PresentFrame()
{
    choice.operations->PresentFrame();
}
int PumpMessages()
{
    return choice.operations->PumpMessages();
}
int KeyHeld(int scanCode)
{
    return choice.operations->KeyHeld(scanCode);
}
void PlayMusicLooped(const char* path)
{
    choice.operations->PlayMusicLooped(path);
}
void HaltMusic()
{
    choice.operations->HaltMusic();
}
int ClockMs()
{
    return choice.operations->ClockMs();
}
int LowLatencyFrames()
{
    return choice.operations->LowLatencyFrames();
}
// An int doesn't convert to GameTurn, so swapped arguments are refused here.
void TellGameTurn(GameTurn turn, int score)
{
    choice.operations->TellGameTurn(turn, score);
}

}  // namespace game_calls
