/*
 * Plays a replay through WinMain by answering the game's platform calls from one shared `run`.
 * Each pump closes the frame before, takes the next frame's keys from the cursor and opens a new
 * frame; draws and music calls go on to the watch, which gathers the games. CheckReplay must set
 * the cursor before WinMain starts, since the pump reads through it. The report then sets the
 * games seen beside the file's.
 */
#include "replay_check.h"

#include <algorithm>
#include <string>

#include "replay_keys.h"
#include "replay_watch.h"

namespace {

// The check under way: the file's keys, what is seen of the games, and the
// stand-ins for the images and the clock.
struct CheckRun {
    ReplayKeyCursor cursor;
    std::uint8_t keys = 0;
    // Set at the first pump that finds no frame, so that WatchLoopEnd is called once however often
    // the pump is called after that.
    bool over = false;
    ReplayWatch watch;
    ImageHandle nextImage = 1;
    std::uint32_t clock = 0;
};

CheckRun run;

// A reading a whole slot after the last: no frame's wait ever loops.
constexpr std::uint32_t ClockStepMs = 17;

std::string GameText(const ReplayGame& game)
{
    return "frame " + std::to_string(game.endFrame) + " with " + ReplayScoreText(game.score);
}

}  // namespace

ReplayCheck CheckReplay(const Replay& replay)
{
    run = CheckRun{};
    // The cursor keeps a pointer, not a copy: the replay must stay in place until WinMain returns.
    run.cursor.replay = &replay;
    WinMain();
    ReplayCheck seen;
    seen.frames = run.watch.frame;
    seen.games = std::move(run.watch.games);
    run = CheckRun{};
    return seen;
}

int ReportReplayCheck(const Replay& replay, const ReplayCheck& seen, std::FILE* out)
{
    int differ = 0;
    // The longer list sets the count, so a game missing on either side is a difference: 2 in the
    // file and 3 seen give three lines, the third differing.
    const std::size_t count = std::max(replay.games.size(), seen.games.size());
    for (std::size_t i = 0; i < count; ++i) {
        std::string line = "game " + std::to_string(i + 1) + ": ";
        if (i >= seen.games.size()) {
            line += "not ended, the file says it ended at " + GameText(replay.games[i]);
            ++differ;
        } else if (i >= replay.games.size()) {
            line += "ended at " + GameText(seen.games[i]) + ", the file has no such game";
            ++differ;
        } else if (!(seen.games[i] == replay.games[i])) {
            line += "ended at " + GameText(seen.games[i]) + ", the file says " + GameText(replay.games[i]);
            ++differ;
        } else {
            line += "ended at " + GameText(seen.games[i]) + ", as the file says";
        }
        std::fprintf(out, "%s\n", line.c_str());
    }
    if (differ == 0) {
        std::fprintf(out, "replay: %u frames, %zu games, all as the file says\n", seen.frames, count);
        return 0;
    }
    std::fprintf(out, "replay: %u frames; %d of %zu games differ from the file\n", seen.frames, differ, count);
    return 1;
}

void CheckUseWindowedMode(int /*flag*/) {}

int CheckStartPlatform()
{
    return 0;
}

int CheckEndPlatform()
{
    return 0;
}

ImageHandle CheckLoadImageFile(const char* /*path*/)
{
    return run.nextImage++;
}

int CheckLoadImageTiles(const char* path, int count, int /*across*/, int /*down*/, int /*tileWidth*/,
                        int /*tileHeight*/, ImageHandle* handles)
{
    for (int i = 0; i < count; ++i) {
        handles[i] = run.nextImage++;
    }
    // The handles are filled in first, as the watch is given the same array.
    WatchDigitTiles(&run.watch, path, count, handles);
    return 0;
}

void CheckReleaseImages() {}
void CheckTargetBackBuffer() {}
void CheckClearBackBuffer() {}

void CheckDrawImageAt(int x, int y, ImageHandle image, int /*transparent*/)
{
    WatchDraw(&run.watch, x, y, image);
}

void CheckPresentFrame() {}

int CheckPumpMessages()
{
    WatchFrameEnds(&run.watch);
    if (!run.over && NextReplayFrame(&run.cursor, &run.keys)) {
        WatchFrameBegins(&run.watch);
        return 0;
    }
    if (!run.over) {
        run.over = true;
        WatchLoopEnd(&run.watch);
    }
    return -1;
}

int CheckKeyHeld(int scanCode)
{
    // A key outside the five has no bit and reads as not held. With keys 17 (up and return), scan
    // code 28 gives 17 & 16, so 1.
    return (run.keys & ReplayKeyForScanCode(scanCode)) != 0 ? 1 : 0;
}

void CheckPlayMusicLooped(const char* /*path*/)
{
    WatchTuneStarted(&run.watch);
}

void CheckHaltMusic()
{
    WatchTuneHalted(&run.watch);
}

int CheckClockMs()
{
    run.clock += ClockStepMs;
    return static_cast<int>(run.clock);
}
