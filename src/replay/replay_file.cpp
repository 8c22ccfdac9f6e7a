/*
 * Turns a replay into its bytes and back, and steps through its frames. WriteReplay and ReadReplay
 * keep to one order: magic, format, game version, frame count, runs, games. Reading moves a
 * Reader's position along the bytes; the takes themselves check nothing, so ReadReplay tests what
 * is left before them. Recording grows the last run through AppendReplayFrame, while
 * NextReplayFrame and PassRestOfRun share a cursor's run index and its count of frames used.
 */
#include "replay_file.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// Offsets of the header's fixed fields.
constexpr std::size_t FormatVersionAt = sizeof(ReplayMagic);
constexpr std::size_t VersionLengthAt = FormatVersionAt + 2;
constexpr std::size_t VersionAt = VersionLengthAt + 1;
// A run is a key byte and its length in 1 to 5 bytes; a game two numbers.
constexpr std::size_t LeastRunBytes = 2;
// Four bytes of seven bits hold only 28 bits, so a 32-bit length can need a fifth.
constexpr std::size_t MostLengthBytes = 5;
constexpr std::size_t GameBytes = 8;

void PutU16(std::vector<std::uint8_t>* out, std::uint16_t value)
{
    out->push_back(static_cast<std::uint8_t>(value));
    out->push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutU32(std::vector<std::uint8_t>* out, std::uint32_t value)
{
    // Shifting gives the lowest byte first whatever the machine's own order: 0x01020304 goes out
    // as 04 03 02 01.
    for (int shift = 0; shift < 32; shift += 8) {
        out->push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// Seven bits a byte, lowest first; the top bit says another byte follows.
void PutLength(std::vector<std::uint8_t>* out, std::uint32_t value)
{
    // 300 goes out as AC 02: its low seven bits, 0x2C, with the top bit set, then 300 >> 7 = 2.
    // Lengths up to 127 take one byte.
    while (value >= 0x80) {
        out->push_back(static_cast<std::uint8_t>((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out->push_back(static_cast<std::uint8_t>(value));
}

// The bytes being read, and how far.
struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at;

    std::size_t Left() const { return size - at; }
};

std::uint32_t TakeU32(Reader* in)
{
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        // Widened before the shift: a plain byte would become a signed int, and the last shift, by
        // 24, could reach its sign bit.
        value |= static_cast<std::uint32_t>(in->data[in->at + i]) << (8 * i);
    }
    in->at += 4;
    return value;
}

std::string Count(std::uint64_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The result is always false, so a caller can set the reason and leave in one return statement.
bool Refuse(std::string* why, std::string reason)
{
    *why = std::move(reason);
    return false;
}

bool Truncated(std::string* why, const char* where)
{
    return Refuse(why, std::string("cut short in ") + where);
}

}  // namespace

std::vector<std::uint8_t> WriteReplay(const Replay& replay)
{
    std::vector<std::uint8_t> out(std::begin(ReplayMagic), std::end(ReplayMagic));
    PutU16(&out, ReplayFormatVersion);
    // The length goes into a single byte, so a longer version is cut to what that byte can count.
    const std::size_t versionBytes = std::min(replay.gameVersion.size(), ReplayMostVersionBytes);
    out.push_back(static_cast<std::uint8_t>(versionBytes));
    out.insert(out.end(), replay.gameVersion.begin(), replay.gameVersion.begin() + static_cast<std::ptrdiff_t>(versionBytes));
    PutU32(&out, replay.frames);
    PutU32(&out, static_cast<std::uint32_t>(replay.runs.size()));
    for (const ReplayRun& run : replay.runs) {
        out.push_back(run.keys);
        PutLength(&out, run.frames);
    }
    PutU32(&out, static_cast<std::uint32_t>(replay.games.size()));
    for (const ReplayGame& game : replay.games) {
        PutU32(&out, game.endFrame);
        PutU32(&out, game.score);
    }
    return out;
}

bool ReadReplay(const std::uint8_t* data, std::size_t size, Replay* replay, std::string* why)
{
    Reader in{data, size, 0};
    // The size is tested first, so the comparison cannot run past a short file's end.
    if (size < sizeof(ReplayMagic) || std::memcmp(data, ReplayMagic, sizeof(ReplayMagic)) != 0) {
        return Refuse(why, "not a replay (it does not begin with MOONRPLY)");
    }
    if (size < VersionLengthAt) {
        return Truncated(why, "the header");
    }
    const unsigned format = data[FormatVersionAt] | static_cast<unsigned>(data[FormatVersionAt + 1]) << 8;
    if (format > ReplayFormatVersion) {
        return Refuse(why, "format version " + std::to_string(format) + " is newer than this game's (" +
                               std::to_string(ReplayFormatVersion) + ")");
    }
    if (format == 0) {
        return Refuse(why, "format version 0 is no format");
    }
    if (size < VersionAt) {
        return Truncated(why, "the header");
    }
    const std::size_t versionBytes = data[VersionLengthAt];
    in.at = VersionAt;
    // The 8 covers the frame count and the run count, both taken below without another test.
    if (in.Left() < versionBytes + 8) {
        return Truncated(why, "the header");
    }
    replay->gameVersion.assign(reinterpret_cast<const char*>(data + in.at), versionBytes);
    for (const char c : replay->gameVersion) {
        // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it
        // is unsigned they fail the second.
        if (c < 0x20 || c > 0x7E) {
            return Refuse(why, "the game's version is not printable text");
        }
    }
    in.at += versionBytes;
    replay->frames = TakeU32(&in);
    const std::uint32_t runCount = TakeU32(&in);
    // Room for the game count after the runs.
    const std::size_t roomForRuns = in.Left() < 4 ? 0 : in.Left() - 4;
    // Tested before the runs are allocated, so a tiny file cannot ask for billions of them. With
    // 11 bytes left, 4 are kept for the game count and the other 7 hold at most 3 runs.
    if (runCount > roomForRuns / LeastRunBytes) {
        return Refuse(why, "the file says " + Count(runCount, "run", "runs") + "; the " +
                               Count(in.Left(), "byte", "bytes") + " left hold at most " +
                               std::to_string(roomForRuns / LeastRunBytes));
    }
    replay->runs.assign(runCount, ReplayRun{});
    std::uint64_t framesSoFar = 0;
    for (std::uint32_t i = 0; i < runCount; ++i) {
        const std::string name = "run " + std::to_string(i + 1);
        ReplayRun& run = replay->runs[i];
        if (in.Left() < LeastRunBytes) {
            return Truncated(why, name.c_str());
        }
        run.keys = data[in.at++];
        if ((run.keys & ~ReplayKeyAll) != 0) {
            return Refuse(why, name + " holds keys the game does not have");
        }
        // Five bytes can carry 35 bits; the wider type keeps the excess, so the 32-bit test after
        // the loop can see it.
        std::uint64_t length = 0;
        std::size_t lengthBytes = 0;
        for (;;) {
            if (in.Left() == 0) {
                return Truncated(why, name.c_str());
            }
            // Stops before a sixth byte is read, which also keeps the shift below at 28 or less.
            if (lengthBytes == MostLengthBytes) {
                return Refuse(why, name + "'s length does not end within " +
                                       std::to_string(MostLengthBytes) + " bytes");
            }
            const std::uint8_t byte = data[in.at++];
            length |= static_cast<std::uint64_t>(byte & 0x7F) << (7 * lengthBytes);
            ++lengthBytes;
            if ((byte & 0x80) == 0) {
                break;
            }
        }
        if (length > 0xFFFFFFFFu) {
            return Refuse(why, name + "'s length does not fit in 32 bits");
        }
        if (length == 0) {
            return Refuse(why, name + " has no frames");
        }
        run.frames = static_cast<std::uint32_t>(length);
        framesSoFar += length;
        // Tested at each run, so the refusal names the run that goes too far; the 64-bit sum
        // cannot wrap.
        if (framesSoFar > replay->frames) {
            return Refuse(why, name + " of " + Count(length, "frame", "frames") + " runs past the file's " +
                                   Count(replay->frames, "frame", "frames"));
        }
    }
    if (framesSoFar != replay->frames) {
        return Refuse(why, "the runs end at frame " + std::to_string(framesSoFar) + " of the file's " +
                               std::to_string(replay->frames));
    }
    if (in.Left() < 4) {
        return Truncated(why, "the games");
    }
    const std::uint32_t gameCount = TakeU32(&in);
    if (gameCount > in.Left() / GameBytes) {
        return Refuse(why, "the file says " + Count(gameCount, "game", "games") + "; the " +
                               Count(in.Left(), "byte", "bytes") + " left hold " +
                               std::to_string(in.Left() / GameBytes));
    }
    // The test above ensures the product is no more than what is left, so the subtraction in the
    // message cannot wrap. An exact match also covers every take in the loop below.
    if (in.Left() != std::size_t{gameCount} * GameBytes) {
        return Refuse(why, Count(in.Left() - std::size_t{gameCount} * GameBytes, "byte", "bytes") +
                               " after the last game");
    }
    replay->games.assign(gameCount, ReplayGame{});
    std::uint32_t lastEnd = 0;
    for (std::uint32_t i = 0; i < gameCount; ++i) {
        ReplayGame& game = replay->games[i];
        game.endFrame = TakeU32(&in);
        game.score = TakeU32(&in);
        // Ends must strictly rise, and with lastEnd starting at 0 the first must be frame 1 or
        // later. After a game ending at 500, another at 500 is refused.
        if (game.endFrame <= lastEnd || game.endFrame > replay->frames) {
            return Refuse(why, "game " + std::to_string(i + 1) + " ends at frame " + std::to_string(game.endFrame) +
                                   ", not after frame " + std::to_string(lastEnd) + " within the file's " +
                                   std::to_string(replay->frames));
        }
        lastEnd = game.endFrame;
    }
    return true;
}

void AppendReplayFrame(Replay* replay, std::uint8_t keys)
{
    // A replay holds 2^32 - 1 frames, over two years of play; later ones are
    // not kept.
    if (replay->frames == 0xFFFFFFFFu) {
        return;
    }
    // Keys 1, 1, 2 become a run of two frames and a run of one. A run's count cannot overflow,
    // being never above the total tested above.
    if (!replay->runs.empty() && replay->runs.back().keys == keys) {
        ++replay->runs.back().frames;
    } else {
        replay->runs.push_back(ReplayRun{keys, 1});
    }
    ++replay->frames;
}

bool NextReplayFrame(ReplayKeyCursor* cursor, std::uint8_t* keys)
{
    const std::vector<ReplayRun>& runs = cursor->replay->runs;
    // A finished run is left only when the next frame is asked for, so until then the cursor still
    // points at the run of the frame last read. At the end the index stays at runs.size() and
    // later calls return false too.
    while (cursor->run < runs.size() && cursor->usedOfRun >= runs[cursor->run].frames) {
        ++cursor->run;
        cursor->usedOfRun = 0;
    }
    if (cursor->run >= runs.size()) {
        return false;
    }
    *keys = runs[cursor->run].keys;
    ++cursor->usedOfRun;
    return true;
}

std::uint32_t PassRestOfRun(ReplayKeyCursor* cursor)
{
    const std::vector<ReplayRun>& runs = cursor->replay->runs;
    if (cursor->run >= runs.size() || cursor->usedOfRun == 0) {
        return 0;
    }
    // With 1 frame of a run of 100 read, this returns 99 and marks the run used up, so the next
    // read starts the following run. A second call in a row returns 0.
    const std::uint32_t left = runs[cursor->run].frames - cursor->usedOfRun;
    cursor->usedOfRun = runs[cursor->run].frames;
    return left;
}

std::string ReplayScoreText(std::uint32_t score)
{
    return score == ReplayScoreUnseen ? std::string("unseen") : std::to_string(score);
}
