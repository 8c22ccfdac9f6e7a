// The single-instance check on Windows: a named mutex in the user's session.
// Every SDL program shares SDL's window class, so the class cannot tell a
// second copy of this game from some other game; a mutex of our own name
// can. The system drops it when the process ends, however it ends. A second
// copy brings the running copy's window to the front before it ends, so
// that starting the game again shows the game.
#include "instance_lock.h"

#include <windows.h>

#include "windows/system_message.h"

namespace {

constexpr wchar_t MutexName[] = L"Local\\Moonline.OneCopyAtATime";
constexpr char MutexNameText[] = "Local\\Moonline.OneCopyAtATime";

// The one mutex this process holds; the handle handed out stands for it.
HANDLE heldMutex = nullptr;
constexpr int HeldToken = 1;

// The game's window, as SDL makes it: SDL's window class, the game's title
// (the mutex, not these, tells that a copy runs; these only find its window).
constexpr wchar_t GameWindowClass[] = L"SDL_app";
constexpr wchar_t GameWindowTitle[] = L"DxLib";
// Room for either name, and a longer one cut short, which then differs.
constexpr int NameRoom = 64;

// The running copy's window: the game's, of another process.
BOOL CALLBACK FindTheRunningCopysWindow(HWND window, LPARAM found)
{
    wchar_t name[NameRoom] = {};
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId() || GetClassNameW(window, name, NameRoom) == 0 ||
        lstrcmpW(name, GameWindowClass) != 0 || GetWindowTextW(window, name, NameRoom) == 0 ||
        lstrcmpW(name, GameWindowTitle) != 0) {
        return TRUE;
    }
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

// Restores the running copy's window if it is minimised and makes it the
// active one; false when it has no window yet.
bool BringTheRunningCopyForward()
{
    HWND window = nullptr;
    EnumWindows(FindTheRunningCopysWindow, reinterpret_cast<LPARAM>(&window));
    if (window == nullptr) {
        return false;
    }
    if (IsIconic(window) != 0) {
        ShowWindow(window, SW_RESTORE);
    }
    SetForegroundWindow(window);
    return true;
}

}  // namespace

InstanceLock AcquireInstanceLock()
{
    InstanceLock lock;
    HANDLE mutex = CreateMutexW(nullptr, FALSE, MutexName);
    const DWORD error = GetLastError();
    if (mutex != nullptr && error == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        lock.anotherCopyRuns = true;
        lock.why = BringTheRunningCopyForward()
                       ? "another copy of the game is already running: its window is brought forward"
                       : "another copy of the game is already running";
        return lock;
    }
    if (mutex == nullptr) {
        // Only another running copy may keep the game shut.
        lock.passedOver.push_back(std::string("mutex ") + MutexNameText + ": " + SystemMessage(error));
        return lock;
    }
    heldMutex = mutex;
    lock.handle = HeldToken;
    return lock;
}

const char* const NoInstanceLock = "no mutex";

const bool LockHeldThroughStartUp = false;

// The running copy's window was brought forward already, as the lock found
// the mutex held (BringTheRunningCopyForward).
void BringRunningCopyForward(const InstanceLock& /*lock*/) {}

void ReleaseInstanceLock(int handle)
{
    if (handle == HeldToken && heldMutex != nullptr) {
        CloseHandle(heldMutex);
        heldMutex = nullptr;
    }
}
