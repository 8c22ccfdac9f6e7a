// The MIDI timer player: the sequencer advanced by the steady clock on a thread of its own.
#include "midi_timer_player.h"

#include <algorithm>

namespace {
constexpr std::chrono::milliseconds WakeEvery{1};
}

void MidiTimerPlayer::Begin()
{
    if (thread_.joinable()) {
        return;
    }
    {
        std::lock_guard<std::mutex> guard(lock_);
        ending_ = false;
    }
    thread_ = std::thread([this] { Run(); });
}

void MidiTimerPlayer::End()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        sequencer_.Stop(sink_);
        ending_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void MidiTimerPlayer::Play(MidiSchedule* schedule)
{
    std::lock_guard<std::mutex> guard(lock_);
    sequencer_.Start(schedule, sink_);
    origin_ = std::chrono::steady_clock::now();
}

bool MidiTimerPlayer::Stop()
{
    std::lock_guard<std::mutex> guard(lock_);
    return sequencer_.Stop(sink_);
}

bool MidiTimerPlayer::Playing()
{
    std::lock_guard<std::mutex> guard(lock_);
    return sequencer_.Playing();
}

void MidiTimerPlayer::Run()
{
    std::unique_lock<std::mutex> guard(lock_);
    while (!ending_) {
        if (sequencer_.Playing()) {
            const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - origin_).count();
            const auto played = static_cast<std::int64_t>(sequencer_.Position());
            std::int64_t due = static_cast<std::int64_t>(elapsed) - played;
            if (due > std::int64_t{MaxCatchUpMs}) {
                origin_ += std::chrono::milliseconds(due - std::int64_t{MaxCatchUpMs});
                due = MaxCatchUpMs;
            }
            if (due > 0) {
                sequencer_.Advance(static_cast<std::uint32_t>(due), sink_);
            }
        }
        wake_.wait_for(guard, WakeEvery);
    }
}
