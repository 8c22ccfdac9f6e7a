#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <SDL.h>

#include "log.h"
#include "midi_fixtures.h"
#include "music.h"
#include "platform.h"

namespace fs = std::filesystem;

namespace {

using namespace midi_fixtures;

class MusicFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "moonline-music-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        LogOpen((dir / "Log.txt").c_str(), LogMode::Recreate);
    }
    void TearDown() override
    {
        EndMusic();
        LogClose();
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
        unsetenv("MOONLINE_SOUNDFONT");
        fs::remove_all(dir);
    }

    std::string Write(const char* name, const Bytes& bytes) const
    {
        const fs::path path = dir / name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }

    std::string LogText() const
    {
        std::ifstream in(dir / "Log.txt");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Starts the synth on SDL's given audio driver; false when this machine
    // has no soundfont to start it with.
    bool StartOn(const char* driver)
    {
        setenv("SDL_AUDIODRIVER", driver, 1);
        std::string why;
        if (FindSoundFont(&why).empty()) {
            return false;
        }
        StartMusic();
        return true;
    }

    fs::path dir;
};

TEST_F(MusicFileTest, ReadMidiFileReadsPlainFilesAndSaysWhyNot)
{
    const Bytes tune = ValidTune();
    Bytes read;
    std::string why;
    ASSERT_TRUE(ReadMidiFile(Write("tune.mid", tune), &read, &why)) << why;
    EXPECT_EQ(read, tune);

    EXPECT_FALSE(ReadMidiFile((dir / "missing.mid").string(), &read, &why));
    EXPECT_EQ(why, "no such file");
    EXPECT_FALSE(ReadMidiFile(dir.string(), &read, &why));
    EXPECT_EQ(why, "not a plain file");
}

TEST_F(MusicFileTest, WithoutSoundEveryFileIsCheckedAndTheReasonLogged)
{
    const std::string good = Write("good.mid", ValidTune());
    const std::string bad = Write("bad.mid", Bytes{'M', 'T', 'h', 'd', 0, 0});
    const std::string empty = Write("empty.mid", {});
    PlayMusicLooped((dir / "missing.mid").c_str());
    PlayMusicLooped(bad.c_str());
    PlayMusicLooped(empty.c_str());
    PlayMusicLooped(good.c_str());
    HaltMusic();
    EXPECT_FALSE(MusicPlaying());

    const std::string log = LogText();
    EXPECT_NE(log.find("missing.mid: not played (no such file)"), std::string::npos) << log;
    EXPECT_NE(log.find("bad.mid: not played (not a standard MIDI file"), std::string::npos) << log;
    EXPECT_NE(log.find("empty.mid: not played (not a standard MIDI file: empty file)"), std::string::npos) << log;
    EXPECT_NE(log.find("good.mid: not played (no sound)"), std::string::npos) << log;
    EXPECT_EQ(log.find("halted"), std::string::npos) << log;
}

TEST_F(MusicFileTest, GameStylePathsAreMapped)
{
    fs::create_directory(dir / "data");
    Write("data/tune.mid", ValidTune());
    const fs::path old = fs::current_path();
    fs::current_path(dir);
    PlayMusicLooped("data\\tune.mid");
    fs::current_path(old);
    EXPECT_NE(LogText().find("music data/tune.mid: not played (no sound)"), std::string::npos) << LogText();
}

TEST_F(MusicFileTest, NoAudioDriverOrNoSoundFontMeansSilenceAndALogLine)
{
    setenv("SDL_AUDIODRIVER", "nonexistent", 1);
    StartMusic();
    EXPECT_FALSE(MusicAvailable());
    EndMusic();

    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("MOONLINE_SOUNDFONT", (dir / "none.sf2").c_str(), 1);
    StartMusic();
    EXPECT_FALSE(MusicAvailable());
    const Bytes notASoundFont = {'R', 'I', 'F', 'F', 0, 0, 0, 0};
    setenv("MOONLINE_SOUNDFONT", Write("broken.sf2", notASoundFont).c_str(), 1);
    StartMusic();
    EXPECT_FALSE(MusicAvailable());

    const std::string log = LogText();
    EXPECT_NE(log.find("audio: none"), std::string::npos) << log;
    EXPECT_NE(log.find("soundfont: none (MOONLINE_SOUNDFONT names"), std::string::npos) << log;
    EXPECT_NE(log.find("broken.sf2: not loaded"), std::string::npos) << log;
}

TEST_F(MusicFileTest, PlayReplacesTheTuneAndHaltStopsIt)
{
    if (!StartOn("dummy")) {
        GTEST_SKIP() << "no soundfont on this machine";
    }
    ASSERT_TRUE(MusicAvailable()) << LogText();
    const std::string tune = Write("tune.mid", ValidTune());

    PlayMusicLooped(tune.c_str());
    EXPECT_TRUE(MusicPlaying());
    PlayMusicLooped(tune.c_str());
    EXPECT_TRUE(MusicPlaying());
    // A failed start still stops what played before.
    PlayMusicLooped((dir / "missing.mid").c_str());
    EXPECT_FALSE(MusicPlaying());

    PlayMusicLooped(tune.c_str());
    HaltMusic();
    EXPECT_FALSE(MusicPlaying());
    HaltMusic();

    const std::string log = LogText();
    const std::string started = "music " + tune + ": started";
    std::size_t count = 0;
    for (std::size_t at = log.find(started); at != std::string::npos; at = log.find(started, at + 1)) {
        ++count;
    }
    EXPECT_EQ(count, 3u) << log;
    EXPECT_EQ(log.find("music: halted"), log.rfind("music: halted")) << "halted once only\n" << log;
    EXPECT_NE(log.find("music: halted"), std::string::npos) << log;
}

// The disk driver writes what the callback renders into a file, in real
// time: sound while the tune plays, exact silence once it is halted.
TEST_F(MusicFileTest, TheTuneIsRenderedAndHaltingSilencesIt)
{
    const fs::path raw = dir / "out.raw";
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    if (!StartOn("disk")) {
        GTEST_SKIP() << "no soundfont on this machine";
    }
    ASSERT_TRUE(MusicAvailable()) << LogText();

    SDL_Delay(100);
    const auto beforeTune = fs::file_size(raw);
    PlayMusicLooped(Write("tune.mid", ValidTune()).c_str());
    SDL_Delay(700);
    HaltMusic();
    const auto atHalt = fs::file_size(raw);
    SDL_Delay(400);
    EndMusic();

    std::ifstream in(raw, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    const std::size_t tuneFrom = beforeTune / sizeof(float);
    // Buffers rendered before the halt may reach the file just after it.
    const std::size_t silentFrom = atHalt / sizeof(float) + 4 * 512 * 2;
    ASSERT_GT(samples.size(), silentFrom + 512) << "too little written after the halt";

    float before = 0.0F;
    float playing = 0.0F;
    float after = 0.0F;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const float level = std::fabs(samples[i]);
        if (i < tuneFrom) {
            before = std::max(before, level);
        } else if (i < atHalt / sizeof(float)) {
            playing = std::max(playing, level);
        } else if (i >= silentFrom) {
            after = std::max(after, level);
        }
    }
    EXPECT_EQ(before, 0.0F);
    EXPECT_GT(playing, 0.05F);
    EXPECT_LE(playing, 1.0F) << "the tune clips";
    EXPECT_EQ(after, 0.0F);
}

}  // namespace
