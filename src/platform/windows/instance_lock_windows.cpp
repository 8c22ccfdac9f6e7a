// The single-instance check on Windows: a named mutex in the user's session.
// Every SDL program shares SDL's window class, so the class cannot tell a
// second copy of this game from some other game; a mutex of our own name
// can. The system drops it when the process ends, however it ends.
#include "instance_lock.h"

#include <windows.h>

#include "windows/system_message.h"

namespace {

constexpr wchar_t MutexName[] = L"Local\\Moonline.OneCopyAtATime";
constexpr char MutexNameText[] = "Local\\Moonline.OneCopyAtATime";

// The one mutex this process holds; the handle handed out stands for it.
HANDLE heldMutex = nullptr;
constexpr int HeldToken = 1;

}  // namespace

InstanceLock AcquireInstanceLock()
{
    InstanceLock lock;
    HANDLE mutex = CreateMutexW(nullptr, FALSE, MutexName);
    const DWORD error = GetLastError();
    if (mutex != nullptr && error == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        lock.anotherCopyRuns = true;
        lock.why = std::string("another copy of the game is already running (mutex ") + MutexNameText + ")";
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

// A second copy here says why and ends; the running copy's window is left where it is.
void BringRunningCopyForward(const InstanceLock& /*lock*/) {}

void ReleaseInstanceLock(int handle)
{
    if (handle == HeldToken && heldMutex != nullptr) {
        CloseHandle(heldMutex);
        heldMutex = nullptr;
    }
}
