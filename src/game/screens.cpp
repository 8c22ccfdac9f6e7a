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

void TitleFrame(GameState& state, const ImageSet& images, const KeySnapshot& keys)
{
    DrawImageAt(0, 0, images.title, 1);
    if (keys.enter) {
        // A Return still held from leaving the game-over screen starts nothing.
        if (!state.returnLatch) {
            StartGame(state);
        }
    } else {
        state.returnLatch = false;
    }
}

void PlayFrame(GameState& state, const ImageSet& images, const KeySnapshot& keys)
{
    TurnLine(state, keys);
    if (StepLine(state)) {
        StepItem(state);
    }
    DrawLine(state, images);
    DrawHpCounter(state, images);
    DrawItem(state, images);
    if (state.hp == 0) {
        state.screen = GameOver;
        HaltMusic();
        TellGameTurn(GameEnded, state.score);
    }
}

void GameOverFrame(GameState& state, const ImageSet& images, const KeySnapshot& keys)
{
    DrawLine(state, images);
    DrawHpCounter(state, images);
    DrawImageAt(0, 0, images.gameover, 1);
    if (keys.enter) {
        state.screen = Title;
        state.returnLatch = true;
    }
}

}  // namespace

void RunScreenFrame(GameState& state, const ImageSet& images, const KeySnapshot& keys)
{
    switch (state.screen) {
    case Title:
        TitleFrame(state, images, keys);
        break;
    case Play:
        PlayFrame(state, images, keys);
        break;
    case GameOver:
        GameOverFrame(state, images, keys);
        break;
    default:
        break;  // no screen of ours: nothing more is drawn
    }
}
