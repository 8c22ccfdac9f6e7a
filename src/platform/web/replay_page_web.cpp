// The page's replays (replay_page.h). The page reaches the game's side
// through two calls of its own: it asks whether a file it was given is a
// replay the game can play before it ends the running session for it, and
// it asks for the session so far when the player saves it.
#include "web/replay_page.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <emscripten.h>

#include "replay_file.h"
#include "replay_layer.h"
#include "system_platform.h"
#include "web/browser.h"

namespace {

// clang-format off
// The page takes the replay's bytes at once, with its games and frames
// (Module.moonlineReplayMade), to tell the player what it saved.
EM_JS(void, moonline_hand_replay_to_page,
      (const std::uint8_t* bytes, std::size_t size, std::uint32_t games, std::uint32_t frames), {
    const take = Module['moonlineReplayMade'];
    if (take) {
        take(HEAPU8.slice(bytes, bytes + size), games >>> 0, frames >>> 0);
    }
});

EM_JS(void, moonline_leave_refusal, (const char* why), {
    Module['moonlineReplayRefusal'] = UTF8ToString(why);
});

EM_JS(void, moonline_tell_page_replay_refused, (const char* why), {
    const tell = Module['moonlineReplayRefused'];
    if (tell) {
        tell(UTF8ToString(why));
    }
});
// clang-format on

}  // namespace

void StartPageReplays()
{
    ReplayOptions options;
    options.keepSession = true;
    options.replay = PageText("moonlineReplayPath", "");
    std::string why;
    if (StartReplayRoutes(options, SystemPlatform(), &why)) {
        return;
    }
    moonline_tell_page_replay_refused(why.c_str());
    options.replay.clear();
    StartReplayRoutes(options, SystemPlatform(), &why);
}

// Whether the file the page wrote at Module.moonlineChosenReplay is a
// replay the game can play: 1, or 0 with the reason left in
// Module.moonlineReplayRefusal. (The page calls in while the game's loop
// waits: such a call takes and gives no strings of its own.)
extern "C" EMSCRIPTEN_KEEPALIVE int moonline_replay_playable()
{
    Replay replay;
    std::string why;
    if (ReadReplayFile(PageText("moonlineChosenReplay", ""), &replay, &why)) {
        return 1;
    }
    moonline_leave_refusal(why.c_str());
    return 0;
}

// Hands the page the session so far, as a replay file's bytes, with the
// games that ended in it and its frames.
extern "C" EMSCRIPTEN_KEEPALIVE void moonline_save_session_replay()
{
    const std::vector<std::uint8_t> bytes = SessionReplaySoFar();
    Replay session;
    std::string why;
    if (!ReadReplay(bytes.data(), bytes.size(), &session, &why)) {
        session = Replay{};
    }
    moonline_hand_replay_to_page(bytes.data(), bytes.size(), static_cast<std::uint32_t>(session.games.size()),
                                 session.frames);
}
