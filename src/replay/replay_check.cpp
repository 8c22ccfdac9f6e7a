#include "replay_check.h"

#include <algorithm>
#include <string>

#include "frame_loop.h"
#include "replay_keys.h"
#include "replay_watch.h"

namespace {

// A reading a whole slot after the last: no frame's wait ever loops.
constexpr std::uint32_t ClockStepMs = 17;

// The check's operations: the file's keys, what the game tells of its
// games, and stand-ins for the images and the clock.
class CheckOperations final : public PlatformOperations {
public:
    // Readies a check of `replay` from its first frame.
    void Begin(const Replay& replay)
    {
        watch = ReplayWatch{};
        cursor_ = ReplayKeyCursor{};
        cursor_.replay = &replay;
        keys_ = 0;
        over_ = false;
        nextImage_ = 1;
        clock_ = 0;
    }

    ReplayWatch watch;

private:
    void UseWindowedMode(int /*flag*/) override {}
    int StartPlatform() override
    {
        return 0;
    }
    int EndPlatform() override
    {
        return 0;
    }
    void ExpectImageFiles(const char* const* /*paths*/, int /*count*/) override {}
    ImageHandle LoadImageFile(const char* /*path*/) override
    {
        return nextImage_++;
    }
    int LoadImageTiles(const char* /*path*/, int count, int /*across*/, int /*down*/, int /*tileWidth*/,
                       int /*tileHeight*/, ImageHandle* handles) override
    {
        for (int i = 0; i < count; ++i) {
            handles[i] = nextImage_++;
        }
        return 0;
    }
    void ReleaseImages() override {}
    void TargetBackBuffer() override {}
    void ClearBackBuffer() override {}
    void DrawImageAt(int /*x*/, int /*y*/, ImageHandle /*image*/, int /*transparent*/) override {}
    void PresentFrame() override {}

    int PumpMessages() override
    {
        WatchFrameEnds(&watch);
        if (over_) {
            return -1;
        }
        // The game's record, read only: a standing screen with these keys
        // stays as it is, frame after frame, for the rest of their run.
        if (watch.frame > 0 && Standing(CurrentGameState(), keys_)) {
            watch.frame += PassRestOfRun(&cursor_);
        }
        if (!NextReplayFrame(&cursor_, &keys_)) {
            over_ = true;
            return -1;
        }
        WatchFrameBegins(&watch);
        return 0;
    }
    int KeyHeld(int scanCode) override
    {
        return (keys_ & ReplayKeyForScanCode(scanCode)) != 0 ? 1 : 0;
    }
    void PlayMusicLooped(const char* /*path*/) override {}
    void HaltMusic() override {}
    int ClockMs() override
    {
        clock_ += ClockStepMs;
        return static_cast<int>(clock_);
    }
    int LowLatencyFrames() override
    {
        return 0;
    }
    void TellGameTurn(GameTurn turn, int score) override
    {
        WatchGameTurn(&watch, turn, score);
    }

    // The title and a game's end wait for Return alone: once a frame of
    // these keys has been run on them, the next is the same. Return held
    // on the title stands too while it is the press that left a game's end.
    static bool Standing(const GameState& state, std::uint8_t keys)
    {
        const bool enter = (keys & ReplayKeyReturn) != 0;
        return (state.screen == GameOver && !enter) || (state.screen == Title && (!enter || state.returnLatch));
    }

    ReplayKeyCursor cursor_;
    std::uint8_t keys_ = 0;
    bool over_ = false;
    ImageHandle nextImage_ = 1;
    std::uint32_t clock_ = 0;
};

// The check's operations stay chosen after a check, so that nothing the
// game calls afterwards finds them gone.
CheckOperations check;

std::string GameText(const ReplayGame& game)
{
    return "frame " + std::to_string(game.endFrame) + " with " + ReplayScoreText(game.score);
}

}  // namespace

ReplayCheck CheckReplay(const Replay& replay)
{
    check.Begin(replay);
    UsePlatformOperations(check);
    RunGameLogic();
    ReplayCheck seen;
    seen.frames = check.watch.frame;
    seen.games = std::move(check.watch.games);
    return seen;
}

bool GameAgrees(const ReplayGame& seen, const ReplayGame& file)
{
    return seen.endFrame == file.endFrame && (seen.score == file.score || file.score == ReplayScoreUnseen);
}

int ReportReplayCheck(const Replay& replay, const ReplayCheck& seen, std::FILE* out)
{
    int differ = 0;
    const std::size_t count = std::max(replay.games.size(), seen.games.size());
    for (std::size_t i = 0; i < count; ++i) {
        std::string line = "game " + std::to_string(i + 1) + ": ";
        if (i >= seen.games.size()) {
            line += "not ended, the file says it ended at " + GameText(replay.games[i]);
            ++differ;
        } else if (i >= replay.games.size()) {
            line += "ended at " + GameText(seen.games[i]) + ", the file has no such game";
            ++differ;
        } else if (!GameAgrees(seen.games[i], replay.games[i])) {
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
