// The replay file's reader and writer, the check of a replay run over the
// real game (WinMain over the check's operations), the recording layer over
// a stand-in for the system, and the options.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "replay_check.h"
#include "replay_file.h"
#include "replay_keys.h"
#include "replay_layer.h"
#include "replay_options.h"
#include "replay_save.h"
#include "temp_folder.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;

// The frame total is the sum of the run lengths, so a test need not keep it in step by hand: runs
// of 1 and 499 give 500. The loop goes over replay.runs because the parameter has already been
// moved from.
Replay MakeReplay(std::vector<ReplayRun> runs, std::vector<ReplayGame> games)
{
    Replay replay;
    replay.gameVersion = "1.0.0";
    replay.runs = std::move(runs);
    for (const ReplayRun& run : replay.runs) {
        replay.frames += run.frames;
    }
    replay.games = std::move(games);
    return replay;
}

// Return on the first frame, then nothing: the line heads down from the top
// of the moon and leaves it through the bottom on its 440th step.
const Replay BottomGame = MakeReplay({{ReplayKeyReturn, 1}, {0, 499}}, {{441, 440}});

// Where in the bytes of a one-run, one-game replay "1.0.0" each field is.
constexpr std::size_t FormatAt = 8;
// One byte of length, followed by that many characters of version text. The format number before
// it takes bytes 8 and 9.
constexpr std::size_t VersionLengthAt = 10;
// Holds only for a version of five characters: the text of "1.0.0" fills bytes 11 to 15, and a
// longer one would shift this field and those after it.
constexpr std::size_t FramesAt = 16;
constexpr std::size_t RunCountAt = 20;
// A run is a byte of keys, then its length in seven-bit groups, lowest first, with the high bit
// set on each byte but the last. BottomGame's runs are two bytes at 24 and three at 26, as 499
// does not fit in seven bits. The game count follows at 29, and the one game fills 33 to 40.
constexpr std::size_t FirstRunAt = 24;

// Writes the value lowest byte first, as the file keeps it: 400 goes in as 0x90, 0x01, 0, 0. It
// overwrites in place without checking the bounds, so the four bytes must already be there.
void PutU32(Bytes* bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        (*bytes)[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// Gives the reader's reason for a refusal, or the word "read" when the bytes are accepted, so one
// string comparison tells either outcome.
std::string ReadError(const Bytes& bytes)
{
    Replay replay;
    std::string why;
    return ReadReplay(bytes.data(), bytes.size(), &replay, &why) ? std::string("read") : why;
}

// The third replay sits at the upper edge of the format: its runs add up to 0xFFFF0000 + 16639 =
// 0xFFFF40FF frames, which still fits in 32 bits, and its last game ends on exactly that frame,
// the latest end a file may give.
TEST(ReplayFile, WrittenReplaysReadBackAsTheyWere)
{
    const Replay replays[] = {
        MakeReplay({}, {}),
        BottomGame,
        // Lengths of one to five bytes, every key, an unseen score.
        MakeReplay({{ReplayKeyAll, 127}, {ReplayKeyLeft, 128}, {0, 16384}, {ReplayKeyUp, 0xFFFF0000u}},
                   {{1, 0}, {300, ReplayScoreUnseen}, {0xFFFF40FFu, 99999}}),
    };
    for (const Replay& replay : replays) {
        const Bytes bytes = WriteReplay(replay);
        Replay read;
        std::string why;
        ASSERT_TRUE(ReadReplay(bytes.data(), bytes.size(), &read, &why)) << why;
        EXPECT_EQ(read.gameVersion, replay.gameVersion);
        EXPECT_EQ(read.frames, replay.frames);
        // The sizes must agree before the loop indexes both lists by the same number.
        ASSERT_EQ(read.runs.size(), replay.runs.size());
        for (std::size_t i = 0; i < read.runs.size(); ++i) {
            EXPECT_EQ(read.runs[i].keys, replay.runs[i].keys);
            EXPECT_EQ(read.runs[i].frames, replay.runs[i].frames);
        }
        EXPECT_EQ(read.games, replay.games);
    }
}

// Seven frames with four changes of keys make four runs. The lone 0 after the two Down frames
// opens a run of its own instead of adding to the first, since order matters as much as the
// counts.
TEST(ReplayFile, FramesAreRunLengthCodedAndReadBackInOrder)
{
    Replay replay;
    const std::uint8_t frames[] = {0, 0, 0, ReplayKeyDown, ReplayKeyDown, 0, ReplayKeyReturn};
    for (const std::uint8_t keys : frames) {
        AppendReplayFrame(&replay, keys);
    }
    ASSERT_EQ(replay.runs.size(), 4u);
    EXPECT_EQ(replay.runs[0].frames, 3u);
    EXPECT_EQ(replay.runs[1].frames, 2u);
    EXPECT_EQ(replay.frames, 7u);
    // The header (no version here), two bytes a run, no games.
    EXPECT_EQ(WriteReplay(replay).size(), 8 + 2 + 1 + 8 + 4 * 2 + 4u);

    // The cursor keeps a pointer to the replay, which must outlive it. Each call hands out the
    // keys of one frame and steps through a run's length, until it returns false after the last
    // frame.
    ReplayKeyCursor cursor{&replay};
    std::vector<std::uint8_t> read;
    std::uint8_t keys = 0;
    while (NextReplayFrame(&cursor, &keys)) {
        read.push_back(keys);
    }
    EXPECT_EQ(read, std::vector<std::uint8_t>(std::begin(frames), std::end(frames)));
}

// One way to spoil a good file. The damage edits the bytes in place, and the name also becomes the
// test's name, so it may hold only letters, digits and underscores.
struct DamageCase {
    const char* name;
    std::function<void(Bytes*)> damage;
    const char* reason;  // a part of the reason given
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DamageCase. Without it a failure would show the parameter as raw bytes.
void PrintTo(const DamageCase& c, std::ostream* out)
{
    *out << c.name;
}

class DamagedReplay : public testing::TestWithParam<DamageCase> {};

// The undamaged bytes are read first, so that a refusal afterwards can only come from the damage.
// The reason is matched as well, since a file refused on other grounds would leave the intended
// check untested.
TEST_P(DamagedReplay, IsRefusedWithItsReason)
{
    Bytes bytes = WriteReplay(BottomGame);
    ASSERT_EQ(ReadError(bytes), "read");
    GetParam().damage(&bytes);
    EXPECT_NE(ReadError(bytes).find(GetParam().reason), std::string::npos) << ReadError(bytes);
}

// The edits rely on BottomGame's layout of 41 bytes. Counted from the end, size - 12 is the game
// count at 29 and size - 8 is the game's end frame at 33. Cutting to FirstRunAt + 3 leaves the
// second run its keys but no length. Frame counts of 400 and 501 lie on either side of the true
// 500, so the runs overshoot the one and fall short of the other.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedReplay,
    testing::Values(
        DamageCase{"Empty", [](Bytes* b) { b->clear(); }, "not a replay"},
        DamageCase{"WrongMagic", [](Bytes* b) { (*b)[0] = 'P'; }, "not a replay"},
        DamageCase{"APngFile", [](Bytes* b) { *b = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13}; },
                   "not a replay"},
        DamageCase{"CutInTheHeader", [](Bytes* b) { b->resize(FramesAt + 2); }, "cut short in the header"},
        DamageCase{"CutInTheRunCount", [](Bytes* b) { b->resize(RunCountAt + 2); }, "cut short in the header"},
        DamageCase{"CutInARun", [](Bytes* b) { b->resize(FirstRunAt + 3); }, "the file says 2 runs"},
        DamageCase{"CutInTheGames", [](Bytes* b) { b->pop_back(); }, "the file says 1 game"},
        DamageCase{"NewerFormat", [](Bytes* b) { (*b)[FormatAt] = 2; }, "format version 2 is newer"},
        DamageCase{"FormatZero", [](Bytes* b) { (*b)[FormatAt] = 0; }, "format version 0"},
        DamageCase{"VersionLongerThanTheFile", [](Bytes* b) { (*b)[VersionLengthAt] = 255; },
                   "cut short in the header"},
        DamageCase{"VersionNotText", [](Bytes* b) { (*b)[VersionLengthAt + 1] = 27; }, "not printable"},
        DamageCase{"RunCountOverflows", [](Bytes* b) { PutU32(b, RunCountAt, 0xFFFFFFFFu); },
                   "the file says 4294967295 runs"},
        DamageCase{"GameCountOverflows", [](Bytes* b) { PutU32(b, b->size() - 12, 0xFFFFFFFFu); },
                   "the file says 4294967295 games"},
        DamageCase{"RunLongerThanTheFile", [](Bytes* b) { PutU32(b, FramesAt, 400); },
                   "run 2 of 499 frames runs past the file's 400 frames"},
        DamageCase{"RunsShortOfTheFrames", [](Bytes* b) { PutU32(b, FramesAt, 501); },
                   "the runs end at frame 500 of the file's 501"},
        DamageCase{"RunOfNoFrames", [](Bytes* b) { (*b)[FirstRunAt + 1] = 0; }, "run 1 has no frames"},
        DamageCase{"LengthWithoutEnd",
                   [](Bytes* b) {
                       // The first run's length byte moves from 25 to 29, where 0x81 replaces it.
                       // All five bytes then say that more follows. The fifth adds only the value
                       // 1, which fits in the four bits left of 32, so the missing end is the sole
                       // thing wrong.
                       b->insert(b->begin() + FirstRunAt + 1, {0xFF, 0xFF, 0xFF, 0xFF});
                       (*b)[FirstRunAt + 5] = 0x81;
                   },
                   "does not end within 5 bytes"},
        DamageCase{"LengthOver32Bits",
                   [](Bytes* b) {
                       // The old length byte goes first, so that the five new ones are the whole
                       // length and the next run still starts right after them.
                       b->erase(b->begin() + FirstRunAt + 1);
                       // Four bytes give 28 bits and 0x1F gives five more, 33 in all. Its high bit
                       // is clear, so the length does end and only its size is at fault.
                       b->insert(b->begin() + FirstRunAt + 1, {0xFF, 0xFF, 0xFF, 0xFF, 0x1F});
                   },
                   "does not fit in 32 bits"},
        DamageCase{"KeysTheGameHasNot", [](Bytes* b) { (*b)[FirstRunAt] = 0x20; }, "keys the game does not have"},
        DamageCase{"BytesAfterTheGames", [](Bytes* b) { b->push_back(0); }, "1 byte after the last game"},
        DamageCase{"GameAfterTheLastFrame", [](Bytes* b) { PutU32(b, b->size() - 8, 501); },
                   "game 1 ends at frame 501"},
        DamageCase{"GameAtFrameZero", [](Bytes* b) { PutU32(b, b->size() - 8, 0); }, "game 1 ends at frame 0"}),
    [](const testing::TestParamInfo<DamageCase>& param) { return param.param.name; });

// The whole replay is 53 bytes: 24 of header, 9 of runs, 4 of game count and 16 of games. The loop
// stops one short of that, so each cut lacks at least the last byte, and cuts fall inside and
// between all the fields.
TEST(ReplayFile, EveryCutOfAWholeReplayIsRefused)
{
    const Bytes whole = WriteReplay(
        MakeReplay({{ReplayKeyReturn, 1}, {0, 200}, {ReplayKeyLeft, 70000}}, {{50, 49}, {70100, 1049}}));
    for (std::size_t size = 0; size < whole.size(); ++size) {
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_NE(ReadError(cut), "read") << "cut to " << size << " bytes";
    }
}

// The check: the real game's frames over the file's keys.

TEST(ReplayCheck, SeesTheGameEndWhereTheLineLeavesTheMoon)
{
    // Return on frame 1 starts the game and its steps begin on frame 2, so step 440 falls on frame
    // 441. A score is thus the end frame less the frame of the starting Return.
    const ReplayCheck seen = CheckReplay(BottomGame);
    EXPECT_EQ(seen.frames, 500u);
    ASSERT_EQ(seen.games.size(), 1u);
    EXPECT_EQ(seen.games[0], (ReplayGame{441, 440}));
}

// The runs place the keys as follows: Return on 1, 451, 453, 953 and 955, and Left held from 553
// to 952. The single empty frames at 452 and 954 let go of Return, so that the next press counts
// as a fresh one.
TEST(ReplayCheck, SeesEachGameOfASessionAndNoneUnfinished)
{
    // Game 1 as above; Return leaves the game-over screen on frame 451,
    // and a fresh Return on 453 starts game 2, steered left on its 100th
    // step into the moon's edge; game 3 is cut short by the window's close.
    const Replay session = MakeReplay({{ReplayKeyReturn, 1},
                                       {0, 449},
                                       {ReplayKeyReturn, 1},
                                       {0, 1},
                                       {ReplayKeyReturn, 1},
                                       {0, 99},
                                       {ReplayKeyLeft, 400},
                                       {ReplayKeyReturn, 1},
                                       {0, 1},
                                       {ReplayKeyReturn, 1},
                                       {0, 50}},
                                      {});
    const ReplayCheck seen = CheckReplay(session);
    ASSERT_EQ(seen.games.size(), 2u);
    EXPECT_EQ(seen.games[0], (ReplayGame{441, 440}));
    // Game 2 started on frame 453: its 100 steps down, then left: its end
    // frame and score tell the same number of steps.
    EXPECT_GT(seen.games[1].endFrame, 553u);
    // Frame 953 holds the Return that is to leave the second game-over screen, so the game must
    // have ended while Left was still held.
    EXPECT_LT(seen.games[1].endFrame, 953u);
    EXPECT_EQ(seen.games[1].score, seen.games[1].endFrame - 453);
}

// The run of 440 empty frames ends on frame 441, the very frame of the game's last step. No later
// frame comes in which the end or the score could be picked up.
TEST(ReplayCheck, AGameEndingOnTheSessionsLastFrameKeepsItsScore)
{
    const ReplayCheck seen = CheckReplay(MakeReplay({{ReplayKeyReturn, 1}, {0, 440}}, {}));
    ASSERT_EQ(seen.games.size(), 1u);
    EXPECT_EQ(seen.games[0], (ReplayGame{441, 440}));
}

// A few bytes may claim four billion frames: on a standing screen a run of
// keys is passed over at once, so the check's cost is the frames of play.
TEST(ReplayCheck, PassesOverStandingRunsOfBillionsOfFramesAtOnce)
{
    // The largest count the file's 32-bit field can hold. Each crafted replay adds up to exactly
    // this, such as 1 + 449 + (MostFrames - 450), so the frames passed over must still be counted
    // in full, without wrapping.
    constexpr std::uint32_t MostFrames = 0xFFFFFFFFu;
    const Replay crafted[] = {
        // A game, then its end with nothing pressed.
        MakeReplay({{ReplayKeyReturn, 1}, {0, MostFrames - 1}}, {{441, 440}}),
        // A game, then Return held from its end onto the title.
        MakeReplay({{ReplayKeyReturn, 1}, {0, 449}, {ReplayKeyReturn, MostFrames - 450}}, {{441, 440}}),
        // The title, never left.
        MakeReplay({{ReplayKeyLeft, MostFrames}}, {}),
    };
    for (const Replay& replay : crafted) {
        const ReplayCheck seen = CheckReplay(replay);
        EXPECT_EQ(seen.frames, MostFrames);
        // In the second replay Return stays down from frame 451 to the end. A single game is
        // expected, so a key held onto the title must not start another.
        EXPECT_EQ(seen.games, replay.games);
    }
}

// Collects the report through a temporary file, as the function under test prints to a stream. At
// most 4096 bytes of it are kept.
std::string Report(const Replay& file, const ReplayCheck& seen, int* result)
{
    std::FILE* out = std::tmpfile();
    *result = ReportReplayCheck(file, seen, out);
    std::string text(4096, '\0');
    // C requires a repositioning between writing to a stream and reading from it, and the reading
    // has to start at the beginning.
    std::rewind(out);
    text.resize(std::fread(text.data(), 1, text.size(), out));
    std::fclose(out);
    return text;
}

// Only the games listed in the file change from case to case. The keys stay BottomGame's, so the
// check sees frame 441 and score 440 each time, and the result is 1 as soon as one game differs,
// is absent from the file or did not end.
TEST(ReplayCheck, ReportsWhereTheFileDisagrees)
{
    struct Case {
        std::vector<ReplayGame> fileGames;
        int result;
        const char* says;
    };
    const Case cases[] = {
        {{{441, 440}}, 0, "game 1: ended at frame 441 with 440, as the file says"},
        {{{441, 441}}, 1, "game 1: ended at frame 441 with 440, the file says frame 441 with 441"},
        {{{440, 440}}, 1, "the file says frame 440 with 440"},
        {{}, 1, "game 1: ended at frame 441 with 440, the file has no such game"},
        {{{441, 440}, {480, 3}}, 1, "game 2: not ended, the file says it ended at frame 480 with 3"},
        // An older recording that could not see the score agrees with any.
        {{{441, ReplayScoreUnseen}}, 0, "game 1: ended at frame 441 with 440, as the file says"},
    };
    for (const Case& c : cases) {
        Replay file = BottomGame;
        file.games = c.fileGames;
        int result = -1;
        const std::string text = Report(file, CheckReplay(file), &result);
        EXPECT_EQ(result, c.result) << text;
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
    }
}

TEST(ReplayCheck, PlaysARecordedSessionToTheGamesItRecorded)
{
    // Ten minutes recorded under Xvfb with keys through XTEST, a key held
    // a random while at a time: 35372 frames, 295 games.
    std::ifstream in(MOONLINE_REPLAY_FIXTURES "/ten-minutes.rpl", std::ios::binary);
    // Braces matter here: with parentheses the line could be parsed as the declaration of a
    // function.
    const Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    Replay recorded;
    std::string why;
    ASSERT_TRUE(ReadReplay(bytes.data(), bytes.size(), &recorded, &why)) << why;
    // Checked before the run, so that a fixture with its games lost cannot agree with a check that
    // saw none.
    ASSERT_EQ(recorded.games.size(), 295u);
    const ReplayCheck seen = CheckReplay(recorded);
    EXPECT_EQ(seen.frames, 35372u);
    EXPECT_EQ(seen.games, recorded.games);
}

// The recording layer over a stand-in for the system: the file it saves
// checks, whatever images the system failed to load and on whichever frame
// the window closed.

class StandInSystem final : public PlatformOperations {
public:
    // Neither argument is copied: the cursor and the name point at the caller's data, which must
    // live as long as this object. An image counts as missing when its path contains the given
    // text, so ".png" fails each path with that ending.
    StandInSystem(const Replay& keys, const char* missing) : missing_(missing)
    {
        cursor_.replay = &keys;
    }

private:
    void UseWindowedMode(int /*flag*/) override {}
    int StartPlatform() override
    {
        return 0;
    }
    int EndPlatform() override
    {
        return 0;
    }
    void ExpectImageFiles(const char* const* /*paths*/, int /*count*/) override {}
    // Handles count up from 1 and are not reused, and -1 stands for an image that failed to load.
    ImageHandle LoadImageFile(const char* path) override
    {
        return Missing(path) ? -1 : nextImage_++;
    }
    int LoadImageTiles(const char* path, int count, int /*across*/, int /*down*/, int /*tileWidth*/,
                       int /*tileHeight*/, ImageHandle* handles) override
    {
        // On a failure each handle of the strip is set to -1 as well, so none is left unset for
        // the game to draw with.
        for (int i = 0; i < count; ++i) {
            handles[i] = Missing(path) ? -1 : nextImage_++;
        }
        return Missing(path) ? -1 : 0;
    }
    void ReleaseImages() override {}
    void TargetBackBuffer() override {}
    void ClearBackBuffer() override {}
    void DrawImageAt(int /*x*/, int /*y*/, ImageHandle /*image*/, int /*transparent*/) override {}
    void PresentFrame() override {}
    // The window closes once the keys are over.
    int PumpMessages() override
    {
        // Each call moves on by one frame and stores its keys for KeyHeld, so the game must pump
        // once a frame for the frames to match the replay. The call after the last frame reports
        // the close and adds no frame.
        return NextReplayFrame(&cursor_, &keys_) ? 0 : -1;
    }
    int KeyHeld(int scanCode) override
    {
        // Answers from the frame last pumped; before the first pump nothing is held.
        return (keys_ & ReplayKeyForScanCode(scanCode)) != 0 ? 1 : 0;
    }
    void PlayMusicLooped(const char* /*path*/) override {}
    void HaltMusic() override {}
    int ClockMs() override
    {
        // Time moves on with each reading instead of with the real clock, so a wait for a later
        // time ends after a few readings and the test does not run at playing speed.
        clock_ += 17;
        return clock_;
    }
    int LowLatencyFrames() override
    {
        return 0;
    }
    void TellGameTurn(GameTurn /*turn*/, int /*score*/) override {}

    bool Missing(const char* path) const
    {
        return std::strstr(path, missing_) != nullptr;
    }

    const char* missing_;
    ReplayKeyCursor cursor_;
    std::uint8_t keys_ = 0;
    ImageHandle nextImage_ = 1;
    int clock_ = 0;
};

TEST(ReplayRecording, SavesAFileThatChecks)
{
    struct Case {
        const char* what;
        Replay keys;
        const char* missing;
        std::vector<ReplayGame> games;
    };
    const Case cases[] = {
        {"the digit strip missing", MakeReplay({{ReplayKeyReturn, 1}, {0, 499}}, {}), "num.png", {{441, 440}}},
        {"every image missing", MakeReplay({{ReplayKeyReturn, 1}, {0, 499}}, {}), ".png", {{441, 440}}},
        {"closed on the game's last frame", MakeReplay({{ReplayKeyReturn, 1}, {0, 440}}, {}), "none",
         {{441, 440}}},
        {"closed mid-game", MakeReplay({{ReplayKeyReturn, 1}, {0, 200}}, {}), "none", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder("moonline-replay-recording");
        ReplayOptions options;
        options.record = (folder.path() / "session.rpl").string();
        StandInSystem system(c.keys, c.missing);
        std::string why;
        ASSERT_TRUE(StartReplayRoutes(options, system, &why)) << why;
        EXPECT_EQ(WinMain(), 0);

        Replay saved;
        ASSERT_TRUE(ReadReplayFile(options.record, &saved, &why)) << why;
        // Equal counts mean that the pump which reported the close was not recorded as a frame.
        EXPECT_EQ(saved.frames, c.keys.frames);
        EXPECT_EQ(saved.games, c.games);
        // Only the result counts here, so the text goes to a temporary file that is thrown away.
        std::FILE* nowhere = std::tmpfile();
        EXPECT_EQ(ReportReplayCheck(saved, CheckReplay(saved), nowhere), 0);
        std::fclose(nowhere);
    }
}

// The options, taken out of the command line before the window's.

TEST(ReplayOptionsTest, AreTakenOutOfTheCommandLine)
{
    // The fields after ok are what the call should leave behind: the three files, then the
    // arguments that remain after the program's name. For a refusal only the message is compared,
    // and it must match in full.
    struct Case {
        std::vector<std::string> args;
        bool ok;
        const char* record;
        const char* replay;
        const char* check;
        std::vector<std::string> left;
        const char* why;
    };
    const Case cases[] = {
        {{"--scale", "2"}, true, "", "", "", {"--scale", "2"}, ""},
        {{"--record", "a.rpl", "--fullscreen", "--replay=b.rpl"}, true, "a.rpl", "b.rpl", "", {"--fullscreen"}, ""},
        {{"--check-replay", "c.rpl"}, true, "", "", "c.rpl", {}, ""},
        {{"--record"}, false, "", "", "", {}, "--record needs a file"},
        {{"--replay="}, false, "", "", "", {}, "--replay needs a file"},
        {{"--record", "a", "--record", "b"}, false, "", "", "", {}, "--record given twice"},
        {{"--check-replay", "c", "--record", "r"}, false, "", "", "", {}, "--check-replay takes no other option"},
        {{"--check-replay", "c", "--replay", "r"}, false, "", "", "", {}, "--check-replay takes no other option"},
        {{"--replay", "r", "--record=r"}, false, "", "", "", {}, "--record r is the replay played (--replay r); "
                                                                 "a session never writes over the replay it plays"},
        // The window's options are left for main, which refuses them beside
        // --check-replay once it knows them.
        {{"--check-replay", "c", "--scale", "2"}, true, "", "", "c", {"--scale", "2"}, ""},
        {{"--recordings"}, true, "", "", "", {"--recordings"}, ""},
    };
    for (const Case& c : cases) {
        // A copy, because argv needs characters that may be written to. The pointers are taken
        // after the insert, which could move the strings.
        std::vector<std::string> strings = c.args;
        strings.insert(strings.begin(), "moonline");
        std::vector<char*> argv;
        for (std::string& s : strings) {
            argv.push_back(s.data());
        }
        // Ends the list as main's argv does, and is not counted in argc.
        argv.push_back(nullptr);
        int argc = static_cast<int>(strings.size());
        ReplayOptions options;
        std::string why;
        ASSERT_EQ(TakeReplayOptions(&argc, argv.data(), &options, &why), c.ok) << c.args[0] << ": " << why;
        if (!c.ok) {
            EXPECT_EQ(why, c.why);
            continue;
        }
        EXPECT_EQ(options.record, c.record);
        EXPECT_EQ(options.replay, c.replay);
        EXPECT_EQ(options.check, c.check);
        ASSERT_EQ(argc, static_cast<int>(c.left.size()) + 1);
        for (std::size_t i = 0; i < c.left.size(); ++i) {
            EXPECT_EQ(argv[i + 1], c.left[i]);
        }
        // The shortened list must end in a null again: of five entries with --record a.rpl,
        // --fullscreen and --replay=b.rpl, two are left, so argv[2] has to be null.
        EXPECT_EQ(argv[static_cast<std::size_t>(argc)], nullptr);
    }
}

// For tests that need only the verdict and the reason. The arguments are taken by value, which
// gives argv strings of its own to point into until the call returns.
bool TakesOptions(std::vector<std::string> args, std::string* why)
{
    args.insert(args.begin(), "moonline");
    std::vector<char*> argv;
    for (std::string& s : args) {
        argv.push_back(s.data());
    }
    argv.push_back(nullptr);
    int argc = static_cast<int>(args.size());
    ReplayOptions options;
    return TakeReplayOptions(&argc, argv.data(), &options, why);
}

TEST(ReplayOptionsTest, NeverRecordOverTheReplayPlayedByAnyOfItsNames)
{
    TempFolder folder{"moonline-replay-names"};
    const std::string played = WriteBytes(folder.path() / "played.rpl", WriteReplay(BottomGame));
    // The same bytes as played.rpl in a separate file: recording over it is allowed, so the test
    // for a clash must go by the file's identity and not by its contents.
    const std::string other = WriteBytes(folder.path() / "other.rpl", WriteReplay(BottomGame));
    const std::string hardLink = (folder.path() / "hard.rpl").string();
    // A hard link is a second directory entry for the same file, with no target to resolve.
    // Comparing paths, even fully resolved ones, would take it for a different file.
    fs::create_hard_link(played, hardLink);
    std::vector<std::string> sameFile = {played, (folder.path() / "." / "played.rpl").string(), hardLink};
#ifndef _WIN32
    // Left out on Windows, where making a symbolic link may need a privilege the test does not
    // have.
    const std::string link = (folder.path() / "link.rpl").string();
    fs::create_symlink(played, link);
    sameFile.push_back(link);
#endif
    for (const std::string& record : sameFile) {
        // Each name is tried on both sides, as the alias may equally be the replay played while
        // the plain name is the one recorded to.
        for (const auto& args : {std::vector<std::string>{"--replay", played, "--record", record},
                                 std::vector<std::string>{"--record", played, "--replay", record}}) {
            std::string why;
            EXPECT_FALSE(TakesOptions(args, &why)) << args[1] << " and " << args[3];
            EXPECT_NE(why.find("never writes over the replay it plays"), std::string::npos) << why;
        }
    }
    std::string why;
    EXPECT_TRUE(TakesOptions({"--replay", played, "--record", other}, &why)) << why;
    // The file to record does not exist yet, which is the usual case, so failing to look it up
    // must not count as a clash.
    EXPECT_TRUE(TakesOptions({"--replay", played, "--record", (folder.path() / "new.rpl").string()}, &why)) << why;
}

// The replay's file as the game saves it.

Bytes BytesOf(const std::string& path)
{
    // Binary mode keeps line-end bytes as they are on each platform. A file that cannot be opened
    // gives an empty result, which no written replay equals.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The order is whatever the directory gives, so a comparison with a list is only sound for a
// folder of at most one file.
std::vector<std::string> NamesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

#ifndef _WIN32
// Common file systems allow 255 bytes in a name. Saving by way of a temporary file named after the
// target plus a suffix would pass at 200 and fail close to the limit, hence the lengths from 249
// up.
TEST(ReplaySave, TakesEveryNameTheFolderTakes)
{
    TempFolder folder{"moonline-replay-long"};
    const Bytes bytes = WriteReplay(BottomGame);
    // The longest a name may be, and those just short of it.
    for (const std::size_t length : {1, 200, 249, 250, 254, 255}) {
        const std::string name(length, 'r');
        const std::string path = (folder.path() / name).string();
        std::string why;
        EXPECT_TRUE(ReplayPathUsable(path, &why)) << length << ": " << why;
        ASSERT_TRUE(SaveReplayFile(path, bytes, &why)) << length << ": " << why;
        EXPECT_EQ(BytesOf(path), bytes) << length;
        // Nothing but the replay may remain, so neither the look at whether the path is usable nor
        // the save may leave a helper file behind.
        EXPECT_EQ(NamesIn(folder.path()), std::vector<std::string>{name}) << length;
        fs::remove(path);
    }
}

TEST(ReplaySave, IsReadableByOthersAsTheUmaskAllows)
{
    TempFolder folder{"moonline-replay-mode"};
    const std::string path = (folder.path() / "shared.rpl").string();
    // The umask belongs to the whole process and can only be read by setting it, so the old value
    // is kept here and put back at the end for the tests that follow.
    const mode_t before = umask(0);
    struct Case {
        mode_t umask;
        mode_t mode;
    };
    // The expected modes are 0644 with the umask's bits taken away: 027 gives 0640 and 077 gives
    // 0600. The case of 002 tells this from a start at 0666, which would give 0664.
    for (const Case c : {Case{022, 0644}, Case{027, 0640}, Case{077, 0600}, Case{002, 0644}}) {
        umask(c.umask);
        std::string why;
        // Made anew, and over a file of another mode.
        for (int round = 0; round < 2; ++round) {
            EXPECT_TRUE(SaveReplayFile(path, WriteReplay(BottomGame), &why)) << why;
            struct stat status {};
            ASSERT_EQ(stat(path.c_str(), &status), 0);
            EXPECT_EQ(status.st_mode & 0777, c.mode) << "umask " << std::oct << c.umask << ", round " << round;
            // Sets up the second round, in which the save must give the file the mode the umask
            // allows and not keep the 0600 it finds there.
            chmod(path.c_str(), 0600);
        }
        fs::remove(path);
    }
    umask(before);
}
#endif

}  // namespace
