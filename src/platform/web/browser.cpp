// The page around the game, in the browser build: yielding to the browser,
// the canvas's focus and the console (browser.h).
#include "web/browser.h"

#include <cstdint>
#include <cstdlib>

#include <emscripten.h>

namespace {

// clang-format off
EM_JS(int, moonline_canvas_active, (), {
    const canvas = Module['canvas'];
    return !document.hidden && document.hasFocus() && document.activeElement === canvas ? 1 : 0;
});

// Resumes the game at about the start of the next millisecond of the page's
// clock: a 1 ms timer early in a millisecond, a 0 ms one late in it. The
// timer is set from a message event, not from the timer that resumed the
// game the last time: the browser stretches timers set from timers, five
// deep, to 4 ms, and the game's wait for the next frame would then overshoot
// its slot.
EM_ASYNC_JS(void, moonline_rest_into_next_millisecond, (), {
    let channel = Module['moonlineRestChannel'];
    if (!channel) {
        channel = Module['moonlineRestChannel'] = new MessageChannel();
    }
    const delay = performance.now() % 1 < 0.3 ? 1 : 0;
    await new Promise(resume => {
        channel.port1.onmessage = () => setTimeout(resume, delay);
        channel.port2.postMessage(0);
    });
});

// The same, for about `ms` milliseconds, the timer set from a message event
// too.
EM_ASYNC_JS(void, moonline_rest_for, (int ms), {
    let channel = Module['moonlineRestChannel'];
    if (!channel) {
        channel = Module['moonlineRestChannel'] = new MessageChannel();
    }
    await new Promise(resume => {
        channel.port1.onmessage = () => setTimeout(resume, ms);
        channel.port2.postMessage(0);
    });
});

EM_JS(char*, moonline_page_text, (const char* name), {
    const text = Module[UTF8ToString(name)];
    return text === undefined || text === null ? 0 : stringToNewUTF8(String(text));
});

// Each line goes to the console, and to the page's own reader of the log
// when it has one (Module.moonlineLogLine), which tells the player what
// matters.
EM_JS(void, moonline_console_line, (const char* line, size_t length), {
    const text = UTF8ToString(line, length);
    console.log(text);
    const reader = Module['moonlineLogLine'];
    if (reader) {
        reader(text);
    }
});
// clang-format on

}  // namespace

// The wait unwinds the game's stack into the browser's event loop and
// rewinds it when the browser calls back (the build's ASYNCIFY), so
// WinMain's loop runs as it stands.
void YieldToBrowser()
{
    moonline_rest_into_next_millisecond();
}

void YieldToBrowserFor(int ms)
{
    moonline_rest_for(ms);
}

std::uint32_t PageClockMs()
{
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(emscripten_get_now()));
}

bool CanvasActive()
{
    return moonline_canvas_active() != 0;
}

std::string PageText(const char* name, const char* otherwise)
{
    char* text = moonline_page_text(name);
    if (text == nullptr) {
        return otherwise;
    }
    std::string result(text);
    free(text);
    return result;
}

void WriteToConsole(const char* line, std::size_t length)
{
    moonline_console_line(line, length);
}
