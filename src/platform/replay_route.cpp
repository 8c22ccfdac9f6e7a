// The replay's place around the fifteen operations. The game is linked with
// each of its calls routed through here (the linker's --wrap): with no
// replay option every call goes straight on to the platform's own; --record
// (and the page, which keeps every session) and --replay watch the calls on
// their way, and --replay hands the game the file's keys; --check-replay
// sends them all to the check, which touches neither window nor sound.
#include "replay_route.h"

#include <cstdio>
#include <cstring>

#include "log.h"
#include "replay_check.h"
#include "replay_keys.h"
#include "replay_save.h"
#include "replay_watch.h"
#include "whole_file.h"

// The platform's own operations, and the routes the game's calls take.
#define MOONLINE_ROUTE(result, name, mangled, params)                      \
    result Real##name params __asm__("__real_" mangled);                   \
    result Route##name params __asm__("__wrap_" mangled);
MOONLINE_ROUTE(void, UseWindowedMode, "_Z15UseWindowedModei", (int flag))
MOONLINE_ROUTE(int, StartPlatform, "_Z13StartPlatformv", ())
MOONLINE_ROUTE(int, EndPlatform, "_Z11EndPlatformv", ())
MOONLINE_ROUTE(ImageHandle, LoadImageFile, "_Z13LoadImageFilePKc", (const char* path))
MOONLINE_ROUTE(int, LoadImageTiles, "_Z14LoadImageTilesPKciiiiiPi",
               (const char* path, int count, int across, int down, int tileWidth, int tileHeight,
                ImageHandle* handles))
MOONLINE_ROUTE(void, ReleaseImages, "_Z13ReleaseImagesv", ())
MOONLINE_ROUTE(void, TargetBackBuffer, "_Z16TargetBackBufferv", ())
MOONLINE_ROUTE(void, ClearBackBuffer, "_Z15ClearBackBufferv", ())
MOONLINE_ROUTE(void, DrawImageAt, "_Z11DrawImageAtiiii", (int x, int y, ImageHandle image, int transparent))
MOONLINE_ROUTE(void, PresentFrame, "_Z12PresentFramev", ())
MOONLINE_ROUTE(int, PumpMessages, "_Z12PumpMessagesv", ())
MOONLINE_ROUTE(int, KeyHeld, "_Z7KeyHeldi", (int scanCode))
MOONLINE_ROUTE(void, PlayMusicLooped, "_Z15PlayMusicLoopedPKc", (const char* path))
MOONLINE_ROUTE(void, HaltMusic, "_Z9HaltMusicv", ())
MOONLINE_ROUTE(int, ClockMs, "_Z7ClockMsv", ())
#undef MOONLINE_ROUTE

namespace {

// Every replay file read is far below this: an hour is tens of kilobytes.
constexpr std::size_t MostReplayBytes = 64u << 20;
constexpr std::size_t RunsReserved = 1u << 15;
constexpr std::size_t GamesReserved = 256;

struct Routes {
    bool check = false;
    bool watching = false;  // recording or replaying
    bool loopEnded = false;

    ReplayWatch watch;

    bool recording = false;
    std::string recordPath;
    bool notSaved = false;  // the last save failed
    Replay recorded;  // the frames so far; the games are the watch's (RecordedSoFar)
    std::uint8_t keysRead = 0;  // this frame's, as the game read them

    bool replaying = false;
    Replay played;
    ReplayKeyCursor cursor;
    std::uint8_t fileKeys = 0;
    bool fileOver = false;
    std::size_t gamesCompared = 0;
};

Routes routes;

std::string GameText(std::uint32_t frame, std::uint32_t score)
{
    return "frame " + std::to_string(frame) + " with " + ReplayScoreText(score);
}

// The games that ended within the file's frames, beside the file's; a score
// the file could not see agrees with any.
void CompareSettledGames()
{
    for (; routes.gamesCompared < routes.watch.settled; ++routes.gamesCompared) {
        const std::size_t i = routes.gamesCompared;
        const ReplayGame& seen = routes.watch.games[i];
        if (seen.endFrame > routes.played.frames) {
            continue;  // the keyboard's game
        }
        if (i >= routes.played.games.size()) {
            LogLine("replay: game %zu ended at %s, the file has no such game", i + 1,
                    GameText(seen.endFrame, seen.score).c_str());
            continue;
        }
        const ReplayGame& file = routes.played.games[i];
        if (seen.endFrame != file.endFrame || (seen.score != file.score && file.score != ReplayScoreUnseen)) {
            // As "game 2 ended at frame 1840 with 412, the file says 1839 with 411".
            LogLine("replay: game %zu ended at %s, the file says %u with %s", i + 1,
                    GameText(seen.endFrame, seen.score).c_str(), file.endFrame,
                    ReplayScoreText(file.score).c_str());
        } else {
            LogLine("replay: game %zu ended at %s, as the file says", i + 1,
                    GameText(seen.endFrame, seen.score).c_str());
        }
    }
}

void FileKeysOver()
{
    routes.fileOver = true;
    LogLine("replay: the file's %u frames are over; the keyboard takes over", routes.played.frames);
    for (std::size_t i = routes.watch.games.size(); i < routes.played.games.size(); ++i) {
        const ReplayGame& file = routes.played.games[i];
        LogLine("replay: game %zu has not ended, the file says %u with %s", i + 1, file.endFrame,
                ReplayScoreText(file.score).c_str());
    }
}

// The session recorded so far: its whole frames, and the games that ended
// within them. Mid-frame, the frame under way is not kept yet, nor a game it
// ended; once the loop has ended, every frame and game is.
Replay RecordedSoFar()
{
    Replay soFar = routes.recorded;
    for (const ReplayGame& game : routes.watch.games) {
        if (game.endFrame <= soFar.frames) {
            soFar.games.push_back(game);
        }
    }
    return soFar;
}

void SaveRecording()
{
    const Replay recorded = RecordedSoFar();
    const std::vector<std::uint8_t> bytes = WriteReplay(recorded);
    std::string why;
    if (SaveReplayFile(routes.recordPath, bytes, &why)) {
        LogLine("replay: %s saved (%u frames, %zu games, %zu bytes)", routes.recordPath.c_str(), recorded.frames,
                recorded.games.size(), bytes.size());
    } else {
        routes.notSaved = true;
        LogLine("replay: %s not saved (%s)", routes.recordPath.c_str(), why.c_str());
        std::fprintf(stderr, "moonline: replay %s not saved (%s)\n", routes.recordPath.c_str(), why.c_str());
    }
}

}  // namespace

bool ReadReplayFile(const std::string& path, Replay* replay, std::string* why)
{
    std::vector<unsigned char> bytes;
    const WholeFileRead read = ReadWholeFile(path.c_str(), MostReplayBytes, &bytes);
    switch (read.outcome) {
    case WholeFile::Read:
        return ReadReplay(bytes.data(), bytes.size(), replay, why);
    case WholeFile::Missing:
        *why = "no such file";
        break;
    case WholeFile::NotAFile:
        *why = "not a plain file";
        break;
    case WholeFile::TooLarge:
        *why = "too large for a replay";
        break;
    default:
        *why = std::string("cannot be read: ") + std::strerror(read.error);
        break;
    }
    return false;
}

std::vector<std::uint8_t> SessionReplaySoFar()
{
    if (!routes.recording) {
        return {};
    }
    return WriteReplay(RecordedSoFar());
}

bool SessionReplayNotSaved()
{
    return routes.notSaved;
}

int CheckReplayFile(const std::string& path)
{
    Replay replay;
    std::string why;
    if (!ReadReplayFile(path, &replay, &why)) {
        std::fprintf(stderr, "moonline: %s: %s\n", path.c_str(), why.c_str());
        return 2;
    }
    std::printf("replay %s: recorded by moonline %s, %u frames, %zu games\n", path.c_str(),
                replay.gameVersion.c_str(), replay.frames, replay.games.size());
    routes.check = true;
    const ReplayCheck seen = CheckReplay(replay);
    routes.check = false;
    return ReportReplayCheck(replay, seen, stdout);
}

bool StartReplayRoutes(const ReplayOptions& options, std::string* why)
{
    // Each game run from its start is a session of its own (the page runs
    // one after another).
    routes = Routes{};
    if (!options.replay.empty()) {
        if (!ReadReplayFile(options.replay, &routes.played, why)) {
            *why = options.replay + ": " + *why;
            return false;
        }
        routes.replaying = true;
        routes.cursor.replay = &routes.played;
    }
    if (!options.record.empty() && !ReplayPathUsable(options.record, why)) {
        *why = "--record " + options.record + ": " + *why;
        return false;
    }
    if (!options.record.empty() || options.keepSession) {
        routes.recording = true;
        routes.recordPath = options.record;
        routes.recorded.gameVersion = MOONLINE_REPLAY_GAME_VERSION;
        // Room for hours of play at a human's pace, so that frames seldom
        // allocate.
        routes.recorded.runs.reserve(RunsReserved);
    }
    if (routes.recording || routes.replaying) {
        routes.watch.games.reserve(GamesReserved);
    }
    routes.watching = routes.recording || routes.replaying;
    return true;
}

void RouteUseWindowedMode(int flag)
{
    routes.check ? CheckUseWindowedMode(flag) : RealUseWindowedMode(flag);
}

int RouteStartPlatform()
{
    const int result = routes.check ? CheckStartPlatform() : RealStartPlatform();
    if (result == 0 && routes.replaying) {
        LogLine("replay: playing %zu games in %u frames, recorded by moonline %s", routes.played.games.size(),
                routes.played.frames, routes.played.gameVersion.c_str());
    }
    return result;
}

int RouteEndPlatform()
{
    if (routes.check) {
        return CheckEndPlatform();
    }
    if (routes.recording && !routes.recordPath.empty()) {
        SaveRecording();
    }
    return RealEndPlatform();
}

ImageHandle RouteLoadImageFile(const char* path)
{
    return routes.check ? CheckLoadImageFile(path) : RealLoadImageFile(path);
}

int RouteLoadImageTiles(const char* path, int count, int across, int down, int tileWidth, int tileHeight,
                        ImageHandle* handles)
{
    if (routes.check) {
        return CheckLoadImageTiles(path, count, across, down, tileWidth, tileHeight, handles);
    }
    const int result = RealLoadImageTiles(path, count, across, down, tileWidth, tileHeight, handles);
    if (routes.watching) {
        WatchDigitTiles(&routes.watch, path, count, handles);
    }
    return result;
}

void RouteReleaseImages()
{
    routes.check ? CheckReleaseImages() : RealReleaseImages();
}

void RouteTargetBackBuffer()
{
    routes.check ? CheckTargetBackBuffer() : RealTargetBackBuffer();
}

void RouteClearBackBuffer()
{
    routes.check ? CheckClearBackBuffer() : RealClearBackBuffer();
}

void RouteDrawImageAt(int x, int y, ImageHandle image, int transparent)
{
    if (routes.check) {
        CheckDrawImageAt(x, y, image, transparent);
        return;
    }
    if (routes.watching) {
        WatchDraw(&routes.watch, x, y, image);
    }
    RealDrawImageAt(x, y, image, transparent);
}

void RoutePresentFrame()
{
    routes.check ? CheckPresentFrame() : RealPresentFrame();
}

int RoutePumpMessages()
{
    if (routes.check) {
        return CheckPumpMessages();
    }
    if (!routes.watching) {
        return RealPumpMessages();
    }
    if (routes.watch.inFrame) {
        WatchFrameEnds(&routes.watch);
        if (routes.recording) {
            AppendReplayFrame(&routes.recorded, routes.keysRead);
        }
    }
    const int result = RealPumpMessages();
    if (result == 0) {
        WatchFrameBegins(&routes.watch);
        routes.keysRead = 0;
        if (routes.replaying && !routes.fileOver && !NextReplayFrame(&routes.cursor, &routes.fileKeys)) {
            FileKeysOver();
        }
    } else if (!routes.loopEnded) {
        routes.loopEnded = true;
        WatchLoopEnd(&routes.watch);
    }
    if (routes.replaying) {
        CompareSettledGames();
    }
    return result;
}

int RouteKeyHeld(int scanCode)
{
    if (routes.check) {
        return CheckKeyHeld(scanCode);
    }
    if (!routes.watching) {
        return RealKeyHeld(scanCode);
    }
    const std::uint8_t key = ReplayKeyForScanCode(scanCode);
    const int held = routes.replaying && !routes.fileOver ? ((routes.fileKeys & key) != 0 ? 1 : 0)
                                                          : RealKeyHeld(scanCode);
    if (held == 1) {
        routes.keysRead = static_cast<std::uint8_t>(routes.keysRead | key);
    }
    return held;
}

void RoutePlayMusicLooped(const char* path)
{
    if (routes.check) {
        CheckPlayMusicLooped(path);
        return;
    }
    if (routes.watching) {
        WatchTuneStarted(&routes.watch);
    }
    RealPlayMusicLooped(path);
}

void RouteHaltMusic()
{
    if (routes.check) {
        CheckHaltMusic();
        return;
    }
    if (routes.watching) {
        WatchTuneHalted(&routes.watch);
    }
    RealHaltMusic();
}

int RouteClockMs()
{
    return routes.check ? CheckClockMs() : RealClockMs();
}
