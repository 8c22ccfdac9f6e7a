// The back buffer's drawing rules, checked pixel by pixel against a plain
// model of them: opaque copy, alpha blending, black keyed out of images
// without transparency, clipping, and draws stacking in order. Each blend
// width the processor has runs every test.
#include "drawing.h"
#include "png_decode.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <vector>

namespace {

using Screen = std::vector<std::uint32_t>;

DecodedImage MakeImage(int width, int height, bool hasTransparency,
                       const std::function<std::uint32_t(int, int)>& argbAt)
{
    DecodedImage image;
    image.width = width;
    image.height = height;
    image.hasTransparency = hasTransparency;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = argbAt(x, y);
            image.rgba.insert(image.rgba.end(), {std::uint8_t(p >> 16), std::uint8_t(p >> 8),
                                                 std::uint8_t(p), std::uint8_t(p >> 24)});
        }
    }
    return image;
}

DrawableImage Ready(const DecodedImage& decoded)
{
    DrawableImage image;
    EXPECT_TRUE(PrepareImage(decoded, 0, 0, decoded.width, decoded.height, image));
    return image;
}

// The rule: colour * a + screen * (255 - a), divided by 255 and rounded.
std::uint32_t ModelBlend(std::uint32_t source, std::uint32_t screen)
{
    const std::uint32_t a = source >> 24;
    std::uint32_t out = 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        const std::uint32_t s = (source >> shift) & 0xFF;
        const std::uint32_t d = (screen >> shift) & 0xFF;
        out |= ((s * a + d * (255 - a) + 127) / 255) << shift;
    }
    return out;
}

void ModelDraw(Screen& screen, const DecodedImage& image, int x, int y, bool transparent)
{
    for (int row = 0; row < image.height; ++row) {
        for (int column = 0; column < image.width; ++column) {
            const long long sx = (long long)x + column;
            const long long sy = (long long)y + row;
            if (sx < 0 || sx >= ScreenWidth || sy < 0 || sy >= ScreenHeight) {
                continue;
            }
            const std::uint8_t* p = &image.rgba[(std::size_t(row) * image.width + column) * 4];
            const std::uint32_t colour = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
            std::uint32_t& out = screen[std::size_t(sy) * ScreenWidth + std::size_t(sx)];
            if (!transparent) {
                out = 0xFF000000u | colour;
            } else if (image.hasTransparency) {
                out = ModelBlend((std::uint32_t{p[3]} << 24) | colour, out);
            } else if (colour != 0) {
                out = 0xFF000000u | colour;
            }
        }
    }
}

Screen BufferNow()
{
    return Screen(BackBufferPixels(), BackBufferPixels() + ScreenWidth * ScreenHeight);
}

std::uint32_t At(int x, int y)
{
    return BackBufferPixels()[y * ScreenWidth + x];
}

// A busy opaque picture to draw over, so every channel of what lies
// beneath matters.
const DecodedImage& Background()
{
    static const DecodedImage background =
        MakeImage(ScreenWidth, ScreenHeight, false, [](int x, int y) {
            return 0xFF000000u | std::uint32_t((x * 3 + y) & 255) << 16 |
                   std::uint32_t((x ^ y) & 255) << 8 | std::uint32_t((y * 5 + x / 3) & 255);
        });
    return background;
}

// The image store's images, drawn by handle; the background is added once
// until the store is reset.
class TestStore {
public:
    ImageHandle Add(const DecodedImage& decoded)
    {
        const ImageHandle handle = AddImage(decoded);
        EXPECT_GT(handle, 0);
        return handle;
    }
    ImageHandle StoredBackground()
    {
        if (background_ == 0) {
            background_ = Add(Background());
        }
        return background_;
    }
    // Handles start again at 1.
    void Reset()
    {
        ResetImageStore();
        background_ = 0;
    }

private:
    ImageHandle background_ = 0;
};

TestStore& Stored()
{
    static TestStore store;
    return store;
}

// The background drawn at once, or, as the image store's image, left
// pending so that the next draw is laid over it as it is copied.
Screen DrawBackground(bool stored = false)
{
    static const DrawableImage background = Ready(Background());
    if (stored) {
        BackBufferDrawImage(0, 0, Stored().StoredBackground(), false);
    } else {
        BackBufferDraw(background, 0, 0, false);
    }
    Screen model(std::size_t(ScreenWidth) * ScreenHeight, 0);
    ModelDraw(model, Background(), 0, 0, false);
    return model;
}

// The frame taken for the window, checked against `lastTaken`, the frame
// taken before it: its rectangles lie on the screen and cover every pixel
// that differs, and there are none when none does. True when nothing
// changed; `lastTaken` becomes this frame.
bool TakeAndCheck(Screen& lastTaken)
{
    FrameChanges changes;
    const std::uint32_t* pixels = TakeFrame(changes);
    const Screen now(pixels, pixels + std::size_t(ScreenWidth) * ScreenHeight);
    std::vector<bool> covered(now.size(), false);
    for (int i = 0; i < changes.count; ++i) {
        const FrameRect& r = changes.rects[i];
        EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.width > 0 && r.height > 0 && r.x + r.width <= ScreenWidth &&
                    r.y + r.height <= ScreenHeight);
        for (int y = r.y; y < r.y + r.height; ++y) {
            for (int x = r.x; x < r.x + r.width; ++x) {
                covered[std::size_t(y) * ScreenWidth + std::size_t(x)] = true;
            }
        }
    }
    std::size_t missed = 0;
    for (std::size_t i = 0; i < now.size(); ++i) {
        missed += now[i] != lastTaken[i] && !covered[i] ? 1 : 0;
    }
    EXPECT_EQ(missed, 0u) << "changed pixels outside the frame's rectangles";
    EXPECT_EQ(changes.count == 0, now == lastTaken);
    lastTaken = now;
    return changes.count == 0;
}

std::uint32_t NextRandom(std::uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

class BackBuffer : public testing::TestWithParam<BlendWidth> {
protected:
    void SetUp() override
    {
        if (!UseBlendWidth(GetParam())) {
            GTEST_SKIP() << "this processor or build has no such blend";
        }
    }
    void TearDown() override { UseWidestBlend(); }
};

INSTANTIATE_TEST_SUITE_P(Widths, BackBuffer,
                         testing::Values(BlendWidth::Four, BlendWidth::Eight, BlendWidth::Sixteen),
                         [](const testing::TestParamInfo<BlendWidth>& width) {
                             return width.param == BlendWidth::Four    ? "Four"
                                    : width.param == BlendWidth::Eight ? "Eight"
                                                                       : "Sixteen";
                         });

TEST_P(BackBuffer, BlendsByAlphaForEveryAlphaAndColour)
{
    // Column x has alpha x, row y colour values y, 255 - y and 7y.
    const DecodedImage decoded = MakeImage(256, 256, true, [](int x, int y) {
        return std::uint32_t(x) << 24 | std::uint32_t(y) << 16 | std::uint32_t(255 - y) << 8 |
               std::uint32_t((y * 7) & 255);
    });
    const DrawableImage image = Ready(decoded);
    for (bool stored : {false, true}) {
        SCOPED_TRACE(stored ? "over a pending background" : "over a drawn background");
        Screen model = DrawBackground(stored);
        const Screen beneath = model;
        BackBufferDraw(image, 150, 100, true);
        ModelDraw(model, decoded, 150, 100, true);
        EXPECT_TRUE(BufferNow() == model);
        for (int y = 0; y < 256; ++y) {
            // Alpha 0 leaves the screen as it was; alpha 255 copies.
            const std::size_t row = std::size_t(y + 100) * ScreenWidth;
            ASSERT_EQ(At(150, y + 100), beneath[row + 150]);
            ASSERT_EQ(At(405, y + 100), 0xFF000000u | std::uint32_t(y) << 16 |
                                            std::uint32_t(255 - y) << 8 | std::uint32_t((y * 7) & 255));
        }
    }
}

TEST_P(BackBuffer, OpaqueDrawWritesEveryPixelIgnoringAlpha)
{
    const DecodedImage decoded = MakeImage(3, 1, true, [](int x, int) {
        const std::uint32_t pixels[] = {0x00102030u, 0x80405060u, 0xFF000000u};
        return pixels[x];
    });
    DrawBackground();
    BackBufferDraw(Ready(decoded), 10, 10, false);
    EXPECT_EQ(At(10, 10), 0xFF102030u);
    EXPECT_EQ(At(11, 10), 0xFF405060u);
    EXPECT_EQ(At(12, 10), 0xFF000000u);
}

TEST_P(BackBuffer, PureBlackIsKeyedOutOnlyInImagesWithoutTransparency)
{
    // Black, two colours next to black, white.
    const std::uint32_t colours[] = {0x000000u, 0x000001u, 0x010000u, 0xFFFFFFu};
    const DecodedImage opaque = MakeImage(4, 1, false, [&](int x, int) { return 0xFF000000u | colours[x]; });
    const Screen beneath = DrawBackground();
    const std::uint32_t under = beneath[std::size_t(20) * ScreenWidth + 20];

    BackBufferDraw(Ready(opaque), 20, 20, true);
    EXPECT_EQ(At(20, 20), under);
    EXPECT_EQ(At(21, 20), 0xFF000001u);
    EXPECT_EQ(At(22, 20), 0xFF010000u);
    EXPECT_EQ(At(23, 20), 0xFFFFFFFFu);

    // Drawn without transparency the black is drawn too.
    BackBufferDraw(Ready(opaque), 20, 20, false);
    EXPECT_EQ(At(20, 20), 0xFF000000u);

    // In an image with transparency, black is a colour like any other,
    // blended by its alpha.
    const DecodedImage withAlpha = MakeImage(2, 1, true, [](int x, int) {
        return x == 0 ? 0xFF000000u : 0x80000000u;
    });
    DrawBackground();
    BackBufferDraw(Ready(withAlpha), 20, 20, true);
    EXPECT_EQ(At(20, 20), 0xFF000000u);
    EXPECT_EQ(At(21, 20), ModelBlend(0x80000000u, beneath[std::size_t(20) * ScreenWidth + 21]));
    EXPECT_NE(At(21, 20), beneath[std::size_t(20) * ScreenWidth + 21]);
}

// Images whose rows mix every kind of run: left out, copied, blended, short
// stretches of each, and noise.
DecodedImage MixedAlphaImage(int width, int height)
{
    std::uint32_t state = 12345;
    return MakeImage(width, height, true, [&](int x, int y) {
        const std::uint32_t colour = NextRandom(state) & 0xFFFFFFu;
        std::uint32_t alpha = 0;
        switch (y % 6) {
        case 0: alpha = 0; break;
        case 1: alpha = 255; break;
        case 2: alpha = x < width / 3 ? 0 : x < 2 * width / 3 ? 255 : 100; break;
        case 3: alpha = (x / 3) % 3 == 0 ? 0 : (x / 3) % 3 == 1 ? 255 : 1; break;
        case 4: alpha = NextRandom(state) & 255; break;
        default: alpha = x % 11 == 0 ? 254 : x % 2 == 0 ? 0 : 255; break;
        }
        return alpha << 24 | colour;
    });
}

DecodedImage BlackPatchedImage(int width, int height)
{
    std::uint32_t state = 777;
    return MakeImage(width, height, false, [&](int x, int y) {
        const bool black = (x / 4 + y / 3) % 2 == 0 || x == y;
        return 0xFF000000u | (black ? 0u : NextRandom(state) & 0xFFFFFFu);
    });
}

// One draw of a table: an image (none: no draw) at (x, y), with or
// without transparency.
struct DrawCase {
    const char* what;
    const DecodedImage* image;
    int x;
    int y;
    bool transparent;
};

// A clear only has to be seen once something reads or draws: whatever
// comes next must land on black, never on the picture from before.
TEST_P(BackBuffer, WhatFollowsAClearLandsOnBlack)
{
    const DecodedImage dot = MakeImage(1, 1, true, [](int, int) { return 0x80FFFFFFu; });
    const DecodedImage small = MixedAlphaImage(30, 30);
    const DecodedImage keyedScreen = BlackPatchedImage(ScreenWidth, ScreenHeight);
    const DecodedImage alphaScreen = MixedAlphaImage(ScreenWidth, ScreenHeight);
    const DecodedImage larger = MixedAlphaImage(ScreenWidth + 20, ScreenHeight + 20);
    const DrawCase cases[] = {
        {"nothing", nullptr, 0, 0, false},
        {"a blended pixel", &dot, 3, 4, true},
        {"a small image", &small, 100, 100, true},
        {"a small opaque image", &small, -10, -10, false},
        {"the whole screen, opaque", &alphaScreen, 0, 0, false},
        {"the whole screen, black keyed out", &keyedScreen, 0, 0, true},
        {"the whole screen, blended", &alphaScreen, 0, 0, true},
        {"the whole screen but one row", &alphaScreen, 0, 1, false},
        {"a larger image covering it all", &larger, -10, -10, false},
        {"an image wholly outside", &small, 640, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BackBufferFill(0x123456);
        BackBufferClear();
        Screen model(std::size_t(ScreenWidth) * ScreenHeight, 0xFF000000u);
        if (c.image != nullptr) {
            BackBufferDraw(Ready(*c.image), c.x, c.y, c.transparent);
            ModelDraw(model, *c.image, c.x, c.y, c.transparent);
        }
        ASSERT_TRUE(BufferNow() == model);
    }
}

// A stored image drawn over the whole screen is only noted: whatever
// comes next must land on it, whether it is copied first, laid over it in
// the same pass, or makes it unneeded.
TEST_P(BackBuffer, WhatFollowsAPendingPictureLandsOnIt)
{
    const DecodedImage dot = MakeImage(1, 1, false, [](int, int) { return 0xFF336699u; });
    const DecodedImage halfDot = MakeImage(1, 1, true, [](int, int) { return 0x80FFFFFFu; });
    const DecodedImage small = MixedAlphaImage(30, 30);
    const DecodedImage keyed = BlackPatchedImage(30, 30);
    const DecodedImage solid = MakeImage(30, 30, true, [](int x, int y) { return 0xFF000000u | std::uint32_t(x * 8 + y); });
    const DecodedImage empty = MakeImage(30, 30, true, [](int, int) { return 0x00FFFFFFu; });
    const DecodedImage keyedScreen = BlackPatchedImage(ScreenWidth, ScreenHeight);
    const DecodedImage alphaScreen = MixedAlphaImage(ScreenWidth, ScreenHeight);
    const DecodedImage larger = MixedAlphaImage(ScreenWidth + 20, ScreenHeight + 20);
    // Two pictures: the screen's own size, and a larger one drawn from
    // inside it, whose rows are longer than the screen's.
    const DecodedImage largerPicture = BlackPatchedImage(ScreenWidth + 13, ScreenHeight + 9);
    const ImageHandle pictures[] = {Stored().Add(Background()), Stored().Add(largerPicture)};
    const DrawCase cases[] = {
        {"nothing", nullptr, 0, 0, false},
        {"a pixel", &dot, 3, 4, false},
        {"a blended pixel", &halfDot, 3, 4, true},
        {"a small image", &small, 100, 100, true},
        {"a small image, clipped top left", &small, -7, -5, true},
        {"a small image, clipped bottom right", &small, 625, 465, true},
        {"a small image, black keyed out", &keyed, 200, 300, true},
        {"a small opaque image", &small, 10, 10, false},
        {"a small image all opaque", &solid, 50, 60, true},
        {"a small image all transparent", &empty, 50, 60, true},
        {"the whole screen, opaque", &alphaScreen, 0, 0, false},
        {"the whole screen, black keyed out", &keyedScreen, 0, 0, true},
        {"the whole screen, blended", &alphaScreen, 0, 0, true},
        {"a larger image covering it all, blended", &larger, -10, -10, true},
        {"an image wholly outside", &small, 640, 0, true},
    };
    for (int p = 0; p < 2; ++p) {
        const ImageHandle picture = pictures[p];
        const DecodedImage& decodedPicture = p == 0 ? Background() : largerPicture;
        const int at = p == 0 ? 0 : -6;
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << " over picture " << p);
            BackBufferFill(0x123456);
            Screen model(std::size_t(ScreenWidth) * ScreenHeight, 0xFF000000u);
            BackBufferDrawImage(at, at, picture, false);
            ModelDraw(model, decodedPicture, at, at, false);
            if (c.image != nullptr) {
                BackBufferDraw(Ready(*c.image), c.x, c.y, c.transparent);
                ModelDraw(model, *c.image, c.x, c.y, c.transparent);
            }
            ASSERT_TRUE(BufferNow() == model);
        }
        // A clear or a fill drops it.
        BackBufferDrawImage(at, at, picture, false);
        BackBufferClear();
        ASSERT_TRUE(BufferNow() == Screen(std::size_t(ScreenWidth) * ScreenHeight, 0xFF000000u));
        BackBufferDrawImage(at, at, picture, false);
        BackBufferFill(0x123456);
        ASSERT_TRUE(BufferNow() == Screen(std::size_t(ScreenWidth) * ScreenHeight, 0xFF123456u));
    }
}

// The line's cell, drawn again once a stored picture covering the screen
// is pending, lands on that picture, not under it.
TEST_P(BackBuffer, TheSameCellAgainLandsOnAPendingPicture)
{
    const ImageHandle dot = Stored().Add(MakeImage(1, 1, false, [](int, int) { return 0xFF336699u; }));
    const ImageHandle picture = Stored().Add(Background());
    BackBufferFill(0x123456);
    BackBufferDrawImage(3, 4, dot, false);
    BackBufferDrawImage(0, 0, picture, false);
    BackBufferDrawImage(3, 4, dot, false);
    EXPECT_EQ(At(3, 4), 0xFF336699u);
}

// The background and the moon of every frame: the same stored image laid
// over the same stored picture again is kept from the last time, so a
// change of either, of the place, or a new image where an old one was,
// must still land as the rules say.
TEST_P(BackBuffer, ALastingImageLaidOverALastingPictureAgainLandsAsTheRulesSay)
{
    const DecodedImage moon = MixedAlphaImage(60, 40);
    const DecodedImage otherMoon = BlackPatchedImage(60, 40);
    const DecodedImage label = MixedAlphaImage(9, 7);
    const ImageHandle background = Stored().Add(Background());
    const ImageHandle otherBackground = Stored().Add(BlackPatchedImage(ScreenWidth, ScreenHeight));
    const ImageHandle storedMoon = Stored().Add(moon);
    const ImageHandle storedOtherMoon = Stored().Add(otherMoon);
    const struct Frame {
        const char* what;
        ImageHandle picture;
        ImageHandle image;
        const DecodedImage* decoded;
        int x;
        int y;
    } frames[] = {
        {"first", background, storedMoon, &moon, 100, 0},
        {"again", background, storedMoon, &moon, 100, 0},
        {"moved", background, storedMoon, &moon, 101, 3},
        {"moved down only", background, storedMoon, &moon, 101, 9},
        {"moved across only", background, storedMoon, &moon, 104, 9},
        {"back again", background, storedMoon, &moon, 100, 0},
        {"another image", background, storedOtherMoon, &otherMoon, 100, 0},
        {"another picture", otherBackground, storedOtherMoon, &otherMoon, 100, 0},
        {"clipped", background, storedMoon, &moon, 610, 460},
        {"clipped again", background, storedMoon, &moon, 610, 460},
    };
    for (const Frame& f : frames) {
        SCOPED_TRACE(f.what);
        const bool other = f.picture == otherBackground;
        Screen model(std::size_t(ScreenWidth) * ScreenHeight, 0xFF000000u);
        ModelDraw(model, other ? BlackPatchedImage(ScreenWidth, ScreenHeight) : Background(), 0, 0, false);
        ModelDraw(model, *f.decoded, f.x, f.y, true);
        ModelDraw(model, label, 5, 5, true);
        BackBufferClear();
        BackBufferDrawImage(0, 0, f.picture, false);
        BackBufferDrawImage(f.x, f.y, f.image, true);
        // What comes next lands on it, as on any pending picture.
        BackBufferDraw(Ready(label), 5, 5, true);
        ASSERT_TRUE(BufferNow() == model);
    }
    // A new image under the handle of one that is gone (the store reset)
    // is told apart from it.
    ImageHandle handles[2] = {};
    for (const DecodedImage* laid : {&moon, &otherMoon}) {
        Stored().Reset();
        handles[0] = Stored().Add(Background());
        handles[1] = Stored().Add(*laid);
        BackBufferDrawImage(0, 0, handles[0], false);
        BackBufferDrawImage(100, 0, handles[1], true);
    }
    EXPECT_EQ(handles[1], 2);
    Screen model(std::size_t(ScreenWidth) * ScreenHeight, 0xFF000000u);
    ModelDraw(model, Background(), 0, 0, false);
    ModelDraw(model, otherMoon, 100, 0, true);
    EXPECT_TRUE(BufferNow() == model);
}

// From a clear on, the frame's draws of lasting images are only listed, and
// the same list again draws nothing. Every frame lands as the rules say,
// and what it tells the window changed covers what did, and is nothing
// exactly when the frame is the one taken before.
TEST_P(BackBuffer, TheSameFrameAgainIsToldAndEveryOtherLandsAsTheRulesSay)
{
    const DecodedImage moon = MixedAlphaImage(60, 40);
    const DecodedImage label = BlackPatchedImage(9, 7);
    const DecodedImage dot = MakeImage(1, 1, false, [](int, int) { return 0xFF336699u; });
    const ImageHandle background = Stored().Add(Background());
    const ImageHandle storedMoon = Stored().Add(moon);
    const ImageHandle storedLabel = Stored().Add(label);
    // The same pixels as the label, but another image.
    const ImageHandle labelAgain = Stored().Add(label);
    const ImageHandle storedDot = Stored().Add(dot);
    const DrawableImage passingMoon = Ready(moon);
    // One of the store's images, or (handle 0) a passing one.
    struct Draw {
        ImageHandle image;
        const DecodedImage* decoded;
        int x;
        int y;
        bool transparent;
        const DrawableImage* passing = nullptr;
    };
    const std::vector<Draw> title = {{background, &Background(), 0, 0, false},
                                     {storedMoon, &moon, 100, 0, true},
                                     {storedLabel, &label, 5, 5, true}};
    const auto with = [&](std::vector<Draw> draws, Draw last) {
        draws.push_back(last);
        return draws;
    };
    std::vector<Draw> manyDots = title;
    for (int i = 0; i < 70; ++i) {
        manyDots.push_back({storedDot, &dot, 200 + i, 300, false});
    }
    const struct Frame {
        const char* what;
        std::vector<Draw> draws;
        bool same;
    } frames[] = {
        {"first", title, false},
        {"again", title, true},
        {"and again", title, true},
        {"the moon moved", with({title[0], {storedMoon, &moon, 101, 0, true}}, title[2]), false},
        {"moved, again", with({title[0], {storedMoon, &moon, 101, 0, true}}, title[2]), true},
        {"drawn opaque", with({title[0], {storedMoon, &moon, 101, 0, false}}, title[2]), false},
        {"another image alike", with({title[0], title[1]}, {labelAgain, &label, 5, 5, true}), false},
        {"the label again", title, true},
        {"one draw more", with(title, {storedDot, &dot, 3, 4, false}), false},
        {"back to the title", title, false},
        {"a passing image", with(title, {0, &moon, 300, 200, true, &passingMoon}), false},
        {"the same, again", with(title, {0, &moon, 300, 200, true, &passingMoon}), true},
        {"more draws than are listed", manyDots, false},
        {"again", manyDots, true},
        {"one dot fewer", {manyDots.begin(), manyDots.end() - 1}, false},
        {"a dot far off, the line's cell again", with(manyDots, {storedDot, &dot, 600, 400, false}), false},
        {"and gone", manyDots, false},
        {"nothing", {}, false},
        {"nothing, again", {}, true},
        {"the title", title, false},
        {"the title again", title, true},
    };
    BackBufferFill(0x123456);
    Screen lastTaken(std::size_t(ScreenWidth) * ScreenHeight, 0);
    TakeAndCheck(lastTaken);
    for (const Frame& f : frames) {
        SCOPED_TRACE(f.what);
        Screen model(std::size_t(ScreenWidth) * ScreenHeight, 0xFF000000u);
        BackBufferClear();
        for (const Draw& d : f.draws) {
            if (d.passing != nullptr) {
                BackBufferDraw(*d.passing, d.x, d.y, d.transparent);
            } else {
                BackBufferDrawImage(d.x, d.y, d.image, d.transparent);
            }
            ModelDraw(model, *d.decoded, d.x, d.y, d.transparent);
        }
        EXPECT_EQ(TakeAndCheck(lastTaken), f.same);
        ASSERT_TRUE(BufferNow() == model);
    }
    // A draw with no clear before it lands on the frame; the next frame,
    // though it lists what the one before did, is not the same.
    BackBufferDrawImage(7, 8, storedDot, false);
    EXPECT_FALSE(TakeAndCheck(lastTaken));
    EXPECT_EQ(At(7, 8), 0xFF336699u);
    Screen model(std::size_t(ScreenWidth) * ScreenHeight, 0xFF000000u);
    BackBufferClear();
    for (const Draw& d : title) {
        BackBufferDrawImage(d.x, d.y, d.image, d.transparent);
        ModelDraw(model, *d.decoded, d.x, d.y, d.transparent);
    }
    EXPECT_FALSE(TakeAndCheck(lastTaken));
    EXPECT_TRUE(BufferNow() == model);
}

TEST_P(BackBuffer, ClippedDrawsMatchTheRulesPixelForPixel)
{
    struct Subject {
        const char* what;
        DecodedImage decoded;
    };
    const Subject subjects[] = {
        {"mixed alpha 37x23", MixedAlphaImage(37, 23)},
        {"black patches 37x23", BlackPatchedImage(37, 23)},
        // A row's last run ends where the next row's first begins: each
        // row keeps its own.
        {"2x2 alpha 255, 0 / 0, 255",
         MakeImage(2, 2, true, [](int x, int y) { return (x == y ? 0xFF000000u : 0u) | 0x4080C0u; })},
        {"larger than the screen", MixedAlphaImage(700, 500)},
        {"1x1 colour", MakeImage(1, 1, false, [](int, int) { return 0xFF336699u; })},
        {"1x1 black", MakeImage(1, 1, false, [](int, int) { return 0xFF000000u; })},
        {"1x1 alpha 128", MakeImage(1, 1, true, [](int, int) { return 0x80336699u; })},
        {"1x1 alpha 0", MakeImage(1, 1, true, [](int, int) { return 0x00336699u; })},
        {"1x1 alpha 255", MakeImage(1, 1, true, [](int, int) { return 0xFF336699u; })},
    };
    const struct {
        int x;
        int y;
    } positions[] = {
        {0, 0}, {101, 57}, {-5, -3}, {-30, 200}, {630, 100}, {300, -20}, {300, 470},
        {-10, -10}, {625, 465}, {639, 479}, {0, 479}, {639, 0}, {-700, -500},
        // Wholly outside, just and far.
        {640, 0}, {0, 480}, {-37, 0}, {0, -23}, {-1, -1}, {640, 480}, {INT_MIN, INT_MIN}, {INT_MAX, 5},
    };
    for (const Subject& subject : subjects) {
        const DrawableImage image = Ready(subject.decoded);
        for (const auto& at : positions) {
            for (bool transparent : {false, true}) {
                for (bool stored : {false, true}) {
                    SCOPED_TRACE(testing::Message()
                                 << subject.what << " at (" << at.x << ", " << at.y << ") transparent "
                                 << transparent << (stored ? " over a pending background" : ""));
                    Screen model = DrawBackground(stored);
                    BackBufferDraw(image, at.x, at.y, transparent);
                    ModelDraw(model, subject.decoded, at.x, at.y, transparent);
                    ASSERT_TRUE(BufferNow() == model);
                }
            }
        }
    }
}

TEST_P(BackBuffer, LaterDrawsCoverEarlierOnes)
{
    const DecodedImage red = MakeImage(10, 10, false, [](int, int) { return 0xFFFF0000u; });
    const DecodedImage halfGreen = MakeImage(10, 10, true, [](int, int) { return 0x8000FF00u; });
    const DecodedImage mixed = MixedAlphaImage(12, 12);
    Screen model = DrawBackground();
    const struct {
        const DecodedImage* image;
        int x;
        int y;
        bool transparent;
    } draws[] = {
        {&red, 0, 0, false}, {&halfGreen, 5, 5, true}, {&red, 8, 8, true},
        {&mixed, 3, 3, true}, {&halfGreen, 6, 0, false},
    };
    for (const auto& draw : draws) {
        BackBufferDraw(Ready(*draw.image), draw.x, draw.y, draw.transparent);
        ModelDraw(model, *draw.image, draw.x, draw.y, draw.transparent);
    }
    EXPECT_TRUE(BufferNow() == model);
    EXPECT_EQ(At(1, 1), 0xFFFF0000u);
    EXPECT_EQ(At(7, 1), 0xFF00FF00u);
}

TEST_P(BackBuffer, TilesAreCutFromTheirRectangle)
{
    const DecodedImage strip = MakeImage(10, 4, true, [](int x, int y) {
        return 0xFF000000u | std::uint32_t(x) << 8 | std::uint32_t(y);
    });
    DrawableImage tile;
    ASSERT_TRUE(PrepareImage(strip, 6, 1, 4, 2, tile));
    EXPECT_EQ(tile.width, 4);
    EXPECT_EQ(tile.height, 2);
    BackBufferClear();
    BackBufferDraw(tile, 0, 0, true);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            const std::uint32_t expected =
                x < 4 && y < 2 ? 0xFF000000u | std::uint32_t(x + 6) << 8 | std::uint32_t(y + 1) : 0xFF000000u;
            EXPECT_EQ(At(x, y), expected) << x << "," << y;
        }
    }
}

}  // namespace
