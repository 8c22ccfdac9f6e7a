// The music: reading the tune's file and saying why not, the synth on SDL's
// dummy and disk drivers and without a device, the loop and the stop as
// heard in the rendered sound, and no file holding up the game.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <SDL.h>
#include <sys/stat.h>

#include "game_music.h"
#include "log.h"
#include "midi_fixtures.h"
#include "linux/soundfont.h"
#include "linux/synth_fluidsynth.h"
#include "system_operations.h"
#include "sdl_audio/synth.h"
#include "sdl_audio/synth_audio.h"
#include "temp_folder.h"
#include "tune_file.h"

namespace fs = std::filesystem;

namespace {

using namespace midi_fixtures;

class MusicFileTest : public ::testing::Test {
protected:
    void SetUp() override { LogOpen((dir / "Log.txt").c_str(), LogMode::Recreate); }
    void TearDown() override
    {
        EndMusic();
        LogClose();
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
        unsetenv("MOONLINE_SOUNDFONT");
    }

    std::string Write(const char* name, const Bytes& bytes) const { return WriteBytes(dir / name, bytes); }

    std::string LogText() const { return TextOf(dir / "Log.txt"); }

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

    TempFolder folder{"moonline-music"};
    const fs::path& dir = folder.path();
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

    // A named pipe is refused, not waited on for a writer.
    const fs::path pipe = dir / "pipe.mid";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_FALSE(ReadMidiFile(pipe.string(), &read, &why));
    EXPECT_EQ(why, "not a plain file");

    // A path that cannot be looked at says the system's own reason.
    fs::create_symlink(dir / "loop-b.mid", dir / "loop-a.mid");
    fs::create_symlink(dir / "loop-a.mid", dir / "loop-b.mid");
    EXPECT_FALSE(ReadMidiFile((dir / "loop-a.mid").string(), &read, &why));
    EXPECT_EQ(why, std::strerror(ELOOP));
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

// The game's first frame may start the tune while the device is still
// being opened and the soundfont loaded beside it: the frames go on, and
// the tune is heard once they are ready.
TEST_F(MusicFileTest, ATuneStartedAtOnceIsHeardOnceTheSynthIsReady)
{
    const fs::path raw = dir / "out.raw";
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    if (!StartOn("disk")) {
        GTEST_SKIP() << "no soundfont on this machine";
    }
    const std::string tune = Write("tune.mid", ValidTune());
    PlayMusicLooped(tune.c_str());
    EXPECT_TRUE(MusicPlaying());

    // Frames of 16 ms until a few buffers of sound have reached the file.
    const auto loudest = [&raw] {
        std::ifstream in(raw, std::ios::binary);
        float peak = 0.0F;
        float sample = 0.0F;
        while (in.read(reinterpret_cast<char*>(&sample), sizeof sample)) {
            peak = std::max(peak, std::fabs(sample));
        }
        return peak;
    };
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (loudest() < 0.05F && std::chrono::steady_clock::now() < giveUp) {
        UpdateMusic();
        SDL_Delay(16);
    }
    EXPECT_GE(loudest(), 0.05F) << LogText();
    EXPECT_TRUE(MusicPlaying());
    const std::string log = LogText();
    EXPECT_NE(log.find("music " + tune + ": started"), std::string::npos) << log;
    EXPECT_LT(log.find("audio: device open"), log.find("music " + tune + ": started")) << log;
}

// Ends the whole test program, failing, when the call it watches over has
// not returned within its bound: a hang fails the test instead of hanging it.
class Watchdog {
public:
    Watchdog(std::string what, std::chrono::milliseconds bound)
        : thread_([this, what = std::move(what), bound] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (!done_changed_.wait_for(lock, bound, [this] { return done_; })) {
                  std::fprintf(stderr, "watchdog: %s did not return within %lld ms\n", what.c_str(),
                               static_cast<long long>(bound.count()));
                  std::fflush(stderr);
                  std::_Exit(1);
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        done_changed_.notify_one();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_changed_;
    bool done_ = false;
    std::thread thread_;
};

// Far above what either call takes (well under 2 ms; see the benchmarks),
// far below for ever.
constexpr std::chrono::milliseconds CallBound{3000};

std::vector<fs::path> TunesIn(const fs::path& folder)
{
    std::vector<fs::path> files;
    if (fs::is_directory(folder)) {
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            if (entry.is_regular_file() && entry.path().extension() != ".md") {
                files.push_back(entry.path());
            }
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Every seed and regression of the music's fuzz target (the three tunes that
// once froze the game among them) on a real audio thread: PlayMusicLooped
// and HaltMusic return in time, and the audio callback keeps running
// meanwhile, tune or no tune.
TEST_F(MusicFileTest, NoFileHoldsUpPlayOrHaltOrTheAudioThread)
{
    const fs::path raw = dir / "out.raw";
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    if (!StartOn("disk")) {
        GTEST_SKIP() << "no soundfont on this machine";
    }
    ASSERT_TRUE(MusicAvailable()) << LogText();
    std::vector<fs::path> tunes = TunesIn(fs::path(MOONLINE_FUZZ_DIR) / "midi_corpus");
    const std::vector<fs::path> regressions = TunesIn(fs::path(MOONLINE_FUZZ_DIR) / "midi_regressions");
    tunes.insert(tunes.end(), regressions.begin(), regressions.end());
    ASSERT_GE(tunes.size(), 4u) << "no corpus in " << MOONLINE_FUZZ_DIR;

    const auto rendered = [&raw] { return fs::exists(raw) ? fs::file_size(raw) : 0; };
    // Eight buffers of 512 stereo float frames.
    const std::uintmax_t someBuffers = 8 * 512 * 2 * sizeof(float);
    const auto expectTheCallbackRuns = [&](const std::string& what) {
        const Watchdog watchdog("the audio callback " + what, std::chrono::milliseconds(5000));
        const std::uintmax_t from = rendered();
        while (rendered() < from + someBuffers) {
            SDL_Delay(5);
        }
    };
    for (const fs::path& tune : tunes) {
        {
            const Watchdog watchdog("PlayMusicLooped(" + tune.filename().string() + ")", CallBound);
            PlayMusicLooped(tune.c_str());
        }
        expectTheCallbackRuns("with " + tune.filename().string());
        {
            const Watchdog watchdog("HaltMusic after " + tune.filename().string(), CallBound);
            HaltMusic();
        }
        EXPECT_FALSE(MusicPlaying()) << tune;
    }
    expectTheCallbackRuns("after the last tune");
    EXPECT_NE(LogText().find("freeze-xfih-after-header.mid: started"), std::string::npos) << LogText();
}

// The audio device's thread stops before anything it reads goes, however
// the process ends: an exit() while the densest tune plays (each buffer
// then takes long) used to leave the callback reading the tune as the exit
// handlers freed it.
TEST_F(MusicFileTest, AnExitWhileTheTunePlaysStopsTheAudioThreadFirst)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv("SDL_DISKAUDIOFILE", (dir / "out.raw").c_str(), 1);
    if (!StartOn("disk")) {
        GTEST_SKIP() << "no soundfont on this machine";
    }
    EndMusic();
    const fs::path densest = fs::path(MOONLINE_FUZZ_DIR) / "midi_corpus" / "densest.mid";
    const fs::path raw = dir / "out.raw";
    EXPECT_EXIT(
        {
            // The disk driver without its wait: the callback runs all the
            // time, so the exit finds it at work.
            setenv("SDL_DISKAUDIODELAY", "0", 1);
            StartMusic();
            PlayMusicLooped(densest.c_str());
            if (!MusicPlaying()) {
                std::_Exit(2);
            }
            while (!fs::exists(raw) || fs::file_size(raw) < 64 * 1024) {
                SDL_Delay(1);
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// Rendered a block of the synth at a time, the tune sounds exactly as it
// does with each event sent at its own frame: the synth takes what it is
// sent only at its block edges anyway. Buffers of the callback's 512 frames,
// and of 100, which do not keep to those edges.
TEST_F(MusicFileTest, EventsSentABlockAtATimeSoundAsAtTheirOwnFrames)
{
    const std::string tune = std::string(MOONLINE_BUILD_DATA) + "/kusomusic.mid";
    if (!fs::exists(tune)) {
        GTEST_SKIP() << "no " << tune;
    }
    // Sends each event at its own frame: the buffer rendered up to it first.
    class ExactSink final : public MidiSink {
    public:
        void Send(std::uint32_t offset, MidiMessage message) override
        {
            RenderUpTo(static_cast<int>(std::min<std::uint32_t>(offset, static_cast<std::uint32_t>(frames))));
            SendToSynth(message);
        }
        void RenderUpTo(int frame)
        {
            if (frame > rendered) {
                RenderSynth(out + 2 * rendered, frame - rendered);
                rendered = frame;
            }
        }
        float* out = nullptr;
        int frames = 0;
        int rendered = 0;
    };
    constexpr std::size_t Seconds = 40;  // past the loop seam at 38.4 s
    for (const int frames : {512, 100}) {
        SCOPED_TRACE(frames);
        const std::size_t buffers = Seconds * MusicSampleRate / static_cast<std::size_t>(frames);
        std::vector<float> blocks(2 * static_cast<std::size_t>(frames) * buffers);
        StartMusicWithoutDevice();
        if (!MusicAvailable()) {
            GTEST_SKIP() << "no soundfont on this machine";
        }
        PlayMusicLooped(tune.c_str());
        ASSERT_TRUE(MusicPlaying()) << LogText();
        for (std::size_t b = 0; b < buffers; ++b) {
            RenderMusic(blocks.data() + 2 * static_cast<std::size_t>(frames) * b, frames);
        }
        EndMusic();

        // On Linux the synth's load has ended when BeginLoadSynth returns.
        BeginLoadSynth(MusicSampleRate);
        bool loaded = false;
        ASSERT_TRUE(SynthLoadEnded(&loaded) && loaded);
        TuneFile file;
        std::string why;
        ASSERT_TRUE(ReadMidiFile(tune, &file.bytes, &why) && LayOutTune(MusicSampleRate, &file, &why)) << why;
        MidiSequencer sequencer;
        ExactSink sink;
        sequencer.Start(&file.schedule, sink);
        std::vector<float> exact(blocks.size());
        for (std::size_t b = 0; b < buffers; ++b) {
            sink.out = exact.data() + 2 * static_cast<std::size_t>(frames) * b;
            sink.frames = frames;
            sink.rendered = 0;
            sequencer.Advance(static_cast<std::uint32_t>(frames), sink);
            sink.RenderUpTo(frames);
        }
        ReleaseSynth();
        std::size_t first = 0;
        while (first < exact.size() && std::memcmp(&exact[first], &blocks[first], sizeof(float)) == 0) {
            ++first;
        }
        EXPECT_EQ(first, exact.size()) << "the sounds part at frame " << first / 2;
    }
}

// Renders `seconds` of the playing tune in 512-frame buffers, as the audio
// callback does: the left channel of each frame.
std::vector<float> RenderLeft(std::size_t frames)
{
    std::vector<float> left;
    std::vector<float> buffer(2 * 512);
    while (left.size() < frames) {
        RenderMusic(buffer.data(), 512);
        for (std::size_t i = 0; i < 512; ++i) {
            left.push_back(buffer[2 * i]);
        }
    }
    left.resize(frames);
    return left;
}

// One note at the beginning, an eighth of the tune long, and a quiet rest:
// four quarter notes of 1486077 us make 262144 frames, a whole number of
// the synth's 64-frame blocks, so that both passes fall on its blocks alike.
Bytes NoteAndRestTune(int program, bool noteOff)
{
    Bytes t;
    Append(t, {0x00, 0xFF, 0x51, 0x03, 0x16, 0xAC, 0xFD});  // 1486077 us a quarter
    Append(t, {0x00, 0xC0, program, 0x00, 0x90, 60, 110});
    if (noteOff) {
        Append(t, {0x81, 0x70, 0x80, 60, 0});  // 240 ticks later
    }
    PutVariableLength(t, noteOff ? 1680 : 1920);
    Append(t, {0xFF, 0x2F, 0x00});
    return Join({Header(0, 1, 480), Chunk("MTrk", t)});
}

float Peak(const std::vector<float>& sound, std::size_t from, std::size_t to)
{
    float peak = 0.0F;
    for (std::size_t i = from; i < to; ++i) {
        peak = std::max(peak, std::fabs(sound[i]));
    }
    return peak;
}

// The tune's second and third passes are its first again, each exactly one
// tune length later, to the frame: no gap and no shift at the loop.
TEST_F(MusicFileTest, EachPassIsTheFirstAgainOneTuneLengthLater)
{
    StartMusicWithoutDevice();
    if (!MusicAvailable()) {
        GTEST_SKIP() << "no soundfont on this machine";
    }
    constexpr std::size_t Length = 262144;
    PlayMusicLooped(Write("note.mid", NoteAndRestTune(0, true)).c_str());
    ASSERT_TRUE(MusicPlaying()) << LogText();
    const std::vector<float> sound = RenderLeft(3 * Length);

    ASSERT_GT(Peak(sound, 0, 4096), 0.02F) << "the note at the beginning";
    ASSERT_LT(Peak(sound, Length - 4096, Length), 1e-6F) << "died away before the loop";
    // The largest difference between pass `pass` and the first, laid one
    // tune length and `shift` frames apart.
    const auto difference = [&sound](std::size_t pass, int shift) {
        float most = 0.0F;
        for (std::size_t i = 64; i < Length - 64; ++i) {
            const std::size_t at = (pass - 1) * Length + i + static_cast<std::size_t>(shift);
            most = std::max(most, std::fabs(sound[at] - sound[i]));
        }
        return most;
    };
    // Laid exactly one tune length apart the passes match but for a trace
    // (the chorus sweeps on through the loop); one frame off, they do not.
    const float peak = Peak(sound, 0, Length);
    for (std::size_t pass = 2; pass <= 3; ++pass) {
        EXPECT_LT(difference(pass, 0), 0.035F * peak) << "pass " << pass;
        for (const int shift : {-64, -1, 1, 64}) {
            EXPECT_GT(difference(pass, shift), 0.1F * peak) << "pass " << pass << ", shifted by " << shift;
        }
    }
}

// However many notes a tune holds at once, the synth sounds at most 64
// voices: what bounds the audio callback's time in every buffer. A chord of
// a hundred notes needs more than that.
TEST_F(MusicFileTest, TheSynthSoundsAtMost64Voices)
{
    StartMusicWithoutDevice();
    if (!MusicAvailable()) {
        GTEST_SKIP() << "no soundfont on this machine";
    }
    Bytes t;
    Append(t, {0x00, 0x90, 20, 100});
    for (int note = 21; note < 120; ++note) {
        Append(t, {0x00, note, 100});  // running status, all at tick 0
    }
    Append(t, {0x87, 0x40, 0xFF, 0x2F, 0x00});  // two seconds long
    PlayMusicLooped(Write("chord.mid", Join({Header(0, 1, 480), Chunk("MTrk", t)})).c_str());
    ASSERT_TRUE(MusicPlaying()) << LogText();
    RenderLeft(4096);
    EXPECT_EQ(SynthVoicesSounding(), 64);
}

// A new tune, or a halt, stops every note of the old one: an organ note held
// for ever is not heard in the rest at the beginning of the next tune.
TEST_F(MusicFileTest, NoNoteHangsIntoTheNextTune)
{
    StartMusicWithoutDevice();
    if (!MusicAvailable()) {
        GTEST_SKIP() << "no soundfont on this machine";
    }
    const std::string held = Write("held.mid", NoteAndRestTune(19, false));
    // Half a second's rest, then a note.
    const std::string lateNote =
        Write("late.mid", Join({Header(0, 1, 480), TrackOf({0x83, 0x60, 0x90, 64, 100, 0x83, 0x60, 0xFF, 0x2F, 0x00})}));

    for (const bool halt : {false, true}) {
        PlayMusicLooped(held.c_str());
        const std::vector<float> holding = RenderLeft(44100);
        ASSERT_GT(Peak(holding, 40000, 44100), 0.01F) << "the note is held";
        if (halt) {
            HaltMusic();
            RenderLeft(512);  // the fade
        }
        PlayMusicLooped(lateNote.c_str());
        const std::vector<float> rest = RenderLeft(22050);
        // Held, the organ would sound at 0.09 all through; what little is
        // left is 40 dB and more down, and dies away.
        EXPECT_LT(Peak(rest, 0, 21500), 1e-3F) << (halt ? "after a halt" : "after a new tune");
        EXPECT_LT(Peak(rest, 11025, 21500), 1e-4F) << (halt ? "after a halt" : "after a new tune");
        HaltMusic();
        RenderLeft(44100);
    }
}

}  // namespace
