// Fuzz target of the replay: any bytes as a replay file, through the reader
// and, when it takes them, the check that plays them over the real game.
// Besides crashes and undefined behaviour, a hang is a finding (run with
// -timeout), and so is a broken promise: a refusal without its reason, a
// replay read that does not write back to bytes read the same, or a check
// that ends on another frame than the file's last or sees a game end
// outside the file's frames.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "replay_check.h"
#include "replay_file.h"

namespace {

// Longer replays are read but not played, to keep each input well inside
// the hang timeout; unless they have few runs: the check passes over the
// standing screens at once, and keys that never change end a game within a
// few hundred frames, so a file of a few bytes that holds four billion
// frames is played through.
constexpr std::uint32_t MostFramesPlayed = 20000;
constexpr std::size_t MostRunsOfALongReplay = 4;

[[noreturn]] void Broken(const char* what)
{
    std::fprintf(stderr, "fuzz_replay: %s\n", what);
    std::abort();
}

bool SameReplay(const Replay& a, const Replay& b)
{
    if (a.gameVersion != b.gameVersion || a.frames != b.frames || a.runs.size() != b.runs.size() ||
        a.games != b.games) {
        return false;
    }
    for (std::size_t i = 0; i < a.runs.size(); ++i) {
        if (a.runs[i].keys != b.runs[i].keys || a.runs[i].frames != b.runs[i].frames) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Replay replay;
    std::string why;
    if (!ReadReplay(data, size, &replay, &why)) {
        if (why.empty()) {
            Broken("a replay refused without a reason");
        }
        return 0;
    }
    const std::vector<std::uint8_t> written = WriteReplay(replay);
    Replay again;
    if (!ReadReplay(written.data(), written.size(), &again, &why) || !SameReplay(replay, again)) {
        Broken("a replay read does not write back the same");
    }
    if (replay.frames > MostFramesPlayed && replay.runs.size() > MostRunsOfALongReplay) {
        return 0;
    }
    const ReplayCheck seen = CheckReplay(replay);
    if (seen.frames != replay.frames) {
        Broken("the check did not play the file's frames");
    }
    for (const ReplayGame& game : seen.games) {
        if (game.endFrame == 0 || game.endFrame > replay.frames) {
            Broken("a game ended outside the file's frames");
        }
    }
    static std::FILE* const nowhere = std::fopen("/dev/null", "w");
    if (nowhere != nullptr) {
        const int result = ReportReplayCheck(replay, seen, nowhere);
        bool agree = seen.games.size() == replay.games.size();
        for (std::size_t i = 0; agree && i < seen.games.size(); ++i) {
            agree = GameAgrees(seen.games[i], replay.games[i]);
        }
        if (result != (agree ? 0 : 1)) {
            Broken("the report's result is not what the games say");
        }
    }
    return 0;
}
