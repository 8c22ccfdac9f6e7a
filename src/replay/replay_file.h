// A replay: every frame's five keys as the game read them, run-length
// coded, and what each game reached (its end frame and score). The same
// bytes on every system; the README's table gives the layout. Any bytes may
// be handed to ReadReplay: the file is untrusted, and anything that is not a
// whole replay of a format this game knows is refused with the reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The five keys, one bit each in a run's key byte.
constexpr std::uint8_t ReplayKeyUp = 1;
constexpr std::uint8_t ReplayKeyRight = 2;
constexpr std::uint8_t ReplayKeyDown = 4;
constexpr std::uint8_t ReplayKeyLeft = 8;
constexpr std::uint8_t ReplayKeyReturn = 16;
constexpr std::uint8_t ReplayKeyAll = 31;

constexpr char ReplayMagic[8] = {'M', 'O', 'O', 'N', 'R', 'P', 'L', 'Y'};
constexpr std::uint16_t ReplayFormatVersion = 1;
// The game's version is kept as at most this many bytes.
constexpr std::size_t ReplayMostVersionBytes = 255;
// A score the recording could not see (the digit pictures did not load, or
// the session closed on the game's last frame).
constexpr std::uint32_t ReplayScoreUnseen = 0xFFFFFFFFu;

struct ReplayRun {
    std::uint8_t keys = 0;     // ReplayKey bits held
    std::uint32_t frames = 0;  // 1 or more frames in a row
};

struct ReplayGame {
    std::uint32_t endFrame = 0;  // the frame HP reached 0 on; the first frame is 1
    std::uint32_t score = 0;     // or ReplayScoreUnseen

    bool operator==(const ReplayGame&) const = default;
};

struct Replay {
    std::string gameVersion;
    std::uint32_t frames = 0;  // the runs' frames added up
    std::vector<ReplayRun> runs;
    std::vector<ReplayGame> games;  // in the order they ended
};

// The file's bytes. The replay must be whole: its frames the runs' sum,
// each run at least one frame, games in order within the frames.
std::vector<std::uint8_t> WriteReplay(const Replay& replay);

// Reads a replay from bytes. False, with the reason in *why (the file is
// not a replay, is of a newer format, or is damaged, and where), for
// anything but a whole replay; *replay is then unspecified.
bool ReadReplay(const std::uint8_t* data, std::size_t size, Replay* replay, std::string* why);

// Appends one frame's keys to the runs of a replay being recorded.
void AppendReplayFrame(Replay* replay, std::uint8_t keys);

// Reads the frames of a replay in order: the keys of frame 1, 2, ...
struct ReplayKeyCursor {
    const Replay* replay = nullptr;
    std::size_t run = 0;
    std::uint32_t usedOfRun = 0;
};
// The next frame's keys into *keys; false once every frame has been read.
bool NextReplayFrame(ReplayKeyCursor* cursor, std::uint8_t* keys);
// Passes over the frames left in the run of the frame read last, which hold
// the same keys; how many. 0 before the first frame and at a run's end.
std::uint32_t PassRestOfRun(ReplayKeyCursor* cursor);

// A score as the log and the check print it: the number, or "unseen".
std::string ReplayScoreText(std::uint32_t score);
