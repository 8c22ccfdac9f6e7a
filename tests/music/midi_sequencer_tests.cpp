// The sequencer, through a sink that records every message with its place on
// the clock: each event at its own unit, the loop exactly one tune length
// long (for a small fixture and for the game's own tune, over an hour), the
// all-off messages of a stop, and the bound on one span's work.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "midi_file.h"
#include "midi_fixtures.h"
#include "midi_sequencer.h"

using namespace midi_fixtures;
namespace fs = std::filesystem;

namespace {

struct Played {
    std::uint64_t at;  // units since Start
    MidiMessage message;
};

bool operator==(const MidiMessage& a, const MidiMessage& b)
{
    return a.status == b.status && a.data1 == b.data1 && a.data2 == b.data2;
}

class RecordingSink final : public MidiSink {
public:
    void Send(std::uint32_t offset, MidiMessage message) override
    {
        EXPECT_LT(offset, std::max<std::uint32_t>(span, 1)) << "an offset outside its span";
        played.push_back({spanStart + offset, message});
    }
    std::uint64_t spanStart = 0;
    std::uint32_t span = 0;
    std::vector<Played> played;
};

// Advances the sequencer span by span until `until` units have gone by;
// spans take their lengths from `spans` in turn.
void Play(MidiSequencer& sequencer, RecordingSink& sink, std::uint64_t until, const std::vector<std::uint32_t>& spans)
{
    std::size_t i = 0;
    while (sequencer.Position() < until) {
        sink.spanStart = sequencer.Position();
        sink.span = spans[i++ % spans.size()];
        sequencer.Advance(sink.span, sink);
    }
}

MidiSchedule ScheduleOf(const Bytes& file, std::uint32_t unitsPerSecond)
{
    MidiTune tune;
    std::string why;
    EXPECT_TRUE(ReadMidiTune(file.data(), file.size(), &tune, &why)) << why;
    MidiSchedule schedule;
    EXPECT_TRUE(ScheduleMidiTune(tune, unitsPerSecond, &schedule, &why)) << why;
    return schedule;
}

Bytes GameTune()
{
    std::ifstream in(fs::path(MOONLINE_BUILD_DATA) / "kusomusic.mid", std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Passes 1 to `passes` of the schedule as the sink saw them: every event at
// its scheduled unit plus whole tune lengths, in schedule order.
void ExpectExactPasses(const MidiSchedule& schedule, const std::vector<Played>& played, int passes,
                       const std::string& what)
{
    const std::size_t perPass = schedule.entries.size();
    ASSERT_GE(played.size(), perPass * static_cast<std::size_t>(passes)) << what;
    for (int pass = 0; pass < passes; ++pass) {
        for (std::size_t i = 0; i < perPass; ++i) {
            const Played& p = played[static_cast<std::size_t>(pass) * perPass + i];
            const std::uint64_t expected = schedule.entries[i].when + static_cast<std::uint64_t>(pass) * schedule.length;
            ASSERT_EQ(p.at, expected) << what << ": pass " << pass + 1 << ", event " << i;
            ASSERT_TRUE(p.message == schedule.entries[i].message) << what << ": pass " << pass + 1 << ", event " << i;
        }
    }
}

TEST(MidiSequencer, LoopsExactlyOneTuneLengthApartOnEitherClock)
{
    struct Case {
        const char* name;
        Bytes file;
        std::uint32_t unitsPerSecond;
        std::vector<std::uint32_t> spans;
    };
    const Bytes game = GameTune();
    std::vector<Case> cases = {
        {"fixture, 512-frame buffers", ValidTune(), 44100, {512}},
        {"fixture, buffers of changing sizes", ValidTune(), 44100, {1, 511, 4096, 333, 64}},
        {"fixture, a millisecond timer", ValidTune(), 1000, {1, 2, 16, 5}},
    };
    if (!game.empty()) {
        cases.push_back({"the game's tune, 512-frame buffers", game, 44100, {512}});
        cases.push_back({"the game's tune, a millisecond timer", game, 1000, {10, 3, 1}});
    }
    for (const Case& c : cases) {
        MidiSchedule schedule = ScheduleOf(c.file, c.unitsPerSecond);
        const MidiSchedule kept = schedule;
        MidiSequencer sequencer;
        RecordingSink sink;
        sequencer.Start(&schedule, sink);
        sink.played.clear();
        Play(sequencer, sink, kept.length * 3 + kept.length / 2, c.spans);
        ExpectExactPasses(kept, sink.played, 3, c.name);
        EXPECT_EQ(sequencer.PassStart(), kept.length * 3) << c.name;
    }
    if (game.empty()) {
        GTEST_SKIP() << "no build/data/kusomusic.mid: only the fixture was looped";
    }
}

// What a timer thread sleeps until: the unit of the next event to go out,
// through the loop's restarts, so that a span stopping short of it sends
// nothing and the span holding it sends it first.
TEST(MidiSequencer, NamesTheUnitOfEachNextEventThroughTheLoop)
{
    const Bytes game = GameTune();
    std::vector<std::pair<const char*, Bytes>> tunes = {{"fixture", ValidTune()}};
    if (!game.empty()) {
        tunes.emplace_back("the game's tune", game);
    }
    for (const auto& [name, file] : tunes) {
        SCOPED_TRACE(name);
        MidiSchedule schedule = ScheduleOf(file, 1000);
        const std::uint64_t length = schedule.length;
        MidiSequencer sequencer;
        RecordingSink sink;
        EXPECT_FALSE(sequencer.NextEventDue()) << "nothing plays";
        sequencer.Start(&schedule, sink);
        sink.played.clear();
        std::uint64_t events = 0;
        while (sequencer.Position() < length * 2 + length / 2) {
            const std::optional<std::uint64_t> due = sequencer.NextEventDue();
            ASSERT_TRUE(due);
            ASSERT_GE(*due, sequencer.Position());
            // Up to the unit before it in one span: nothing goes out.
            sink.spanStart = sequencer.Position();
            sink.span = static_cast<std::uint32_t>(*due - sequencer.Position());
            const std::size_t before = sink.played.size();
            sequencer.Advance(sink.span, sink);
            ASSERT_EQ(sink.played.size(), before) << "an event before the unit named at " << *due;
            // The span of that unit: its event first.
            sink.spanStart = sequencer.Position();
            sink.span = 1;
            sequencer.Advance(1, sink);
            ASSERT_GT(sink.played.size(), before) << "no event at the unit named, " << *due;
            EXPECT_EQ(sink.played[before].at, *due);
            events += sink.played.size() - before;
        }
        EXPECT_GE(events, 2 * schedule.entries.size());
        sequencer.Stop(sink);
        EXPECT_FALSE(sequencer.NextEventDue()) << "stopped";
    }
    if (game.empty()) {
        GTEST_SKIP() << "no build/data/kusomusic.mid: only the fixture was played";
    }
}

TEST(MidiSequencer, TheLoopTakesTheTunesExactEndAndKeepsItForAnHour)
{
    // The fixture lasts 1920 ticks at 480 a quarter and 120 bpm: 2 s, 88200
    // frames. Its last note-offs fall on its end, and come before the next
    // pass's first events.
    MidiSchedule schedule = ScheduleOf(ValidTune(), 44100);
    ASSERT_EQ(schedule.length, 88200u);
    const std::size_t perPass = schedule.entries.size();
    MidiSequencer sequencer;
    RecordingSink sink;
    sequencer.Start(&schedule, sink);
    sink.played.clear();
    const std::uint64_t hour = std::uint64_t{3600} * 44100;
    Play(sequencer, sink, hour + 1, {512});
    // 1800 passes, and the three events at the beginning of the next.
    ASSERT_EQ(sink.played.size(), 1800 * perPass + 3);
    EXPECT_EQ(sink.played.back().at, hour);
    EXPECT_EQ(sequencer.PassStart(), hour);
    const Played& lastOfPass1 = sink.played[perPass - 1];
    const Played& firstOfPass2 = sink.played[perPass];
    EXPECT_EQ(lastOfPass1.at, 88200u);
    EXPECT_EQ(lastOfPass1.message.status & 0xF0, 0x80);
    EXPECT_EQ(firstOfPass2.at, 88200u);
    EXPECT_EQ(firstOfPass2.message.status & 0xF0, 0xC0);

    const Bytes game = GameTune();
    if (game.empty()) {
        GTEST_SKIP() << "no build/data/kusomusic.mid";
    }
    MidiTune tune;
    std::string why;
    ASSERT_TRUE(ReadMidiTune(game.data(), game.size(), &tune, &why)) << why;
    schedule = ScheduleOf(game, 44100);
    const std::uint64_t length = schedule.length;
    EXPECT_EQ(length, MidiTickToTime(tune, tune.endTick, 44100));
    sequencer.Start(&schedule, sink);
    sink.played.clear();
    Play(sequencer, sink, hour, {512});
    EXPECT_EQ(sequencer.PassStart(), (hour - 1) / length * length);
}

TEST(MidiSequencer, StartAndStopSendEveryChannelsNotesAndSoundOff)
{
    MidiSchedule schedule = ScheduleOf(ValidTune(), 1000);
    MidiSequencer sequencer;
    RecordingSink sink;
    EXPECT_FALSE(sequencer.Stop(sink));
    sequencer.Start(&schedule, sink);
    EXPECT_TRUE(sink.played.empty()) << "nothing played before: nothing to stop";
    Play(sequencer, sink, 700, {10});
    const std::size_t played = sink.played.size();
    EXPECT_TRUE(sequencer.Stop(sink));
    EXPECT_FALSE(sequencer.Playing());

    std::vector<Played> stop(sink.played.begin() + static_cast<std::ptrdiff_t>(played), sink.played.end());
    ASSERT_EQ(stop.size(), 48u);
    const int controls[] = {123, 120, 121};  // all notes off, all sound off, controllers reset
    for (int channel = 0; channel < 16; ++channel) {
        for (int k = 0; k < 3; ++k) {
            const MidiMessage m = stop[static_cast<std::size_t>(3 * channel + k)].message;
            EXPECT_EQ(m.status, 0xB0 + channel);
            EXPECT_EQ(m.data1, controls[k]);
        }
    }
    // Stopped, nothing more comes, and a second stop sends nothing.
    Play(sequencer, sink, 3000, {10});
    EXPECT_FALSE(sequencer.Stop(sink));
    EXPECT_EQ(sink.played.size(), played + 48);

    // A new tune while one plays: the all-off first, then the new tune from
    // its beginning; the old schedule comes back.
    schedule = ScheduleOf(ValidTune(), 1000);
    const std::size_t tuneEvents = schedule.entries.size();
    sequencer.Start(&schedule, sink);
    Play(sequencer, sink, 300, {10});
    sink.played.clear();
    MidiSchedule next = ScheduleOf(Join({Header(0, 1, 96), TrackOf({0x00, 0xC5, 7, 0x60, 0xFF, 0x2F, 0x00})}), 1000);
    sequencer.Start(&next, sink);
    EXPECT_EQ(next.entries.size(), tuneEvents) << "the schedule played before came back";
    sink.spanStart = 0;
    sink.span = 1;
    sequencer.Advance(1, sink);
    ASSERT_EQ(sink.played.size(), 49u);
    EXPECT_EQ(sink.played[48].message.status, 0xC5);

    // Released: the schedule goes back, silently, and nothing plays.
    MidiSchedule back;
    sink.played.clear();
    sequencer.Release(&back);
    EXPECT_EQ(back.entries.size(), 1u);
    EXPECT_FALSE(sequencer.Playing());
    Play(sequencer, sink, 2000, {10});
    EXPECT_TRUE(sink.played.empty());
}

TEST(MidiSequencer, OneSpanDoesBoundedWorkAndLateEventsFollowInOrder)
{
    // 3000 notes at tick 0 of a tune one tick long: more than one span takes.
    Bytes t;
    Append(t, {0x00, 0x90, 0, 1});
    for (int i = 1; i < 3000; ++i) {
        Append(t, {0x00, i % 128, 1});
    }
    Append(t, {0x01, 0xFF, 0x2F, 0x00});
    MidiSchedule schedule = ScheduleOf(Join({Header(0, 1, 96), Chunk("MTrk", t)}), 44100);
    ASSERT_EQ(schedule.length, 230u);
    MidiSequencer sequencer;
    RecordingSink sink;
    sequencer.Start(&schedule, sink);
    sink.span = 512;
    sequencer.Advance(512, sink);
    EXPECT_EQ(sink.played.size(), MaxStepsPerSpan);
    sink.spanStart = 512;
    sequencer.Advance(512, sink);
    sink.spanStart = 1024;
    sequencer.Advance(512, sink);
    ASSERT_GE(sink.played.size(), 3000u);
    for (std::size_t i = 0; i < 3000; ++i) {
        ASSERT_EQ(sink.played[i].message.data1, i % 128) << i;
    }
    EXPECT_EQ(sink.played[MaxStepsPerSpan].at, 512u) << "late, at the start of the next span";

    // A budget of the caller's own (the audio callback's) bounds a span the
    // same way, and the rest still follow in order.
    MidiSchedule dense;
    sequencer.Release(&dense);
    for (const std::uint32_t budget : {1u, 128u}) {
        sequencer.Start(&dense, sink);
        sink.played.clear();
        for (std::uint64_t span = 0; span < 3; ++span) {
            sink.spanStart = 512 * span;
            sequencer.Advance(512, sink, budget);
            EXPECT_EQ(sink.played.size(), budget * (span + 1)) << "budget " << budget;
        }
        for (std::size_t i = 0; i < sink.played.size(); ++i) {
            ASSERT_EQ(sink.played[i].message.data1, i % 128) << "budget " << budget << ", event " << i;
        }
        sequencer.Release(&dense);
    }

    // A tune shorter than a frame with one event: it still takes one frame a
    // pass, so it sounds once a frame, and still within the bound. (One tick
    // of 1000 / 96 us: 0.46 frames, which rounds to none.)
    schedule = ScheduleOf(Join({Header(0, 1, 96), TrackOf({0x00, 0xFF, 0x51, 0x03, 0x00, 0x03, 0xE8, 0x00, 0x90,
                                                           60, 1, 0x01, 0xFF, 0x2F, 0x00})}),
                          44100);
    ASSERT_EQ(schedule.length, 1u);
    sequencer.Start(&schedule, sink);
    sink.played.clear();
    sink.spanStart = 0;
    sink.span = 4096;
    sequencer.Advance(4096, sink);
    EXPECT_EQ(sink.played.size(), MaxStepsPerSpan / 2);
    for (std::size_t i = 0; i < sink.played.size(); ++i) {
        ASSERT_EQ(sink.played[i].at, i);
    }
}

// The clock may run at up to a million units a second (microseconds), and no
// faster; a clock that does not run is refused too.
TEST(MidiSequencer, TakesClocksOfOneToAMillionUnitsASecond)
{
    MidiTune tune;
    std::string why;
    const Bytes file = ValidTune();
    ASSERT_TRUE(ReadMidiTune(file.data(), file.size(), &tune, &why)) << why;
    for (const std::uint32_t rate : {1u, 1000000u}) {
        MidiSchedule schedule;
        EXPECT_TRUE(ScheduleMidiTune(tune, rate, &schedule, &why)) << rate << ": " << why;
        EXPECT_EQ(schedule.length, 2u * rate) << rate;  // the fixture lasts two seconds
    }
    for (const std::uint32_t rate : {0u, 1000001u}) {
        MidiSchedule schedule;
        why.clear();
        EXPECT_FALSE(ScheduleMidiTune(tune, rate, &schedule, &why)) << rate;
        EXPECT_EQ(why, "a clock of " + std::to_string(rate) + " units a second");
    }
}

}  // namespace
