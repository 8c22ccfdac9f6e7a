#include "screens.h"

#include "counters.h"
#include "item.h"
#include "line.h"

namespace {

void StartGame(GameState& state)
{
    state.screen = Play;
    state.headX = LineStartX;
    state.headY = LineStartY;
    state.hp = TrailCapacity;
    state.score = 0;
    state.direction = Down;
    PlaceItemAtCircuitStart(state);
    PlayMusicLooped(TunePath);
    TellGameTurn(GameBegun, 0);
}

// Each screen's logic: what the frame's keys do to the record. Nothing is
// drawn here.

void TitleStep(GameState& state, const KeySnapshot& keys)
{
    if (keys.enter) {
        // A Return still held from leaving the game-over screen starts nothing.
        if (!state.returnLatch) {
            StartGame(state);
        }
    } else {
        state.returnLatch = false;
    }
}

void PlayStep(GameState& state, const KeySnapshot& keys)
{
    TurnLine(state, keys);
    if (StepLine(state)) {
        StepItem(state);
    }
    if (state.hp == 0) {
        state.screen = GameOver;
        HaltMusic();
        TellGameTurn(GameEnded, state.score);
    }
}

void GameOverStep(GameState& state, const KeySnapshot& keys)
{
    if (keys.enter) {
        state.screen = Title;
        state.returnLatch = true;
    }
}

}  // namespace

void StepScreen(GameState& state, const KeySnapshot& keys)
{
    switch (state.screen) {
    case Title:
        TitleStep(state, keys);
        break;
    case Play:
        PlayStep(state, keys);
        break;
    case GameOver:
        GameOverStep(state, keys);
        break;
    default:
        break;  // no screen of ours: nothing happens
    }
}

void DrawScreen(int32_t shown, const GameState& state, const ImageSet& images)
{
    switch (shown) {
    case Title:
        DrawImageAt(0, 0, images.title, 1);
        break;
    case Play:
        DrawLine(state, images);
        DrawHpCounter(state, images);
        DrawItem(state, images);
        break;
    case GameOver:
        DrawLine(state, images);
        DrawHpCounter(state, images);
        DrawImageAt(0, 0, images.gameover, 1);
        break;
    default:
        break;  // no screen of ours: nothing more is drawn
    }
}

void RunScreenFrame(GameState& state, const ImageSet& images, const KeySnapshot& keys)
{
    const int32_t shown = state.screen;
    StepScreen(state, keys);
    DrawScreen(shown, state, images);
}
