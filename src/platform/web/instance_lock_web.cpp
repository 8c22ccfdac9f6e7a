// The single-instance check in the browser: a Web Lock of the page's origin,
// held for as long as the page plays. A second tab of the same page finds it
// taken and does not start; the browser drops the lock when the tab closes,
// however it closes.
#include "instance_lock.h"

#include <string>

#include <emscripten.h>

#include "web/browser.h"

namespace {

constexpr int HeldToken = 1;

enum TabLock { NoWebLocks = -1, TakenByAnotherTab = 0, Held = 1 };

// Asks for the lock without waiting for it: Held, TakenByAnotherTab, or
// NoWebLocks when the browser has none (or refuses them to this page). The
// lock's promise stays pending until ReleaseTabLock. A refusal leaves the
// reason in Module.moonlineTabLockError; a lock held elsewhere sets
// Module.moonlineAnotherTab, for the page to tell the player.
// clang-format off
EM_ASYNC_JS(int, moonline_take_tab_lock, (), {
    if (!navigator.locks) {
        Module['moonlineTabLockError'] = 'this browser has no Web Locks';
        return -1;
    }
    // The game this page ran before (the page starts it again to watch a
    // replay) let go of the lock; the browser frees it a moment later.
    const before = Module['moonlineTabLockGone'];
    if (before) {
        await before;
    }
    return await new Promise(resolve => {
        Module['moonlineTabLockGone'] = navigator.locks.request('Moonline.OneCopyAtATime', {ifAvailable: true}, lock => {
            if (!lock) {
                Module['moonlineAnotherTab'] = true;
                resolve(0);
                return undefined;
            }
            resolve(1);
            return new Promise(release => { Module['moonlineReleaseTabLock'] = release; });
        }).catch(error => {
            Module['moonlineTabLockError'] = String(error);
            resolve(-1);
        });
    });
});

EM_JS(void, moonline_release_tab_lock, (), {
    const release = Module['moonlineReleaseTabLock'];
    delete Module['moonlineReleaseTabLock'];
    if (release) {
        release();
    }
});
// clang-format on

}  // namespace

InstanceLock AcquireInstanceLock()
{
    InstanceLock lock;
    switch (moonline_take_tab_lock()) {
    case Held:
        lock.handle = HeldToken;
        break;
    case TakenByAnotherTab:
        lock.anotherCopyRuns = true;
        lock.why = "the game already runs in another tab (Web Lock Moonline.OneCopyAtATime)";
        break;
    default:
        // Only another running copy may keep the game shut.
        lock.passedOver.push_back("Web Lock Moonline.OneCopyAtATime: " +
                                  PageText("moonlineTabLockError", "unknown"));
        break;
    }
    return lock;
}

const char* const NoInstanceLock = "no Web Lock";

const bool LockHeldThroughStartUp = true;

// A second tab says why; the first one stays where it is.
void BringRunningCopyForward(const InstanceLock& /*lock*/) {}

void ReleaseInstanceLock(int handle)
{
    if (handle == HeldToken) {
        moonline_release_tab_lock();
    }
}
