// The replay's layer around the operations. With no replay option the
// game's calls go straight to the system's own; --record (and the page,
// which keeps every session) and --replay put this layer over them, which
// counts the frames at the pump, keeps the keys the game reads and the
// games it tells of, and with --replay hands the game the file's keys.
#include "replay_layer.h"

#include <cstdio>
#include <cstring>

#include "log.h"
#include "replay_check.h"
#include "replay_keys.h"
#include "replay_save.h"
#include "replay_watch.h"
#include "whole_file.h"

namespace {

// Every replay file read is far below this: an hour is tens of kilobytes.
constexpr std::size_t MostReplayBytes = 64u << 20;
constexpr std::size_t RunsReserved = 1u << 15;
constexpr std::size_t GamesReserved = 256;

struct Routes {
    PlatformOperations* system = nullptr;  // the operations under the layer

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

// The games that ended within the file's frames, beside the file's.
void CompareEndedGames()
{
    for (; routes.gamesCompared < routes.watch.games.size(); ++routes.gamesCompared) {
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
        if (!GameAgrees(seen, file)) {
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
// ended; once the loop has ended, every frame and game is, the last frame's
// too.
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

// The layer over the system's operations while recording or replaying.
class ReplayLayer final : public PlatformOperations {
    void UseWindowedMode(int flag) override
    {
        routes.system->UseWindowedMode(flag);
    }
    int StartPlatform() override
    {
        const int result = routes.system->StartPlatform();
        if (result == 0 && routes.replaying) {
            LogLine("replay: playing %zu games in %u frames, recorded by moonline %s", routes.played.games.size(),
                    routes.played.frames, routes.played.gameVersion.c_str());
        }
        return result;
    }
    int EndPlatform() override
    {
        if (routes.recording && !routes.recordPath.empty()) {
            SaveRecording();
        }
        return routes.system->EndPlatform();
    }
    void ExpectImageFiles(const char* const* paths, int count) override
    {
        routes.system->ExpectImageFiles(paths, count);
    }
    ImageHandle LoadImageFile(const char* path) override
    {
        return routes.system->LoadImageFile(path);
    }
    int LoadImageTiles(const char* path, int count, int across, int down, int tileWidth, int tileHeight,
                       ImageHandle* handles) override
    {
        return routes.system->LoadImageTiles(path, count, across, down, tileWidth, tileHeight, handles);
    }
    void ReleaseImages() override
    {
        routes.system->ReleaseImages();
    }
    void TargetBackBuffer() override
    {
        routes.system->TargetBackBuffer();
    }
    void ClearBackBuffer() override
    {
        routes.system->ClearBackBuffer();
    }
    void DrawImageAt(int x, int y, ImageHandle image, int transparent) override
    {
        routes.system->DrawImageAt(x, y, image, transparent);
    }
    void PresentFrame() override
    {
        routes.system->PresentFrame();
    }
    int PumpMessages() override
    {
        if (routes.watch.inFrame) {
            WatchFrameEnds(&routes.watch);
            if (routes.recording) {
                AppendReplayFrame(&routes.recorded, routes.keysRead);
            }
        }
        const int result = routes.system->PumpMessages();
        if (result == 0) {
            WatchFrameBegins(&routes.watch);
            routes.keysRead = 0;
            if (routes.replaying && !routes.fileOver && !NextReplayFrame(&routes.cursor, &routes.fileKeys)) {
                FileKeysOver();
            }
        }
        if (routes.replaying) {
            CompareEndedGames();
        }
        return result;
    }
    int KeyHeld(int scanCode) override
    {
        const std::uint8_t key = ReplayKeyForScanCode(scanCode);
        const int held = routes.replaying && !routes.fileOver ? ((routes.fileKeys & key) != 0 ? 1 : 0)
                                                              : routes.system->KeyHeld(scanCode);
        if (held == 1) {
            routes.keysRead = static_cast<std::uint8_t>(routes.keysRead | key);
        }
        return held;
    }
    void PlayMusicLooped(const char* path) override
    {
        routes.system->PlayMusicLooped(path);
    }
    void HaltMusic() override
    {
        routes.system->HaltMusic();
    }
    int ClockMs() override
    {
        return routes.system->ClockMs();
    }
    int LowLatencyFrames() override
    {
        return routes.system->LowLatencyFrames();
    }
    void TellGameTurn(GameTurn turn, int score) override
    {
        WatchGameTurn(&routes.watch, turn, score);
        routes.system->TellGameTurn(turn, score);
    }
};

ReplayLayer layer;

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

bool SessionReplayNotSaved()
{
    return routes.notSaved;
}

std::vector<std::uint8_t> SessionReplaySoFar()
{
    if (!routes.recording) {
        return {};
    }
    return WriteReplay(RecordedSoFar());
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
    const ReplayCheck seen = CheckReplay(replay);
    return ReportReplayCheck(replay, seen, stdout);
}

bool StartReplayRoutes(const ReplayOptions& options, PlatformOperations& system, std::string* why)
{
    // Each game run from its start is a session of its own (the page runs
    // one after another).
    routes = Routes{};
    routes.system = &system;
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
        UsePlatformOperations(layer);
    } else {
        UsePlatformOperations(system);
    }
    return true;
}
