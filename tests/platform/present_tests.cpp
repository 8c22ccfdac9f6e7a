// A frame the same as the last is not presented again, unless the window
// system asks for it: the window exposed, restored from a minimise, or the
// renderer's contents lost. Through the real platform layer on SDL's dummy
// video driver, which sends frames through the window's own pixels as X11
// does with a renderer that draws on the processor; the presents (through
// the renderer or the window's pixels) are those the window hands SDL.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <SDL.h>

#include "drawing.h"
#include "own_display.h"
#include "system_operations.h"
#include "temp_folder.h"
#include "window.h"

namespace fs = std::filesystem;

namespace {

class StandingFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        old = fs::current_path();
        fs::current_path(folder);
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        NameADisplayOfItsOwn();
        UseWindowedMode(1);
        ASSERT_EQ(StartPlatform(), 0);
        TargetBackBuffer();
    }

    void TearDown() override
    {
        EndPlatform();
        fs::current_path(old);
    }

    // The game's frame, all black, as the title's is always the same; how
    // many presents it made.
    int Frame()
    {
        const int before = PresentsSent();
        EXPECT_EQ(PumpMessages(), 0);
        ClearBackBuffer();
        PresentFrame();
        return PresentsSent() - before;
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

TEST_F(StandingFrame, IsPresentedOnceAndAgainOnlyWhenTheWindowSystemAsks)
{
    ASSERT_NE(GameWindow(), nullptr);
    EXPECT_EQ(Frame(), 1) << "the first frame";
    EXPECT_EQ(Frame(), 0) << "the same frame again";
    EXPECT_EQ(Frame(), 0);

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
        EXPECT_EQ(Frame(), 0) << "standing again after " << c.what;
    }
    // Minimised and restored before the next look at the events: the game
    // does not hold, and the restored window is drawn again.
    Push(SDL_WINDOWEVENT, SDL_WINDOWEVENT_MINIMIZED);
    Push(SDL_WINDOWEVENT, SDL_WINDOWEVENT_RESTORED);
    EXPECT_EQ(Frame(), 1) << "restored";
    EXPECT_EQ(Frame(), 0) << "standing again after restored";
}

// A frame that differs from the last is presented at once, every time.
TEST_F(StandingFrame, AChangingFrameIsPresentedEveryTime)
{
    const int before = PresentsSent();
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(PumpMessages(), 0);
        ClearBackBuffer();
        if (i % 2 == 1) {
            BackBufferFill(0xFF8000);
        }
        PresentFrame();
    }
    EXPECT_EQ(PresentsSent() - before, 6);
}

}  // namespace
