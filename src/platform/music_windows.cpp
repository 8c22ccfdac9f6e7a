// The tune on Windows: the system's MIDI output (midi_out_windows.h), fed
// by a music thread of our own, so that it plays on while the window is
// inactive and the game holds.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "log.h"
#include "midi_out_windows.h"
#include "music.h"
#include "paths.h"
#include "platform.h"

namespace {

// How often the music thread wakes to send what has come due.
constexpr std::chrono::milliseconds MusicThreadStep{2};

struct WindowsMusic {
    bool outputOpen = false;
    std::thread thread;
    std::atomic<bool> stopThread{false};
    // Guards `playing` and the tune the music thread reads.
    std::mutex lock;
    bool playing = false;
};

WindowsMusic music;

// Every note off and every sound cut on all sixteen channels, controllers
// back to their defaults: nothing hangs after a halt.
void SilenceAllChannels()
{
    constexpr std::uint8_t AllSoundOff = 120;
    constexpr std::uint8_t ResetControllers = 121;
    constexpr std::uint8_t AllNotesOff = 123;
    for (std::uint8_t channel = 0; channel < 16; ++channel) {
        const auto control = static_cast<std::uint8_t>(0xB0u | channel);
        SendMidiShort(control, AllSoundOff, 0);
        SendMidiShort(control, AllNotesOff, 0);
        SendMidiShort(control, ResetControllers, 0);
    }
}

void RunMusicThread()
{
    while (!music.stopThread.load()) {
        {
            std::lock_guard<std::mutex> guard(music.lock);
        }
        std::this_thread::sleep_for(MusicThreadStep);
    }
}

}  // namespace

void StartMusic()
{
    std::string what;
    if (!OpenMidiOut(&what)) {
        LogLine("music: %s; the game runs silent", what.c_str());
        return;
    }
    music.outputOpen = true;
    LogLine("music: output through %s", what.c_str());
    BeginFineTimer();
    music.stopThread = false;
    music.thread = std::thread(RunMusicThread);
}

void EndMusic()
{
    HaltMusic();
    if (music.thread.joinable()) {
        music.stopThread = true;
        music.thread.join();
    }
    EndFineTimer();
    CloseMidiOut();
    music.outputOpen = false;
}

bool MusicAvailable()
{
    return music.outputOpen;
}

bool MusicPlaying()
{
    std::lock_guard<std::mutex> guard(music.lock);
    return music.playing;
}

void PlayMusicLooped(const char* path)
{
    HaltMusic();
    const std::string filePath = MapGamePath(path);
    if (!MusicAvailable()) {
        LogLine("music %s: not played (no MIDI output device)", filePath.c_str());
        return;
    }
    LogLine("music %s: not played (no sequencer yet)", filePath.c_str());
}

void HaltMusic()
{
    bool wasPlaying = false;
    {
        std::lock_guard<std::mutex> guard(music.lock);
        wasPlaying = music.playing;
        music.playing = false;
        if (wasPlaying) {
            SilenceAllChannels();
        }
    }
    if (wasPlaying) {
        LogLine("music: halted");
    }
}
