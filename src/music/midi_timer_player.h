// Plays a tune laid out in milliseconds on a thread of its own, for a MIDI
// output that takes each message when it is due (the system's MIDI output
// on Windows). The thread sleeps until the tune's next event is due and
// hands the sink what has come due by the steady clock since the tune
// began, so late wake-ups do not add up and the loop keeps exact time
// however long it runs; with no tune playing it sleeps until one starts.
// It plays on whatever the game thread does, a hold while the window is
// inactive included.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "midi_sequencer.h"

class MidiTimerPlayer {
public:
    // After a stall longer than this (a suspended machine, a debugger), the
    // tune goes on from where it stood instead of rushing out what it missed.
    static constexpr std::uint32_t MaxCatchUpMs = 100;

    explicit MidiTimerPlayer(MidiSink& sink) : sink_(sink) {}
    ~MidiTimerPlayer() { End(); }
    MidiTimerPlayer(const MidiTimerPlayer&) = delete;
    MidiTimerPlayer& operator=(const MidiTimerPlayer&) = delete;

    // Starts the thread; nothing plays yet.
    void Begin();
    // Stops any tune (every channel off) and ends the thread.
    void End();

    // Plays `schedule` (laid out at 1000 units a second) from its beginning,
    // in a loop, after stopping what played. The previous schedule comes back
    // in *schedule, to be kept or freed by the caller outside the lock.
    void Play(MidiSchedule* schedule);
    // Stops the tune, every channel off; true when one played.
    bool Stop();
    bool Playing();

private:
    void Run();

    MidiSink& sink_;
    std::mutex lock_;  // guards everything below, and every call of the sink
    std::condition_variable wake_;
    MidiSequencer sequencer_;
    std::chrono::steady_clock::time_point origin_;
    // When the thread meant to wake last, in milliseconds since origin_.
    std::int64_t wakeMs_ = 0;
    bool ending_ = false;
    std::thread thread_;
};
