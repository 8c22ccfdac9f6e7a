#include "replay_watch.h"

void WatchFrameBegins(ReplayWatch* watch)
{
    ++watch->frame;
    watch->inFrame = true;
}

void WatchFrameEnds(ReplayWatch* watch)
{
    watch->inFrame = false;
}

void WatchGameTurn(ReplayWatch* watch, GameTurn turn, int score)
{
    if (!watch->inFrame) {
        return;  // the game tells its turns within its frames only
    }
    if (turn == GameBegun) {
        watch->gameRuns = true;
    } else if (turn == GameEnded && watch->gameRuns) {
        watch->gameRuns = false;
        // A score is never negative; one that were would be told as unseen.
        const std::uint32_t kept = score >= 0 ? static_cast<std::uint32_t>(score) : ReplayScoreUnseen;
        watch->games.push_back(ReplayGame{watch->frame, kept});
    }
}
