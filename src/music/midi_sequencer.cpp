// The MIDI sequencer: the tune laid out on a clock, and played round in a loop.
#include "midi_sequencer.h"

#include <algorithm>
#include <utility>

namespace {

constexpr std::uint32_t MaxUnitsPerSecond = 1000000;
constexpr std::uint8_t ControlChange = 0xB0;
constexpr std::uint8_t AllSoundOff = 120;
constexpr std::uint8_t ResetAllControllers = 121;
constexpr std::uint8_t AllNotesOff = 123;
constexpr std::uint8_t Channels = 16;

}  // namespace

void SendAllOff(MidiSink& sink)
{
    for (std::uint8_t channel = 0; channel < Channels; ++channel) {
        const auto status = static_cast<std::uint8_t>(ControlChange | channel);
        sink.Send(0, {status, AllNotesOff, 0});
        sink.Send(0, {status, AllSoundOff, 0});
        sink.Send(0, {status, ResetAllControllers, 0});
    }
}

bool ScheduleMidiTune(const MidiTune& tune, std::uint32_t unitsPerSecond, MidiSchedule* schedule,
                      std::string* why)
{
    if (unitsPerSecond == 0 || unitsPerSecond > MaxUnitsPerSecond) {
        *why = "a clock of " + std::to_string(unitsPerSecond) + " units a second";
        return false;
    }
    schedule->entries.clear();
    schedule->entries.reserve(tune.events.size());
    for (const MidiEvent& event : tune.events) {
        schedule->entries.push_back({MidiTickToTime(tune, event.tick, unitsPerSecond), event.message});
    }
    // A tune shorter than one unit of this clock still takes one a pass.
    schedule->length = std::max<std::uint64_t>(1, MidiTickToTime(tune, tune.endTick, unitsPerSecond));
    schedule->unitsPerSecond = unitsPerSecond;
    return true;
}

void MidiSequencer::Start(MidiSchedule* schedule, MidiSink& sink)
{
    Stop(sink);
    std::swap(schedule_, *schedule);
    playing_ = schedule_.length > 0;
    now_ = 0;
    passStart_ = 0;
    next_ = 0;
}

bool MidiSequencer::Stop(MidiSink& sink)
{
    if (!playing_) {
        return false;
    }
    playing_ = false;
    SendAllOff(sink);
    return true;
}

void MidiSequencer::Release(MidiSchedule* schedule)
{
    playing_ = false;
    // What the caller gave (normally an empty schedule) takes its place,
    // emptied but not freed.
    std::swap(schedule_, *schedule);
    schedule_.entries.clear();
    schedule_.length = 0;
}

void MidiSequencer::Advance(std::uint32_t count, MidiSink& sink, std::uint32_t maxSteps)
{
    const std::uint64_t end = now_ + count;
    if (!playing_ || schedule_.entries.empty()) {
        now_ = end;
        return;
    }
    const std::vector<MidiSchedule::Entry>& entries = schedule_.entries;
    for (std::uint32_t steps = 0; steps < maxSteps; ++steps) {
        if (next_ < entries.size()) {
            const std::uint64_t due = passStart_ + entries[next_].when;
            if (due >= end) {
                break;
            }
            sink.Send(due > now_ ? static_cast<std::uint32_t>(due - now_) : 0, entries[next_].message);
            ++next_;
        } else {
            // Every event of this pass is out: the next pass begins exactly
            // one tune length after this one did.
            const std::uint64_t nextPass = passStart_ + schedule_.length;
            if (nextPass >= end) {
                break;
            }
            passStart_ = nextPass;
            next_ = 0;
        }
    }
    now_ = end;
}

std::optional<std::uint64_t> MidiSequencer::NextEventDue() const
{
    if (!playing_ || schedule_.entries.empty()) {
        return std::nullopt;
    }
    if (next_ < schedule_.entries.size()) {
        return passStart_ + schedule_.entries[next_].when;
    }
    return passStart_ + schedule_.length + schedule_.entries.front().when;
}
