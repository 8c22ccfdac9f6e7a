// Game controllers read as the arrow keys and Return, through SDL's virtual
// joystick and the real platform layer: plugged in while the game runs, its
// d-pad, left stick (past the dead zone), A and Start, and pulled out again;
// and SDL's controller support, with the sound, started once the first
// frame is shown.
// Runs on SDL's dummy video driver unless SDL_VIDEODRIVER names another
// (the end-to-end suite runs it in a real X server).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <SDL.h>
#include <unistd.h>

#include "game_music.h"
#include "keys.h"
#include "own_display.h"
#include "system_operations.h"
#include "temp_folder.h"

namespace fs = std::filesystem;

namespace {

constexpr int Up = 200;
constexpr int Right = 205;
constexpr int Down = 208;
constexpr int Left = 203;
constexpr int Return = 28;
// The order here is shared with the names in Held(), index for index, and it is also the order in
// which held keys are listed. Adding or moving a key means changing both arrays and the expected
// strings.
constexpr int GameKeys[] = {Up, Right, Down, Left, Return};

class Controller : public ::testing::Test {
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
        if (PlugsInAtTheStart()) {
            ShowTheFirstFrame();
            Plug();
        }
    }

    virtual bool PlugsInAtTheStart() const { return true; }

    // The controllers are looked for once a frame is on the screen.
    static void ShowTheFirstFrame()
    {
        ASSERT_EQ(PumpMessages(), 0);
        TargetBackBuffer();
        ClearBackBuffer();
        PresentFrame();
        ASSERT_EQ(PumpMessages(), 0);
    }

    void TearDown() override
    {
        // The joystick is detached and closed while SDL is still up. The working directory goes
        // back last, before the fixture's own destruction removes the folder.
        Unplug();
        EndPlatform();
        fs::current_path(old);
    }

    // A controller with every button and axis SDL knows, laid out in SDL's
    // own order.
    void Plug()
    {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "test pad";
        // This returns a device index, which is good for opening the joystick now but may shift as
        // devices come and go.
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(index, 0) << SDL_GetError();
        pad = SDL_JoystickOpen(index);
        ASSERT_NE(pad, nullptr) << SDL_GetError();
        // Lets the platform handle the arrival before a test presses anything.
        ASSERT_EQ(PumpMessages(), 0);
    }

    void Unplug()
    {
        // TearDown calls this even when Plug failed or the test has already unplugged its
        // controller.
        if (pad == nullptr) {
            return;
        }
        // Detaching needs a device index, so the current one is found again through the instance
        // ID, which stays with this joystick. With two plugged in, only the one in `pad` goes.
        const SDL_JoystickID id = SDL_JoystickInstanceID(pad);
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) == id) {
                SDL_JoystickDetachVirtual(i);
            }
        }
        SDL_JoystickClose(pad);
        pad = nullptr;
        // The platform learns of the removal here, so callers can read Held() straight after.
        PumpMessages();
    }

    void Release()
    {
        for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) {
            SDL_JoystickSetVirtualButton(pad, b, SDL_RELEASED);
        }
        for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; ++a) {
            SDL_JoystickSetVirtualAxis(pad, a, 0);
        }
        PumpMessages();
    }

    // The game keys held now, as a string of their names.
    static std::string Held()
    {
        static const char* const names[] = {"Up", "Right", "Down", "Left", "Return"};
        std::string held;
        for (std::size_t i = 0; i < std::size(GameKeys); ++i) {
            if (KeyHeld(GameKeys[i]) != 0) {
                held += held.empty() ? "" : " ";
                held += names[i];
            }
        }
        return held;
    }

    TempFolder temp{"moonline-controller"};
    // Refers into `temp`, which must therefore stay declared before it.
    const fs::path& folder = temp.path();
    fs::path old;
    SDL_Joystick* pad = nullptr;
};

TEST_F(Controller, DpadLeftStickAAndStartReadAsTheGameKeys)
{
    struct Case {
        const char* what;
        int button;  // or -1
        int axis;    // or -1
        Sint16 value;
        const char* held;
    };
    // The dead zone is tried on both sides of its edge: a deflection of exactly StickDeadZone
    // holds nothing, and one step more holds the arrow.
    const Case cases[] = {
        {"nothing pressed", -1, -1, 0, ""},
        {"d-pad up", SDL_CONTROLLER_BUTTON_DPAD_UP, -1, 0, "Up"},
        {"d-pad right", SDL_CONTROLLER_BUTTON_DPAD_RIGHT, -1, 0, "Right"},
        {"d-pad down", SDL_CONTROLLER_BUTTON_DPAD_DOWN, -1, 0, "Down"},
        {"d-pad left", SDL_CONTROLLER_BUTTON_DPAD_LEFT, -1, 0, "Left"},
        {"A", SDL_CONTROLLER_BUTTON_A, -1, 0, "Return"},
        {"Start", SDL_CONTROLLER_BUTTON_START, -1, 0, "Return"},
        {"B", SDL_CONTROLLER_BUTTON_B, -1, 0, ""},
        {"Back", SDL_CONTROLLER_BUTTON_BACK, -1, 0, ""},
        {"stick up all the way", -1, SDL_CONTROLLER_AXIS_LEFTY, -32768, "Up"},
        {"stick down all the way", -1, SDL_CONTROLLER_AXIS_LEFTY, 32767, "Down"},
        {"stick left past the dead zone", -1, SDL_CONTROLLER_AXIS_LEFTX, -(StickDeadZone + 1), "Left"},
        {"stick right past the dead zone", -1, SDL_CONTROLLER_AXIS_LEFTX, StickDeadZone + 1, "Right"},
        {"stick right inside the dead zone", -1, SDL_CONTROLLER_AXIS_LEFTX, StickDeadZone, ""},
        {"stick up inside the dead zone", -1, SDL_CONTROLLER_AXIS_LEFTY, -StickDeadZone, ""},
        {"right stick", -1, SDL_CONTROLLER_AXIS_RIGHTX, 32767, ""},
        {"left trigger", -1, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767, ""},
    };
    for (const Case& c : cases) {
        // Clears what the case before left set, since a virtual button or axis keeps its value
        // until changed.
        Release();
        if (c.button >= 0) {
            SDL_JoystickSetVirtualButton(pad, c.button, SDL_PRESSED);
        }
        if (c.axis >= 0) {
            SDL_JoystickSetVirtualAxis(pad, c.axis, c.value);
        }
        ASSERT_EQ(PumpMessages(), 0);
        EXPECT_EQ(Held(), c.held) << c.what;
        // Held over several frames, it reads held in each.
        ASSERT_EQ(PumpMessages(), 0);
        EXPECT_EQ(Held(), c.held) << c.what << ", a frame later";
    }
    // Several at once, as on a keyboard.
    Release();
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDL_PRESSED);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, 32767);
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, SDL_PRESSED);
    ASSERT_EQ(PumpMessages(), 0);
    // The names come in GameKeys order, not in the order pressed.
    EXPECT_EQ(Held(), "Down Left Return");
}

TEST_F(Controller, PulledOutItHoldsNothingAndPluggedInAgainItWorks)
{
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_PRESSED);
    ASSERT_EQ(PumpMessages(), 0);
    ASSERT_EQ(Held(), "Up");
    Unplug();
    EXPECT_EQ(Held(), "") << "a controller pulled out with Up held";
    Plug();
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_START, SDL_PRESSED);
    ASSERT_EQ(PumpMessages(), 0);
    EXPECT_EQ(Held(), "Return");
    // Two at once: each one counts.
    SDL_Joystick* first = pad;
    // Plug() overwrites `pad`, so the first controller is kept in `first` and stays plugged in
    // with Start still pressed. That is where Return comes from below, while Left comes from the
    // second one's stick.
    pad = nullptr;
    Plug();
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, -32768);
    ASSERT_EQ(PumpMessages(), 0);
    EXPECT_EQ(Held(), "Left Return");
    Unplug();
    // Hands the first controller back, so that TearDown detaches and closes it too.
    pad = first;
}

// What the first frame does not need waits for it: SDL's controller
// support and the sound are started only once it is shown, and then a
// controller plugged in before reads as ever.
class FirstFrame : public Controller {
protected:
    bool PlugsInAtTheStart() const override { return false; }
};

TEST_F(FirstFrame, TheControllersAndTheSoundStartOnceItIsShown)
{
    const auto logText = [] {
        std::ifstream in("Log.txt");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    ASSERT_EQ(PumpMessages(), 0);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_GAMECONTROLLER), 0u) << "before the first frame";
    EXPECT_EQ(logText().find("audio:"), std::string::npos) << "before the first frame\n" << logText();

    ShowTheFirstFrame();
    EXPECT_NE(SDL_WasInit(SDL_INIT_GAMECONTROLLER), 0u) << "once the first frame is shown";
    MusicAvailable();  // waits for the sound's opener
    EXPECT_NE(logText().find("audio: driver dummy"), std::string::npos) << logText();

    Plug();
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, SDL_PRESSED);
    ASSERT_EQ(PumpMessages(), 0);
    EXPECT_EQ(Held(), "Return");
}

}  // namespace
