// The MIDI timer player: the sequencer advanced by the steady clock on a thread of its own.
#include "midi_timer_player.h"

#include <algorithm>
#include <optional>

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
    wakeMs_ = 0;
    // The thread sleeps while nothing plays: the tune's first note is due now.
    wake_.notify_all();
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
            auto elapsed = static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                         std::chrono::steady_clock::now() - origin_).count());
            // Woken far later than it slept until: a stall, whose time the
            // tune skips.
            const std::int64_t stalled = elapsed - wakeMs_ - std::int64_t{MaxCatchUpMs};
            if (stalled > 0) {
                origin_ += std::chrono::milliseconds(stalled);
                elapsed -= stalled;
            }
            const std::int64_t due = elapsed - static_cast<std::int64_t>(sequencer_.Position());
            if (due > 0) {
                sequencer_.Advance(static_cast<std::uint32_t>(due), sink_);
            }
        }
        // Asleep until the next event is due: an event at millisecond n goes
        // out with the span that ends past it, once n + 1 ms have gone by
        // since the tune began. Nothing to play: asleep until a tune starts
        // or the player ends.
        const std::optional<std::uint64_t> next = sequencer_.NextEventDue();
        if (next) {
            wakeMs_ = static_cast<std::int64_t>(*next) + 1;
            wake_.wait_until(guard, origin_ + std::chrono::milliseconds(wakeMs_));
        } else {
            wake_.wait(guard);
        }
    }
}
