// Start-up, the frame loop with its pacing, and shutdown.
#include "frame_loop.h"

#include "counters.h"
#include "screens.h"

namespace {

// The record and the images live for the whole run; nothing is allocated
// after start-up.
GameState state;
ImageSet images;

// The images loaded one by one after the digit strip, in this order.
struct ImageFile {
    const char* path;
    ImageHandle ImageSet::*member;
};

constexpr ImageFile ImageFiles[] = {
    {"data\\BG.png", &ImageSet::bg},
    {"data\\Moon.png", &ImageSet::moon},
    {"data\\Dot.png", &ImageSet::dot},
    {"data\\HP.png", &ImageSet::hp},
    {"data\\Score.png", &ImageSet::score},
    {"data\\Gameover.png", &ImageSet::gameover},
    {"data\\Title.png", &ImageSet::title},
    {"data\\Item.png", &ImageSet::item},
};

constexpr const char* DigitStripPath = "data\\num.png";

// Ten digit tiles of 6x11 in one row of the strip.
constexpr int DigitTileWidth = 6;
constexpr int DigitTileHeight = 11;

KeySnapshot TakeKeySnapshot()
{
    KeySnapshot keys;
    keys.up = KeyHeld(KeyCodeUp) == 1;
    keys.right = KeyHeld(KeyCodeRight) == 1;
    keys.down = KeyHeld(KeyCodeDown) == 1;
    keys.left = KeyHeld(KeyCodeLeft) == 1;
    keys.enter = KeyHeld(KeyCodeReturn) == 1;
    return keys;
}

// Milliseconds between two clock readings, taken modulo the counter's range
// so that a wrap of the counter between them changes nothing. Unsigned: time
// only runs forward, and a hold of 2^31 ms or more is still long past.
uint32_t ElapsedMs(int32_t from, int32_t to)
{
    return static_cast<uint32_t>(to) - static_cast<uint32_t>(from);
}

// Busy-waits out the frame's slot: 17, 17 and 16 ms in turn, 50 ms every
// three frames. The slot counts from the end of the previous wait, so a
// frame that ran over waits not at all.
void WaitForFrameSlot()
{
    state.framePhase = (state.framePhase + 1) % 3;
    const uint32_t slotMs = static_cast<uint32_t>(17 - state.framePhase / 2);
    int32_t now = ClockMs();
    while (ElapsedMs(state.lastFrameTime, now) < slotMs) {
        now = ClockMs();
    }
    state.lastFrameTime = now;
}

// Asked once, at start-up.
bool waitBeforeKeys = false;

// With waitBeforeKeys the frame waits out its slot first, and what its
// keys make of it is shown as soon as it is drawn.
void RunFrame()
{
    if (waitBeforeKeys) {
        WaitForFrameSlot();
    }
    ClearBackBuffer();
    const KeySnapshot keys = TakeKeySnapshot();
    DrawCommonLayers(state, images);
    RunScreenFrame(state, images, keys);
    if (!waitBeforeKeys) {
        WaitForFrameSlot();
    }
    PresentFrame();
}

// Tells the platform the images LoadImageSet loads, in its order.
void ExpectImageSet()
{
    const char* paths[1 + sizeof(ImageFiles) / sizeof(ImageFiles[0])];
    int count = 0;
    paths[count++] = DigitStripPath;
    for (const ImageFile& file : ImageFiles) {
        paths[count++] = file.path;
    }
    ExpectImageFiles(paths, count);
}

// The record as the first frame finds it.
void StartRecord()
{
    state.framePhase = 0;
    state.lastFrameTime = ClockMs();
    state.score = 0;
    state.screen = Title;
    state.itemLeg = 0;
    state.returnLatch = false;
}

}  // namespace

void LoadImageSet(ImageSet& set)
{
    LoadImageTiles(DigitStripPath, DigitTileCount, DigitTileCount, 1, DigitTileWidth,
                   DigitTileHeight, set.digitTiles);
    for (const ImageFile& file : ImageFiles) {
        set.*file.member = LoadImageFile(file.path);
    }
}

void DrawCommonLayers(const GameState& s, const ImageSet& set)
{
    DrawImageAt(0, 0, set.bg, 0);
    DrawImageAt(ArenaScreenX, 0, set.moon, 1);
    DrawScoreCounter(s, set);
}

GameState& CurrentGameState()
{
    return state;
}

void RunGameLogic()
{
    StartRecord();
    while (PumpMessages() == 0) {
        StepScreen(state, TakeKeySnapshot());
    }
}

int WinMain()
{
    UseWindowedMode(1);
    ExpectImageSet();
    if (StartPlatform() == -1) {
        return -1;
    }
    LoadImageSet(images);
    TargetBackBuffer();
    waitBeforeKeys = LowLatencyFrames() == 1;

    StartRecord();
    while (PumpMessages() == 0) {
        RunFrame();
    }

    ReleaseImages();
    HaltMusic();
    return EndPlatform();
}
