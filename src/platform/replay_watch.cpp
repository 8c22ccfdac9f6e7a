#include "replay_watch.h"

#include <cstring>

namespace {

// The score counter as the game draws it: five digit tiles, the first at
// (44, 5), each place 7 pixels right of the last. Nothing else of the
// game's is drawn at these places.
constexpr int ScoreFirstX = 44;
constexpr int ScoreY = 5;
constexpr int ScoreAdvance = 7;
constexpr int ScorePlaces = 5;

std::uint32_t ShownScore(const ReplayWatch& watch)
{
    std::uint32_t score = 0;
    for (const int digit : watch.shownDigits) {
        if (digit < 0) {
            return ReplayScoreUnseen;
        }
        score = score * 10 + static_cast<std::uint32_t>(digit);
    }
    return score;
}

}  // namespace

void WatchDigitTiles(ReplayWatch* watch, const char* path, int count, const ImageHandle* handles)
{
    // The strip is the one tiled image of ten, "data\num.png".
    if (count != 10 || path == nullptr || std::strstr(path, "num.png") == nullptr) {
        return;
    }
    for (int i = 0; i < 10; ++i) {
        watch->digitTiles[i] = handles[i];
    }
}

void WatchDraw(ReplayWatch* watch, int x, int y, ImageHandle image)
{
    if (y != ScoreY || x < ScoreFirstX || (x - ScoreFirstX) % ScoreAdvance != 0 || !watch->inFrame) {
        return;
    }
    const int place = (x - ScoreFirstX) / ScoreAdvance;
    if (place >= ScorePlaces) {
        return;
    }
    int digit = -1;
    for (int i = 0; i < 10 && image != -1; ++i) {
        if (watch->digitTiles[i] == image) {
            digit = i;
        }
    }
    watch->shownDigits[place] = digit;
}

void WatchFrameBegins(ReplayWatch* watch)
{
    ++watch->frame;
    watch->inFrame = true;
    for (int& digit : watch->shownDigits) {
        digit = -1;
    }
}

void WatchFrameEnds(ReplayWatch* watch)
{
    if (!watch->inFrame) {
        return;
    }
    watch->inFrame = false;
    // The frame after a game's last shows its final score.
    if (watch->settled < watch->games.size() && watch->frame > watch->games.back().endFrame) {
        watch->games.back().score = ShownScore(*watch);
        watch->settled = watch->games.size();
    }
}

void WatchLoopEnd(ReplayWatch* watch)
{
    WatchFrameEnds(watch);
    watch->settled = watch->games.size();
}

void WatchTuneStarted(ReplayWatch* watch)
{
    if (watch->inFrame) {
        watch->gameRuns = true;
    }
}

void WatchTuneHalted(ReplayWatch* watch)
{
    // The halts of shutdown come after the loop, outside any frame.
    if (watch->inFrame && watch->gameRuns) {
        watch->gameRuns = false;
        watch->games.push_back(ReplayGame{watch->frame, ReplayScoreUnseen});
    }
}
