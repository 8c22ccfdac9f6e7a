// The MIDI sequencer: plays a read tune in a loop on one clock (sample frames
// for an audio callback, milliseconds for a timer), handing the events due in
// each span of that clock to a sink. Pure C++: the sink is whatever makes the
// sound (a software synth, the system's MIDI output).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "midi_file.h"

// Where the sequencer's events go. Send is called in time order; `offset` is
// the event's place in the span being advanced, in clock units from its
// start (0 for the all-off messages of Start and Stop, and for events that
// come late because a span held more than its budget of steps). The sink
// must not call back into the sequencer.
class MidiSink {
public:
    virtual void Send(std::uint32_t offset, MidiMessage message) = 0;

protected:
    ~MidiSink() = default;
};

// Every channel's notes off, sound off and controllers reset (control
// changes 123, 120 and 121 on channels 0-15), at offset 0: what a stop or a
// new tune sends so that no note hangs.
void SendAllOff(MidiSink& sink);

// A tune laid out on one clock: each event's time in clock units from the
// tune's beginning. Made on the game thread; the sequencer takes it over
// without allocating.
struct MidiSchedule {
    struct Entry {
        std::uint64_t when = 0;
        MidiMessage message;
    };
    std::vector<Entry> entries;      // by time, as in the tune
    std::uint64_t length = 0;        // the tune's end time: at least 1 unit
    std::uint32_t unitsPerSecond = 0;
};

// Lays `tune` out at `unitsPerSecond` (44100 for sample frames at 44.1 kHz,
// 1000 for milliseconds). Every `when` is at most `length`. False, with the
// reason in *why, only for a clock rate of 0 or over 1000000.
bool ScheduleMidiTune(const MidiTune& tune, std::uint32_t unitsPerSecond, MidiSchedule* schedule,
                      std::string* why);

// The most events (and loop restarts) one Advance hands over unless told
// otherwise: a bound on the time a span can take whatever the tune. Events
// past it come in the next span, late.
constexpr std::uint32_t MaxStepsPerSpan = 1024;

// Plays one schedule in a loop: the tune restarts exactly `length` units
// after it started, every time, so the loop has no gap and no drift however
// long it runs. Not thread-safe: the caller serialises Start, Stop and
// Advance (the audio device's lock, a mutex around the timer thread). None of
// them allocates or frees; each does bounded work.
class MidiSequencer {
public:
    // Stops what plays (SendAllOff), then takes `schedule` over and plays it
    // from its beginning at the start of the next span. The sequencer's
    // previous schedule comes back in *schedule, for the caller to keep or
    // free outside any lock.
    void Start(MidiSchedule* schedule, MidiSink& sink);
    // Stops the tune (SendAllOff) when one plays; true if one did. The
    // schedule stays, unused, until the next Start or Release.
    bool Stop(MidiSink& sink);
    // Hands the schedule back (into *schedule, whose own contents take its
    // place, emptied) and stops without sending anything: for freeing the
    // tune's memory outside the lock.
    void Release(MidiSchedule* schedule);
    bool Playing() const { return playing_; }

    // Hands the sink every event due in the next `count` units, in order,
    // at most `maxSteps` events and loop restarts of them, and moves the
    // clock on by `count`.
    void Advance(std::uint32_t count, MidiSink& sink, std::uint32_t maxSteps = MaxStepsPerSpan);

    // Units played since Start (0 before the first span).
    std::uint64_t Position() const { return now_; }
    // The unit, counted as Position is, of the next event to hand over (in
    // this pass, or the first of the next): an Advance that reaches past it
    // sends something, one that stops short of it sends nothing. None while
    // nothing plays, or the tune has no events.
    std::optional<std::uint64_t> NextEventDue() const;
    // Where the current pass through the tune began, in units since Start.
    std::uint64_t PassStart() const { return passStart_; }

private:
    MidiSchedule schedule_;
    bool playing_ = false;
    std::uint64_t now_ = 0;
    std::uint64_t passStart_ = 0;
    std::size_t next_ = 0;
};
