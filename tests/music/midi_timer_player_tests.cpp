// The timer-driven player that feeds the system's MIDI output on Windows,
// with a recording sink standing in for winmm: events go out when due by
// the clock, the loop restarts one tune length after the pass before, and a
// stop or a new tune turns every channel off first, with nothing after.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "midi_sequencer.h"
#include "midi_timer_player.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Sent {
    double atMs;  // since the test's Play call
    MidiMessage message;
};

class RecordingSink final : public MidiSink {
public:
    void Send(std::uint32_t /*offset*/, MidiMessage message) override
    {
        std::lock_guard<std::mutex> guard(lock);
        sent.push_back({std::chrono::duration<double, std::milli>(Clock::now() - since).count(), message});
    }
    std::vector<Sent> Taken()
    {
        std::lock_guard<std::mutex> guard(lock);
        return sent;
    }
    std::mutex lock;
    Clock::time_point since = Clock::now();
    std::vector<Sent> sent;
};

bool IsAllOff(const MidiMessage& m)
{
    return (m.status & 0xF0u) == 0xB0u && (m.data1 == 120 || m.data1 == 121 || m.data1 == 123);
}

// Four notes on and off 50 ms apart in a 200 ms tune, on channel `channel`.
MidiSchedule ShortTune(std::uint8_t channel)
{
    MidiSchedule schedule;
    const auto on = static_cast<std::uint8_t>(0x90u | channel);
    const auto off = static_cast<std::uint8_t>(0x80u | channel);
    schedule.entries = {{0, {on, 60, 100}}, {50, {off, 60, 0}}, {100, {on, 64, 100}}, {150, {off, 64, 0}}};
    schedule.length = 200;
    schedule.unitsPerSecond = 1000;
    return schedule;
}

std::vector<Sent> TuneEvents(const std::vector<Sent>& sent)
{
    std::vector<Sent> notes;
    for (const Sent& s : sent) {
        if (!IsAllOff(s.message)) {
            notes.push_back(s);
        }
    }
    return notes;
}

// A loaded machine may wake the thread late; never early.
constexpr double MaxLateMs = 100.0;

}  // namespace

TEST(MidiTimerPlayer, SendsEachEventWhenDueAndLoopsOneLengthAfterThePassBefore)
{
    RecordingSink sink;
    MidiTimerPlayer player(sink);
    player.Begin();
    MidiSchedule tune = ShortTune(0);
    const MidiSchedule expected = tune;
    sink.since = Clock::now();
    player.Play(&tune);
    std::this_thread::sleep_for(std::chrono::milliseconds(690));
    EXPECT_TRUE(player.Playing());
    player.End();

    const std::vector<Sent> notes = TuneEvents(sink.Taken());
    ASSERT_GE(notes.size(), 12u) << "three passes of the tune in 690 ms";
    for (std::size_t i = 0; i < 12; ++i) {
        const std::size_t pass = i / 4;
        const auto& entry = expected.entries[i % 4];
        const double due = static_cast<double>(pass * expected.length + entry.when);
        SCOPED_TRACE("event " + std::to_string(i));
        EXPECT_EQ(notes[i].message.status, entry.message.status);
        EXPECT_EQ(notes[i].message.data1, entry.message.data1);
        EXPECT_GE(notes[i].atMs, due);
        EXPECT_LE(notes[i].atMs, due + MaxLateMs);
    }
}

// The thread sleeps until the next event is due, and while nothing plays
// until a tune starts: a tune started after a long idle stretch, or after a
// stop, plays its first note at once, and one whose notes lie far apart
// plays each when due, not a sleep's length late.
TEST(MidiTimerPlayer, ATuneStartedAfterAnIdleSpellPlaysAtOnceAndFarApartNotesOnTime)
{
    RecordingSink sink;
    MidiTimerPlayer player(sink);
    player.Begin();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "after the idle thread's start" : "after a stop");
        // One note on at 0 and off at 400 in a 1000 ms tune.
        MidiSchedule tune;
        tune.entries = {{0, {0x90, 60, 100}}, {400, {0x80, 60, 0}}};
        tune.length = 1000;
        tune.unitsPerSecond = 1000;
        const std::size_t before = sink.Taken().size();
        sink.since = Clock::now();
        player.Play(&tune);
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        const std::vector<Sent> sent = sink.Taken();
        const std::vector<Sent> notes =
            TuneEvents(std::vector<Sent>(sent.begin() + static_cast<std::ptrdiff_t>(before), sent.end()));
        ASSERT_EQ(notes.size(), 2u);
        EXPECT_EQ(notes[0].message.status, 0x90u);
        EXPECT_LE(notes[0].atMs, MaxLateMs);
        EXPECT_EQ(notes[1].message.status, 0x80u);
        EXPECT_GE(notes[1].atMs, 400.0);
        EXPECT_LE(notes[1].atMs, 400.0 + MaxLateMs);
        ASSERT_TRUE(player.Stop());
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    player.End();
}

TEST(MidiTimerPlayer, AStopTurnsEveryChannelOffAndNothingFollows)
{
    RecordingSink sink;
    MidiTimerPlayer player(sink);
    player.Begin();
    MidiSchedule tune = ShortTune(3);
    player.Play(&tune);
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    ASSERT_TRUE(player.Stop());
    const std::vector<Sent> atStop = sink.Taken();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(sink.Taken().size(), atStop.size()) << "events after the stop";
    EXPECT_FALSE(player.Playing());
    EXPECT_FALSE(player.Stop()) << "a second stop has nothing to stop";

    // The stop's messages close the record: notes off, sound off and
    // controllers reset on all sixteen channels.
    ASSERT_GE(atStop.size(), 48u);
    std::vector<int> perChannel(16, 0);
    for (std::size_t i = atStop.size() - 48; i < atStop.size(); ++i) {
        ASSERT_TRUE(IsAllOff(atStop[i].message));
        ++perChannel[atStop[i].message.status & 0x0Fu];
    }
    EXPECT_EQ(perChannel, std::vector<int>(16, 3));
    player.End();
}

TEST(MidiTimerPlayer, ANewTuneStartsFromItsBeginningAfterTheOldOneIsSilenced)
{
    RecordingSink sink;
    MidiTimerPlayer player(sink);
    player.Begin();
    MidiSchedule first = ShortTune(1);
    player.Play(&first);
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    MidiSchedule second = ShortTune(2);
    player.Play(&second);
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    player.End();

    const std::vector<Sent> sent = sink.Taken();
    std::size_t firstOff = sent.size();
    for (std::size_t i = 0; i < sent.size(); ++i) {
        if (IsAllOff(sent[i].message)) {
            firstOff = i;
            break;
        }
    }
    ASSERT_LT(firstOff, sent.size()) << "no all-off before the new tune";
    for (std::size_t i = 0; i < firstOff; ++i) {
        EXPECT_EQ(sent[i].message.status & 0x0Fu, 1u) << "the new tune before the old one was silenced";
    }
    const std::vector<Sent> after(sent.begin() + static_cast<std::ptrdiff_t>(firstOff), sent.end());
    const std::vector<Sent> notes = TuneEvents(after);
    ASSERT_GE(notes.size(), 2u);
    EXPECT_EQ(notes[0].message.status, 0x92u);
    EXPECT_EQ(notes[0].message.data1, 60u) << "the new tune from its first note";
    for (const Sent& s : notes) {
        EXPECT_EQ(s.message.status & 0x0Fu, 2u) << "the old tune after the new one began";
    }
}

TEST(MidiTimerPlayer, EndingSilencesWhatPlaysAndNothingComesAfter)
{
    RecordingSink sink;
    {
        MidiTimerPlayer player(sink);
        player.Begin();
        MidiSchedule tune = ShortTune(0);
        player.Play(&tune);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        const auto before = Clock::now();
        player.End();
        const double tookMs = std::chrono::duration<double, std::milli>(Clock::now() - before).count();
        EXPECT_LT(tookMs, 1000.0);
    }
    const std::vector<Sent> sent = sink.Taken();
    ASSERT_GE(sent.size(), 49u);
    EXPECT_TRUE(IsAllOff(sent.back().message));
}
