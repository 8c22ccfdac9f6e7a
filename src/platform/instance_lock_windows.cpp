// The single-instance check on Windows: a named mutex in the user's session.
// Every SDL program shares SDL's window class, so the class cannot tell a
// second copy of this game from some other game; a mutex of our own name
// can. The system drops it when the process ends, however it ends.
#include "instance_lock.h"

#include <windows.h>

namespace {

constexpr wchar_t MutexName[] = L"Local\\Moonline.OneCopyAtATime";

HANDLE heldMutex = nullptr;

std::string SystemMessage(DWORD error)
{
    char text[256] = {};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                                        0, text, sizeof text, nullptr);
    std::string message(text, length);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.')) {
        message.pop_back();
    }
    return message.empty() ? "error " + std::to_string(error) : message;
}

}  // namespace

int AcquireInstanceLock(std::string* why)
{
    HANDLE mutex = CreateMutexW(nullptr, FALSE, MutexName);
    const DWORD error = GetLastError();
    if (mutex != nullptr && error == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        if (why != nullptr) {
            *why = "another copy of the game is already running (mutex Local\\Moonline.OneCopyAtATime)";
        }
        return -1;
    }
    if (mutex == nullptr) {
        // Only a running copy may keep the game shut; any other failure
        // lets it play without the check.
        if (why != nullptr) {
            *why = "no single-instance mutex (" + SystemMessage(error) + "); playing without the check";
        }
        return 0;
    }
    heldMutex = mutex;
    if (why != nullptr) {
        why->clear();
    }
    return 1;
}

void ReleaseInstanceLock(int token)
{
    if (token > 0 && heldMutex != nullptr) {
        CloseHandle(heldMutex);
        heldMutex = nullptr;
    }
}
