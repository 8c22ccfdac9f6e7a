// The keys the game asks about: the keyboard's held state, and game
// controllers, whose d-pad and left stick read as the arrow keys and whose
// A and Start read as Return.
#include "keys.h"

#include <array>

#include <SDL.h>

#include "key_table.h"
#include "log.h"

namespace {

// A key as a controller presses it: a button, or the left stick leaning
// past the dead zone along an axis, in a direction (-1 or +1).
struct ControllerKey {
    SDL_Scancode key;
    SDL_GameControllerButton button;
    SDL_GameControllerAxis axis;
    int lean;
};

constexpr ControllerKey ControllerKeys[] = {
    {SDL_SCANCODE_UP, SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_AXIS_LEFTY, -1},
    {SDL_SCANCODE_DOWN, SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDL_CONTROLLER_AXIS_LEFTY, +1},
    {SDL_SCANCODE_LEFT, SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDL_CONTROLLER_AXIS_LEFTX, -1},
    {SDL_SCANCODE_RIGHT, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, SDL_CONTROLLER_AXIS_LEFTX, +1},
    {SDL_SCANCODE_RETURN, SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_AXIS_INVALID, 0},
    {SDL_SCANCODE_RETURN, SDL_CONTROLLER_BUTTON_START, SDL_CONTROLLER_AXIS_INVALID, 0},
};

// More controllers than this at once are left unread.
constexpr std::size_t MaxControllers = 8;

struct KeysState {
    const Uint8* keyboard = nullptr;
    bool controllersStarted = false;
    std::array<SDL_GameController*, MaxControllers> controllers{};
};

KeysState keys;

void OpenController(int deviceIndex)
{
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    for (SDL_GameController* open : keys.controllers) {
        if (open != nullptr && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(open)) == id) {
            return;
        }
    }
    for (SDL_GameController*& slot : keys.controllers) {
        if (slot == nullptr) {
            slot = SDL_GameControllerOpen(deviceIndex);
            if (slot == nullptr) {
                LogLine("controller: cannot open one (%s)", SDL_GetError());
            } else {
                const char* name = SDL_GameControllerName(slot);
                LogLine("controller: %s plugged in", name != nullptr ? name : "(unnamed)");
            }
            return;
        }
    }
    LogLine("controller: more than %zu at once; the new one is not read", MaxControllers);
}

void CloseController(SDL_JoystickID id)
{
    for (SDL_GameController*& slot : keys.controllers) {
        if (slot != nullptr && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(slot)) == id) {
            const char* name = SDL_GameControllerName(slot);
            LogLine("controller: %s pulled out", name != nullptr ? name : "(unnamed)");
            SDL_GameControllerClose(slot);
            slot = nullptr;
        }
    }
}

bool ControllerPresses(SDL_GameController* controller, const ControllerKey& how)
{
    if (SDL_GameControllerGetButton(controller, how.button) != 0) {
        return true;
    }
    if (how.axis == SDL_CONTROLLER_AXIS_INVALID) {
        return false;
    }
    return how.lean * SDL_GameControllerGetAxis(controller, how.axis) > StickDeadZone;
}

bool AnyControllerHolds(SDL_Scancode key)
{
    for (SDL_GameController* controller : keys.controllers) {
        if (controller == nullptr) {
            continue;
        }
        for (const ControllerKey& how : ControllerKeys) {
            if (how.key == key && ControllerPresses(controller, how)) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

void StartKeys()
{
    keys = KeysState{};
    keys.keyboard = SDL_GetKeyboardState(nullptr);
}

void StartControllers()
{
    // The game holds by itself while its window is inactive; the
    // controllers' state is kept up to date all the same, so that it is true
    // again the moment the game goes on.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // Controllers already plugged in arrive as events too, with the first
    // pump of messages.
    keys.controllersStarted = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    if (!keys.controllersStarted) {
        LogLine("controller: none can be read (%s)", SDL_GetError());
    }
}

void EndKeys()
{
    for (SDL_GameController*& slot : keys.controllers) {
        if (slot != nullptr) {
            SDL_GameControllerClose(slot);
            slot = nullptr;
        }
    }
    if (keys.controllersStarted) {
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        keys.controllersStarted = false;
    }
    keys.keyboard = nullptr;
}

void HandleControllerEvent(const SDL_Event& event)
{
    if (event.type == SDL_CONTROLLERDEVICEADDED) {
        OpenController(event.cdevice.which);
    } else if (event.type == SDL_CONTROLLERDEVICEREMOVED) {
        CloseController(event.cdevice.which);
    }
}

void HoldNoKeys()
{
    keys.keyboard = nullptr;
}

bool KeyIsDown(int scanCode)
{
    const SDL_Scancode key = SdlScancodeForKey(scanCode);
    if (keys.keyboard == nullptr || key == SDL_SCANCODE_UNKNOWN) {
        return false;
    }
    return keys.keyboard[key] != 0 || AnyControllerHolds(key);
}
