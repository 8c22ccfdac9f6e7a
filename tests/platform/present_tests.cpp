// A frame the same as the last is not presented again, unless the window
// system asks for it: the window exposed, restored from a minimise, or the
// renderer's contents lost. Through the real platform layer on SDL's dummy
// video driver, which sends frames through the window's own pixels as X11
// does, and through the renderer, as where the window's pixels cannot take
// the frame (a 16-bit screen): each case runs both ways. The presents, and
// every look at the window's pixels or upload to the screen texture, are
// counted on their way to SDL.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <SDL.h>

#include "drawing.h"
#include "own_display.h"
#include "system_operations.h"
#include "temp_folder.h"

namespace fs = std::filesystem;

extern "C" {
void __real_SDL_RenderPresent(SDL_Renderer* renderer);
int __real_SDL_UpdateWindowSurface(SDL_Window* window);
int __real_SDL_UpdateWindowSurfaceRects(SDL_Window* window, const SDL_Rect* rects, int count);
SDL_Surface* __real_SDL_GetWindowSurface(SDL_Window* window);
int __real_SDL_UpdateTexture(SDL_Texture* texture, const SDL_Rect* rect, const void* pixels, int pitch);

int presents = 0;
int renderPresents = 0;
// Looks at the window's pixels and uploads to the screen texture: a
// standing frame needs neither.
int touches = 0;
// The window's pixels refused to the game, which then presents through the
// renderer.
bool refuseWindowPixels = false;

void __wrap_SDL_RenderPresent(SDL_Renderer* renderer)
{
    ++presents;
    ++renderPresents;
    __real_SDL_RenderPresent(renderer);
}

int __wrap_SDL_UpdateWindowSurface(SDL_Window* window)
{
    ++presents;
    return __real_SDL_UpdateWindowSurface(window);
}

int __wrap_SDL_UpdateWindowSurfaceRects(SDL_Window* window, const SDL_Rect* rects, int count)
{
    ++presents;
    return __real_SDL_UpdateWindowSurfaceRects(window, rects, count);
}

SDL_Surface* __wrap_SDL_GetWindowSurface(SDL_Window* window)
{
    ++touches;
    return refuseWindowPixels ? nullptr : __real_SDL_GetWindowSurface(window);
}

int __wrap_SDL_UpdateTexture(SDL_Texture* texture, const SDL_Rect* rect, const void* pixels, int pitch)
{
    ++touches;
    return __real_SDL_UpdateTexture(texture, rect, pixels, pitch);
}
}

namespace {

// The parameter: through the renderer (else the window's pixels).
class StandingFrame : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        refuseWindowPixels = GetParam();
        old = fs::current_path();
        fs::current_path(folder);
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        NameADisplayOfItsOwn();
        setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
        UseWindowedMode(1);
        ASSERT_EQ(StartPlatform(), 0);
        TargetBackBuffer();
        renderPresents = 0;
    }

    void TearDown() override
    {
        EndPlatform();
        fs::current_path(old);
        refuseWindowPixels = false;
    }

    // The game's frame, all black, as the title's is always the same; how
    // many presents it made.
    int Frame()
    {
        const int before = presents;
        EXPECT_EQ(PumpMessages(), 0);
        ClearBackBuffer();
        PresentFrame();
        return presents - before;
    }

    // A standing frame: no present, and nothing of the window or the
    // texture touched either.
    void Stands(const char* what)
    {
        const int before = touches;
        EXPECT_EQ(Frame(), 0) << what;
        EXPECT_EQ(touches - before, 0) << what << ": the window's pixels or the texture touched";
    }

    // The frames went the way the parameter chose.
    void CheckTheWay()
    {
        if (GetParam()) {
            EXPECT_GT(renderPresents, 0) << "through the renderer";
        } else {
            EXPECT_EQ(renderPresents, 0) << "through the window's pixels";
        }
    }

    static SDL_Window* GameWindow()
    {
        for (Uint32 id = 1; id < 64; ++id) {
            if (SDL_Window* window = SDL_GetWindowFromID(id)) {
                return window;
            }
        }
        return nullptr;
    }

    static void Push(Uint32 type, Uint8 windowEvent = 0)
    {
        SDL_Event event{};
        event.type = type;
        if (type == SDL_WINDOWEVENT) {
            event.window.event = windowEvent;
            event.window.windowID = SDL_GetWindowID(GameWindow());
        }
        SDL_PushEvent(&event);
    }

    TempFolder temp{"moonline-present"};
    const fs::path& folder = temp.path();
    fs::path old;
};

TEST_P(StandingFrame, IsPresentedOnceAndAgainOnlyWhenTheWindowSystemAsks)
{
    ASSERT_NE(GameWindow(), nullptr);
    EXPECT_EQ(Frame(), 1) << "the first frame";
    Stands("the same frame again");
    Stands("the same frame once more");

    struct Case {
        const char* what;
        Uint32 type;
        Uint8 windowEvent;
    };
    const Case cases[] = {
        {"exposed", SDL_WINDOWEVENT, SDL_WINDOWEVENT_EXPOSED},
        {"resized", SDL_WINDOWEVENT, SDL_WINDOWEVENT_SIZE_CHANGED},
        {"on another display", SDL_WINDOWEVENT, SDL_WINDOWEVENT_DISPLAY_CHANGED},
        {"render targets lost", SDL_RENDER_TARGETS_RESET, 0},
        {"device lost", SDL_RENDER_DEVICE_RESET, 0},
    };
    for (const Case& c : cases) {
        Push(c.type, c.windowEvent);
        EXPECT_EQ(Frame(), 1) << c.what;
        Stands(c.what);
    }
    // Minimised and restored before the next look at the events: the game
    // does not hold, and the restored window is drawn again.
    Push(SDL_WINDOWEVENT, SDL_WINDOWEVENT_MINIMIZED);
    Push(SDL_WINDOWEVENT, SDL_WINDOWEVENT_RESTORED);
    EXPECT_EQ(Frame(), 1) << "restored";
    Stands("restored");
    CheckTheWay();
}

// A frame that differs from the last is presented at once, every time.
TEST_P(StandingFrame, AChangingFrameIsPresentedEveryTime)
{
    const int before = presents;
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(PumpMessages(), 0);
        ClearBackBuffer();
        if (i % 2 == 1) {
            BackBufferFill(0xFF8000);
        }
        PresentFrame();
    }
    EXPECT_EQ(presents - before, 6);
    CheckTheWay();
}

INSTANTIATE_TEST_SUITE_P(BothWays, StandingFrame, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& way) {
                             return way.param ? "ThroughTheRenderer" : "ThroughTheWindowPixels";
                         });

}  // namespace
