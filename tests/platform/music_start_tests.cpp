// A tune started before the output is ready (the audio device still being
// opened, the soundfont still loading): the music over an output whose
// readiness the test decides, frame by frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "log.h"
#include "midi_fixtures.h"
#include "temp_folder.h"
#include "music.h"
#include "platform.h"
#include "tune_output.h"

namespace fs = std::filesystem;

namespace {

using namespace midi_fixtures;

// An output that becomes ready only when told to, as a slow soundfont load
// would; it records what reaches it.
class SlowOutput final : public TuneOutput {
public:
    void Open() override
    {
        ready = false;
        opened = true;
    }
    void Close() override
    {
        playing = false;
        opened = false;
    }
    bool Ready() override { return ready; }
    void AwaitReady() override { ready = true; }
    bool Available() const override
    {
        EXPECT_TRUE(ready) << "asked before it was ready";
        return available;
    }
    const char* Missing() const override { return "no sound"; }
    std::uint32_t UnitsPerSecond() const override { return 1000; }
    void Play(MidiSchedule* schedule) override
    {
        EXPECT_TRUE(ready) << "played before it was ready";
        ++plays;
        playedEvents = schedule->entries.size();
        playing = true;
    }
    bool Stop() override
    {
        EXPECT_TRUE(ready) << "stopped before it was ready";
        const bool was = playing;
        playing = false;
        return was;
    }
    bool Playing() const override { return playing; }

    bool opened = false;
    bool ready = false;
    bool available = true;
    bool playing = false;
    int plays = 0;
    std::size_t playedEvents = 0;
};

SlowOutput slowOutput;

class MusicStartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LogOpen((dir / "Log.txt").c_str(), LogMode::Recreate);
        slowOutput = SlowOutput{};
        StartMusic();
        ASSERT_TRUE(slowOutput.opened);
        tune = Write("tune.mid", ValidTune());
    }
    void TearDown() override
    {
        EndMusic();
        LogClose();
    }

    std::string Write(const char* name, const Bytes& bytes) const { return WriteBytes(dir / name, bytes); }

    std::string LogText() const { return TextOf(dir / "Log.txt"); }

    // Some frames of the game before the output becomes ready.
    static void FramesWhileLoading(int frames)
    {
        for (int i = 0; i < frames; ++i) {
            UpdateMusic();
        }
    }

    TempFolder folder{"moonline-music-start"};
    fs::path dir = folder.path();
    std::string tune;
};

// Return on the very first frame: the tune waits, counts as playing, and
// starts, once, at the first frame after the output is ready; or, with no
// sound after all, is not played, and the log says why.
TEST_F(MusicStartTest, ATuneStartedBeforeTheOutputIsReadyStartsOnceItIs)
{
    const struct {
        bool available;
        const char* then;
        int plays;
    } cases[] = {
        {true, ": started", 1},
        {false, ": not played (no sound)", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.then);
        EndMusic();
        slowOutput = SlowOutput{};
        StartMusic();
        slowOutput.available = c.available;

        PlayMusicLooped(tune.c_str());
        EXPECT_TRUE(MusicPlaying());
        FramesWhileLoading(5);
        EXPECT_EQ(slowOutput.plays, 0);
        EXPECT_NE(LogText().find("music " + tune + ": waits for the soundfont\n"), std::string::npos) << LogText();

        slowOutput.ready = true;
        FramesWhileLoading(3);
        EXPECT_EQ(slowOutput.plays, c.plays);
        EXPECT_EQ(MusicPlaying(), c.available);
        const std::string log = LogText();
        const std::size_t waits = log.rfind(": waits for the soundfont");
        const std::size_t then = log.rfind("music " + tune + c.then);
        ASSERT_NE(then, std::string::npos) << log;
        EXPECT_GT(then, waits) << log;
        if (c.available) {
            EXPECT_GT(slowOutput.playedEvents, 0u) << "the tune was laid out before it waited";
        }
    }
}

// What a player does meanwhile: the game ends (a halt) or a new one starts
// (another tune) before the soundfont is there; only the last word counts.
TEST_F(MusicStartTest, AWaitingTuneIsHaltedOrReplacedLikeAPlayingOne)
{
    PlayMusicLooped(tune.c_str());
    HaltMusic();
    EXPECT_FALSE(MusicPlaying());
    HaltMusic();  // nothing more to halt
    slowOutput.ready = true;
    FramesWhileLoading(2);
    EXPECT_EQ(slowOutput.plays, 0);
    std::string log = LogText();
    EXPECT_EQ(log.find("music: halted"), log.rfind("music: halted")) << "halted once\n" << log;
    EXPECT_NE(log.find("music: halted"), std::string::npos) << log;

    EndMusic();
    slowOutput = SlowOutput{};
    StartMusic();
    const std::string other = Write("other.mid", ValidTune());
    PlayMusicLooped(tune.c_str());
    PlayMusicLooped(other.c_str());
    slowOutput.ready = true;
    FramesWhileLoading(2);
    EXPECT_EQ(slowOutput.plays, 1);
    log = LogText();
    EXPECT_NE(log.find("music " + other + ": started"), std::string::npos) << log;
    EXPECT_EQ(log.find("music " + tune + ": started"), std::string::npos) << log;
}

// A file that cannot be read is said at once, as ever; nothing waits.
TEST_F(MusicStartTest, AnUnreadableTuneDoesNotWait)
{
    PlayMusicLooped((dir / "missing.mid").c_str());
    EXPECT_FALSE(MusicPlaying());
    slowOutput.ready = true;
    FramesWhileLoading(2);
    EXPECT_EQ(slowOutput.plays, 0);
    const std::string log = LogText();
    EXPECT_NE(log.find("missing.mid: not played (no such file)"), std::string::npos) << log;
    EXPECT_EQ(log.find("waits"), std::string::npos) << log;
}

}  // namespace

TuneOutput& SystemTuneOutput()
{
    return slowOutput;
}
