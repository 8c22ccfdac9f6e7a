// The music fuzzer's corpus (the three tunes that once froze the game among
// them) through the reader and the millisecond sequencer as Windows builds
// them: whatever the file, reading ends with a tune or a reason, and a tune
// plays one whole pass, every event once, then starts again at its length.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "midi_file.h"
#include "midi_sequencer.h"

namespace fs = std::filesystem;

namespace {

class CountingSink final : public MidiSink {
public:
    void Send(std::uint32_t /*offset*/, MidiMessage /*message*/) override { ++count; }
    std::uint64_t count = 0;
};

}  // namespace

TEST(MidiCorpus, EveryFileGivesATuneThatPlaysOncePerPassOrAReason)
{
    const fs::path corpus = MOONLINE_MIDI_CORPUS;
    if (!fs::is_directory(corpus)) {
        GTEST_SKIP() << corpus.string() << " is not there";
    }
    int files = 0;
    int tunes = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(corpus)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        ++files;
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), {}};
        MidiTune tune;
        std::string why;
        if (!ReadMidiTune(bytes.data(), bytes.size(), &tune, &why)) {
            EXPECT_FALSE(why.empty());
            continue;
        }
        ++tunes;
        MidiSchedule schedule;
        ASSERT_TRUE(ScheduleMidiTune(tune, 1000, &schedule, &why)) << why;
        const std::size_t events = schedule.entries.size();
        const std::uint64_t length = schedule.length;
        ASSERT_GE(length, 1u);
        // Events at the tune's very end go out at the seam, with the next
        // pass's first ones.
        std::uint64_t atEnd = 0;
        std::uint64_t atStart = 0;
        for (const MidiSchedule::Entry& e : schedule.entries) {
            atEnd += e.when == length ? 1 : 0;
            atStart += e.when == 0 ? 1 : 0;
        }

        // A tune with more events in one 10 ms span than a span hands over
        // (the densest the reader takes) cannot play a pass in its length:
        // its events come late, a span's worth at a time.
        std::vector<std::uint64_t> perSpan(static_cast<std::size_t>(length / 10 + 1));
        for (const MidiSchedule::Entry& e : schedule.entries) {
            ++perSpan[static_cast<std::size_t>(e.when / 10)];
        }
        const bool late = *std::max_element(perSpan.begin(), perSpan.end()) >= MaxStepsPerSpan;

        // One pass in 10 ms spans, as the timer thread would play it, then
        // the first millisecond of the next.
        MidiSequencer sequencer;
        CountingSink sink;
        sequencer.Start(&schedule, sink);
        std::uint64_t spans = 0;
        while (sequencer.Position() < length) {
            sequencer.Advance(static_cast<std::uint32_t>(std::min<std::uint64_t>(10, length - sequencer.Position())),
                              sink);
            ++spans;
        }
        if (late) {
            EXPECT_EQ(sink.count, std::min<std::uint64_t>(events, spans * MaxStepsPerSpan)) << "a span's worth a span";
            ASSERT_TRUE(sequencer.Stop(sink));
            continue;
        }
        EXPECT_EQ(sink.count, events - atEnd) << "every event of the pass before its end, once";
        sequencer.Advance(1, sink);
        // (A span hands over at most MaxStepsPerSpan, the restart counted;
        // a chord bigger than that comes partly late.)
        if (atEnd + atStart < MaxStepsPerSpan) {
            EXPECT_EQ(sink.count, events + atStart) << "the end's events, then the next pass's first";
        }
        EXPECT_EQ(sequencer.PassStart(), length) << "the next pass one tune length after the first";
        ASSERT_TRUE(sequencer.Stop(sink));
    }
    EXPECT_GT(files, 10);
    EXPECT_GT(tunes, 0);
}
