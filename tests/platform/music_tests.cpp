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
#include "music.h"
#include "platform.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<unsigned char>;

void Append(Bytes& out, std::initializer_list<int> bytes)
{
    for (const int b : bytes) {
        out.push_back(static_cast<unsigned char>(b));
    }
}

void AppendBig(Bytes& out, std::uint32_t value, int count)
{
    for (int i = count - 1; i >= 0; --i) {
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
    }
}

Bytes Chunk(const char* type, const Bytes& body)
{
    Bytes out(type, type + 4);
    AppendBig(out, static_cast<std::uint32_t>(body.size()), 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes Header(int format, int tracks, int division)
{
    Bytes body;
    AppendBig(body, static_cast<std::uint32_t>(format), 2);
    AppendBig(body, static_cast<std::uint32_t>(tracks), 2);
    AppendBig(body, static_cast<std::uint32_t>(division), 2);
    return Chunk("MThd", body);
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// Two bars of loud piano chords at 120 bpm, 480 ticks a quarter note; the
// second note-on of each chord uses running status.
Bytes TuneTrack()
{
    Bytes t;
    Append(t, {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});  // tempo 500000 us
    Append(t, {0x00, 0xC0, 0x00});                          // piano
    for (int beat = 0; beat < 8; ++beat) {
        const int note = 60 + (beat % 4) * 2;
        Append(t, {0x00, 0x90, note, 0x70, 0x00, note + 4, 0x70});
        Append(t, {0x83, 0x60, 0x80, note, 0x40, 0x00, 0x80, note + 4, 0x40});  // 480 ticks later
    }
    Append(t, {0x00, 0xFF, 0x2F, 0x00});
    return Chunk("MTrk", t);
}

Bytes ValidTune()
{
    return Join({Header(0, 1, 480), TuneTrack()});
}

Bytes TrackOf(std::initializer_list<int> events)
{
    Bytes t;
    Append(t, events);
    return Chunk("MTrk", t);
}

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

TEST(CheckMidiData, AcceptsWellFormedFiles)
{
    const Bytes unknownChunk = Chunk("XFIH", Bytes{1, 2, 3});
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {
        {"format 0", ValidTune()},
        {"format 1, two tracks, an unknown chunk between",
         Join({Header(1, 2, 96), TuneTrack(), unknownChunk, TrackOf({0x00, 0xFF, 0x2F, 0x00})})},
        {"sysex and an empty meta event", Join({Header(0, 1, 96), TrackOf({0x00, 0xF0, 0x03, 0x7E, 0x7F, 0xF7, 0x00,
                                                                          0xFF, 0x01, 0x00, 0x60, 0xFF, 0x2F, 0x00})})},
        {"track without an end marker", Join({Header(0, 1, 96), TrackOf({0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0})})},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_TRUE(CheckMidiData(c.bytes.data(), c.bytes.size(), &why)) << c.name << ": " << why;
    }
}

// Besides files that are not MIDI at all, this rejects every file that
// FluidSynth's player fails to read, or reads as a tune of no length: looped,
// those would spin the audio thread for ever.
TEST(CheckMidiData, RejectsWhatThePlayerCannotLoopThrough)
{
    const Bytes tune = ValidTune();
    Bytes manyTracks = Header(1, 129, 96);
    for (int i = 0; i < 129; ++i) {
        const Bytes track = TrackOf({0x60, 0xFF, 0x2F, 0x00});
        manyTracks.insert(manyTracks.end(), track.begin(), track.end());
    }
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"a RIFF file", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 4, 'W', 'A', 'V', 'E', 0, 0}},
        {"header only", Header(0, 1, 480)},
        {"header cut short", Bytes(tune.begin(), tune.begin() + 10)},
        {"header length 5", Join({Chunk("MThd", Bytes{0, 0, 0, 1, 0x01}), TuneTrack()})},
        {"header length 8", Join({Chunk("MThd", Bytes{0, 0, 0, 1, 0x01, 0xE0, 0, 0}), TuneTrack()})},
        {"header length past the end", Bytes{'M', 'T', 'h', 'd', 0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1, 1, 0xE0}},
        {"format 2", Join({Header(2, 1, 480), TuneTrack()})},
        {"no tracks", Join({Header(1, 0, 480), TuneTrack()})},
        {"SMPTE timing", Join({Header(0, 1, 0xE728), TuneTrack()})},
        {"zero division", Join({Header(0, 1, 0), TuneTrack()})},
        {"fewer tracks than the header says", Join({Header(1, 2, 480), TuneTrack()})},
        {"129 tracks", manyTracks},
        {"a chunk whose name is not text", Join({Header(0, 1, 96), Chunk("\x80XYZ", Bytes{1}), TuneTrack()})},
        {"track cut short", Bytes(tune.begin(), tune.end() - 5)},
        {"delta time of five bytes", Join({Header(0, 1, 96), TrackOf({0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 1})})},
        {"data byte without a status", Join({Header(0, 1, 96), TrackOf({0x00, 60, 100, 0x00, 0xFF, 0x2F, 0x00})})},
        {"note-on missing its velocity", Join({Header(0, 1, 96), TrackOf({0x00, 0x90, 60})})},
        {"status byte inside a note", Join({Header(0, 1, 96), TrackOf({0x00, 0x90, 60, 0x90, 0x00, 0xFF, 0x2F, 0x00})})},
        {"meta event past its track", Join({Header(0, 1, 96), TrackOf({0x00, 0xFF, 0x01, 0x10, 'a', 'b'})})},
        {"sysex past its track", Join({Header(0, 1, 96), TrackOf({0x00, 0xF0, 0x7F, 0x01})})},
        {"system message in a track", Join({Header(0, 1, 96), TrackOf({0x00, 0xF2, 0x00, 0x00, 0x00, 0xFF, 0x2F, 0x00})})},
        {"escaped event", Join({Header(0, 1, 96), TrackOf({0x00, 0xF7, 0x01, 0x7F, 0x60, 0xFF, 0x2F, 0x00})})},
        {"end of track with data", Join({Header(0, 1, 96), TrackOf({0x00, 0x90, 60, 100, 0x60, 0xFF, 0x2F, 0x01, 0x00})})},
        {"tempo of two bytes",
         Join({Header(0, 1, 96), TrackOf({0x00, 0xFF, 0x51, 0x02, 0x07, 0xA1, 0x60, 0xFF, 0x2F, 0x00})})},
        {"tempo of zero", Join({Header(0, 1, 96), TrackOf({0x00, 0xFF, 0x51, 0x03, 0, 0, 0, 0x60, 0xFF, 0x2F, 0x00})})},
        {"time signature of three bytes",
         Join({Header(0, 1, 96), TrackOf({0x00, 0xFF, 0x58, 0x03, 4, 2, 24, 0x60, 0xFF, 0x2F, 0x00})})},
        {"a tune that lasts no time",
         Join({Header(1, 2, 96), TrackOf({0x00, 0x90, 60, 100, 0x00, 0xFF, 0x2F, 0x00}), TrackOf({0x00, 0xFF, 0x2F, 0x00})})},
        // The player drops a marker, and its time with it.
        {"a tune whose only time is before a marker",
         Join({Header(0, 1, 96), TrackOf({0x00, 0x90, 60, 100, 0x60, 0xFF, 0x06, 0x01, 'm'})})},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_FALSE(CheckMidiData(c.bytes.data(), c.bytes.size(), &why)) << c.name;
        EXPECT_FALSE(why.empty()) << c.name;
    }
}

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
