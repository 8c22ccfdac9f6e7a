// The page around the game, in the browser build: yielding to the browser,
// the canvas's focus and the console (browser.h).
#include "browser.h"

#include <emscripten.h>

namespace {

// clang-format off
EM_JS(int, moonline_canvas_active, (), {
    const canvas = Module['canvas'];
    return !document.hidden && document.hasFocus() && document.activeElement === canvas ? 1 : 0;
});

EM_JS(void, moonline_console_line, (const char* line, size_t length), {
    console.log(UTF8ToString(line, length));
});
// clang-format on

}  // namespace

// emscripten_sleep unwinds the game's stack into the browser's event loop
// and rewinds it when the browser calls back (the build's ASYNCIFY), so
// WinMain's loop runs as it stands.
void YieldToBrowser()
{
    emscripten_sleep(0);
}

bool CanvasActive()
{
    return moonline_canvas_active() != 0;
}

void WriteToConsole(const char* line, std::size_t length)
{
    moonline_console_line(line, length);
}
