// A tune started before the output is ready (the audio device still being
// opened, the soundfont still loading): the music module alone, over a host
// whose output becomes ready when the test says, frame by frame, whose files
// are held in memory and whose log is a string.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "midi_fixtures.h"
#include "music.h"
#include "tune_output.h"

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

class TestHost final : public MusicHost {
public:
    TuneOutput& Output() override { return output; }
    bool ReadFile(const std::string& path, std::vector<unsigned char>* bytes, std::string* why) override
    {
        const auto file = files.find(path);
        if (file == files.end()) {
            *why = "no such file";
            return false;
        }
        *bytes = file->second;
        return true;
    }
    void Log(const std::string& line) override { log += line + "\n"; }

    SlowOutput output;
    std::map<std::string, Bytes> files;
    std::string log;
};

class MusicStartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.files[tune] = ValidTune();
        music.Start();
        ASSERT_TRUE(host.output.opened);
    }
    void TearDown() override { music.End(); }

    // The music and its output made anew, as at the next start.
    void Restart()
    {
        music.End();
        host.output = SlowOutput{};
        music.Start();
    }

    // Some frames of the game before the output becomes ready.
    void FramesWhileLoading(int frames)
    {
        for (int i = 0; i < frames; ++i) {
            music.Update();
        }
    }

    TestHost host;
    TunePlayer music{host};
    const std::string tune = "tune.mid";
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
        Restart();
        host.output.available = c.available;

        music.Play(tune);
        EXPECT_TRUE(music.Playing());
        FramesWhileLoading(5);
        EXPECT_EQ(host.output.plays, 0);
        EXPECT_NE(host.log.find("music " + tune + ": waits for the soundfont\n"), std::string::npos) << host.log;

        host.output.ready = true;
        FramesWhileLoading(3);
        EXPECT_EQ(host.output.plays, c.plays);
        EXPECT_EQ(music.Playing(), c.available);
        const std::size_t waits = host.log.rfind(": waits for the soundfont");
        const std::size_t then = host.log.rfind("music " + tune + c.then);
        ASSERT_NE(then, std::string::npos) << host.log;
        EXPECT_GT(then, waits) << host.log;
        if (c.available) {
            EXPECT_GT(host.output.playedEvents, 0u) << "the tune was laid out before it waited";
        }
    }
}

// What a player does meanwhile: the game ends (a halt) or a new one starts
// (another tune, readable or not) before the soundfont is there; only the
// last word counts.
TEST_F(MusicStartTest, AWaitingTuneIsHaltedOrReplacedLikeAPlayingOne)
{
    music.Play(tune);
    music.Halt();
    EXPECT_FALSE(music.Playing());
    music.Halt();  // nothing more to halt
    host.output.ready = true;
    FramesWhileLoading(2);
    EXPECT_EQ(host.output.plays, 0);
    EXPECT_EQ(host.log.find("music: halted"), host.log.rfind("music: halted")) << "halted once\n" << host.log;
    EXPECT_NE(host.log.find("music: halted"), std::string::npos) << host.log;

    host.files["other.mid"] = ValidTune();
    const struct {
        const char* replacement;
        int plays;
        const char* then;
    } cases[] = {
        {"other.mid", 1, "music other.mid: started"},
        {"missing.mid", 0, "music missing.mid: not played (no such file)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.replacement);
        Restart();
        host.log.clear();
        music.Play(tune);
        music.Play(c.replacement);
        EXPECT_EQ(music.Playing(), c.plays > 0);
        host.output.ready = true;
        FramesWhileLoading(2);
        EXPECT_EQ(host.output.plays, c.plays);
        EXPECT_NE(host.log.find(c.then), std::string::npos) << host.log;
        EXPECT_EQ(host.log.find("music " + tune + ": started"), std::string::npos) << host.log;
    }
}

// A file that cannot be read is said at once, as ever; nothing waits.
TEST_F(MusicStartTest, AnUnreadableTuneDoesNotWait)
{
    music.Play("missing.mid");
    EXPECT_FALSE(music.Playing());
    host.output.ready = true;
    FramesWhileLoading(2);
    EXPECT_EQ(host.output.plays, 0);
    EXPECT_NE(host.log.find("missing.mid: not played (no such file)"), std::string::npos) << host.log;
    EXPECT_EQ(host.log.find("waits"), std::string::npos) << host.log;
}

}  // namespace
