// The check of a replay: the game itself (WinMain and its screens) run over
// the file's keys with no window, no sound and no waiting. Images are
// handles that draw nothing, the pump ends the loop when the file's frames
// are over, and the clock moves on a slot's worth at each reading, so the
// frame's wait is over at once.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform.h"
#include "replay_file.h"

struct ReplayCheck {
    std::uint32_t frames = 0;
    std::vector<ReplayGame> games;
};

// Runs WinMain over the replay's frames; what the games reached.
ReplayCheck CheckReplay(const Replay& replay);

// Prints each game as the check saw it beside the file's, and a last line;
// 0 when they all agree, 1 when not.
int ReportReplayCheck(const Replay& replay, const ReplayCheck& seen, std::FILE* out);

// The fifteen operations while a check runs, for the builds that route the
// game's calls here (platform.h says what each does).
void CheckUseWindowedMode(int flag);
int CheckStartPlatform();
int CheckEndPlatform();
ImageHandle CheckLoadImageFile(const char* path);
int CheckLoadImageTiles(const char* path, int count, int across, int down, int tileWidth, int tileHeight,
                        ImageHandle* handles);
void CheckReleaseImages();
void CheckTargetBackBuffer();
void CheckClearBackBuffer();
void CheckDrawImageAt(int x, int y, ImageHandle image, int transparent);
void CheckPresentFrame();
int CheckPumpMessages();
int CheckKeyHeld(int scanCode);
void CheckPlayMusicLooped(const char* path);
void CheckHaltMusic();
int CheckClockMs();
