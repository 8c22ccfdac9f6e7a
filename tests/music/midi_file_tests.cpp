// The MIDI file reader: small files made byte by byte, against the events,
// tempo map and end the reader gives, or the reason it refuses them.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "midi_file.h"
#include "midi_fixtures.h"

using namespace midi_fixtures;

namespace {

// One channel message as a table writes it. The fields are plain ints, so a row can give bytes
// such as 0x90 as bare literals and Describe can stream them as numbers.
struct Expected {
    std::uint32_t tick;
    int status;
    int data1;
    int data2;
};

// Turns a whole event list into one string, so a single comparison covers count, order, ticks and
// bytes, and a failure prints both lists in full. A note-on at tick 96 comes out as "96:90,61,101
// ", with only the status in hex.
std::string Describe(const std::vector<MidiEvent>& events)
{
    std::ostringstream out;
    for (const MidiEvent& e : events) {
        // int{} makes each field print as a number even where its type is a character type.
        // std::hex stays in force on the stream, so std::dec has to follow the status, or the data
        // bytes and the next tick would come out in hex too.
        out << e.tick << ":" << std::hex << int{e.message.status} << std::dec << "," << int{e.message.data1} << ","
            << int{e.message.data2} << " ";
    }
    return out.str();
}

// Must give the same text, character for character, as the overload for MidiEvent, because the
// tests compare the two strings. A change to the layout of one has to be made in both.
std::string Describe(const std::vector<Expected>& events)
{
    std::ostringstream out;
    for (const Expected& e : events) {
        out << e.tick << ":" << std::hex << e.status << std::dec << "," << e.data1 << "," << e.data2 << " ";
    }
    return out.str();
}

// The delta time is written as a single byte, so it must stay under 128: from 128 up the top bit
// is set, which marks a longer number whose next byte would be taken from the event itself.
Bytes EndOfTrack(int delta = 0)
{
    return Bytes{static_cast<unsigned char>(delta), 0xFF, 0x2F, 0x00};
}

// A note-on at tick 0 and its note-off `ticks` later (under 128).
Bytes NoteTrack(int key, int ticks, int channel = 0)
{
    Bytes t;
    // Two events of four bytes each: delta, status, key, velocity. The channel (0 to 15) goes into
    // the low four bits of the status, so channel 1 gives 0x91 and 0x81.
    Append(t, {0x00, 0x90 | channel, key, 100, ticks, 0x80 | channel, key, 0});
    // A delta of 0 puts the end of the track on the note-off's tick, so the track is exactly
    // `ticks` long.
    const Bytes end = EndOfTrack();
    t.insert(t.end(), end.begin(), end.end());
    return Chunk("MTrk", t);
}

// A file the reader must take, with all it must report about it. The name is printed with each
// failed check, to tell which row failed.
struct AcceptedCase {
    const char* name;
    Bytes file;
    int format;
    int tracks;
    // Where the tune ends, which may be after its last event. Tracks of 48 and 96 ticks give 96
    // when played together (format 1) and 144 when played one after another (format 2).
    std::uint32_t endTick;
    // Channel messages only, in playing order, at ticks counted from the start of the tune. Meta
    // and sysex events move the clock on but have no entry here, and a message with one data byte
    // has 0 as its second.
    std::vector<Expected> events;
};

TEST(MidiFile, ReadsEveryFormatAndLayout)
{
    // Track bytes read as delta time, then event. In the first row 0x60 is 96 ticks and is
    // followed by 61, 101 with no status byte, so the 0x90 before it still applies: a second
    // note-on at tick 96. The next 0x60 leads to the note-off at 192, and the last note-off, again
    // without a status, has a delta of 0 and stays at 192.
    const AcceptedCase cases[] = {
        {"format 0, running status after a channel message",
         Join({Header(0, 1, 96), TrackOf({0x00, 0x90, 60, 100, 0x60, 61, 101, 0x60, 0x80, 60, 0, 0x00, 61, 0, 0x00,
                                          0xFF, 0x2F, 0x00})}),
         0, 1, 192, {{0, 0x90, 60, 100}, {96, 0x90, 61, 101}, {192, 0x80, 60, 0}, {192, 0x80, 61, 0}}},
        {"running status carries over meta, sysex and escaped events",
         Join({Header(0, 1, 96), TrackOf({0x00, 0x90, 60, 100, 0x10, 0xFF, 0x01, 0x02, 'h', 'i', 0x00, 62, 100,
                                          0x10, 0xF0, 0x02, 0x7E, 0xF7, 0x00, 63, 100, 0x10, 0xF7, 0x01, 0xF8,
                                          0x00, 64, 100, 0x00, 0xFF, 0x2F, 0x00})}),
         0, 1, 48, {{0, 0x90, 60, 100}, {16, 0x90, 62, 100}, {32, 0x90, 63, 100}, {48, 0x90, 64, 100}}},
        {"every channel message, one and two data bytes",
         Join({Header(0, 1, 96), TrackOf({0x00, 0x85, 1, 2, 0x00, 0x96, 3, 4, 0x00, 0xA7, 5, 6, 0x00, 0xB8, 7, 8,
                                          0x00, 0xC9, 9, 0x00, 0xDA, 10, 0x00, 0xEB, 0x00, 0x40, 0x01, 0xFF, 0x2F,
                                          0x00})}),
         0, 1, 1,
         {{0, 0x85, 1, 2}, {0, 0x96, 3, 4}, {0, 0xA7, 5, 6}, {0, 0xB8, 7, 8}, {0, 0xC9, 9, 0}, {0, 0xDA, 10, 0},
          {0, 0xEB, 0, 0x40}}},
        {"format 1: tracks together, the same tick in track order, the end of the longest",
         Join({Header(1, 2, 96), NoteTrack(60, 0x30), NoteTrack(72, 0x60, 1)}), 1, 2, 96,
         {{0, 0x90, 60, 100}, {0, 0x91, 72, 100}, {48, 0x80, 60, 0}, {96, 0x81, 72, 0}}},
        {"format 2: tracks one after another",
         Join({Header(2, 2, 96), NoteTrack(60, 0x30), NoteTrack(72, 0x60, 1)}), 2, 2, 144,
         {{0, 0x90, 60, 100}, {48, 0x80, 60, 0}, {48, 0x91, 72, 100}, {144, 0x81, 72, 0}}},
        {"a format 0 file of two tracks plays both",
         Join({Header(0, 2, 96), NoteTrack(60, 0x30), NoteTrack(72, 0x20)}), 0, 2, 48,
         {{0, 0x90, 60, 100}, {0, 0x90, 72, 100}, {32, 0x80, 72, 0}, {48, 0x80, 60, 0}}},
        {"unknown chunks after the header and between tracks are skipped",
         Join({Header(1, 2, 96), Chunk("XFIH", Bytes(8, 0)), NoteTrack(60, 0x30), Chunk("\x80\x01\xFF\x00", {1, 2}),
               NoteTrack(72, 0x10)}),
         1, 2, 48, {{0, 0x90, 60, 100}, {0, 0x90, 72, 100}, {16, 0x80, 72, 0}, {48, 0x80, 60, 0}}},
        {"a longer header: the rest of it is skipped",
         Join({Chunk("MThd", Bytes{0, 0, 0, 1, 0, 96, 0xAA, 0xBB}), NoteTrack(60, 0x30)}), 0, 1, 48,
         {{0, 0x90, 60, 100}, {48, 0x80, 60, 0}}},
        {"after the end of track and after the last track, nothing is read",
         Join({Header(0, 1, 96), TrackOf({0x00, 0x90, 60, 100, 0x20, 0xFF, 0x2F, 0x00, 0x00, 0x90, 61, 100, 0x7F}),
               Bytes{'M', 'T', 'r', 'k', 0xFF, 0xFF, 0xFF, 0xFF, 0x12}}),
         0, 1, 32, {{0, 0x90, 60, 100}}},
        {"a track without its end of track ends at its last event",
         Join({Header(0, 1, 96), TrackOf({0x00, 0x90, 60, 100, 0x50, 0x80, 60, 0})}), 0, 1, 80,
         {{0, 0x90, 60, 100}, {80, 0x80, 60, 0}}},
        {"a delta time of four bytes, sysex and meta events of two-byte lengths",
         [] {
             // Lengths are stored seven bits a byte, high bits first, with the top bit set on all
             // but the last byte: 0x81 0x00 is 1 * 128 + 0 = 128.
             Bytes t = {0x00, 0xF0, 0x81, 0x00};  // 128 bytes of sysex
             // 127 filler bytes and the closing 0xF7 make up the 128 announced. A wrong count
             // would make the reader take up the next event in the wrong place.
             t.insert(t.end(), 127, 0x11);
             t.push_back(0xF7);
             // 0x82 0x2C is 2 * 128 + 44 = 300, the number of filler bytes that follow.
             Append(t, {0x00, 0xFF, 0x7F, 0x82, 0x2C});  // a 300-byte sequencer-specific meta event
             t.insert(t.end(), 300, 0x22);
             // The delta 0x81 0x80 0x80 0x00 is a 1 followed by three groups of seven zero bits,
             // which is 2^21 ticks. Both events before it have a delta of 0, so the note-on falls
             // on exactly that tick.
             Append(t, {0x81, 0x80, 0x80, 0x00, 0x90, 60, 1, 0x00, 0xFF, 0x2F, 0x00});
             return Join({Header(0, 1, 96), Chunk("MTrk", t)});
         }(),
         0, 1, 1u << 21, {{1u << 21, 0x90, 60, 1}}},
        {"an RMID file", Rmid(Join({Header(0, 1, 96), NoteTrack(60, 0x30)})), 0, 1, 48,
         {{0, 0x90, 60, 100}, {48, 0x80, 60, 0}}},
        {"an RMID file with another chunk before its data, of odd length",
         [] {
             const Bytes midi = Join({Header(0, 1, 96), NoteTrack(60, 0x30)});
             // The LIST chunk gives its length as 3 and holds 'a', 'b', 'c'. The 0 after them is
             // the padding RIFF puts after a chunk of odd length; a reader that did not step over
             // it would look for "data" one byte too early.
             Bytes body = {'R', 'M', 'I', 'D', 'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0, 'd', 'a', 't', 'a'};
             // RIFF lengths are little-endian, unlike the big-endian ones inside the MIDI data
             // that follows.
             PutLittleEndian(body, static_cast<std::uint32_t>(midi.size()), 4);
             body.insert(body.end(), midi.begin(), midi.end());
             // The row is expected to be read, so the reader must find the data by walking the
             // chunks, without relying on this length.
             return Join({Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0}, body});  // a RIFF length of 0, wrong
         }(),
         0, 1, 48, {{0, 0x90, 60, 100}, {48, 0x80, 60, 0}}},
        {"128 tracks",
         [] {
             Bytes file = Header(1, 128, 96);
             for (int i = 0; i < 128; ++i) {
                 // Only the last track has a note; the other 127 just end at tick 16. The expected
                 // events and the end at 48 therefore come out only if the reader gets as far as
                 // track 128.
                 const Bytes track = i == 127 ? NoteTrack(60, 0x30) : TrackOf({0x10, 0xFF, 0x2F, 0x00});
                 file.insert(file.end(), track.begin(), track.end());
             }
             return file;
         }(),
         1, 128, 48, {{0, 0x90, 60, 100}, {48, 0x80, 60, 0}}},
    };
    for (const AcceptedCase& c : cases) {
        // A new tune and reason for each row, so nothing read from one file can satisfy the checks
        // of the next.
        MidiTune tune;
        std::string why;
        // ASSERT leaves the whole test at the first file refused, as there would be no tune to
        // check; the EXPECT lines below let the other checks and rows go on.
        ASSERT_TRUE(ReadMidiTune(c.file.data(), c.file.size(), &tune, &why)) << c.name << ": " << why;
        EXPECT_EQ(tune.format, c.format) << c.name;
        EXPECT_EQ(tune.tracks, c.tracks) << c.name;
        EXPECT_EQ(tune.endTick, c.endTick) << c.name;
        EXPECT_EQ(Describe(tune.events), Describe(c.events)) << c.name;
        // Each file in the table has a division of 96, which means ticks a quarter note and not
        // SMPTE timing.
        EXPECT_FALSE(tune.smpte) << c.name;
    }
}

TEST(MidiFile, TempoMapTurnsTicksIntoTime)
{
    // 96 ticks a quarter: 120 bpm at first, 60 bpm from tick 96 (given twice
    // at that tick, the second wins), back to 120 bpm from tick 192 in the
    // second track; a change to the tempo in force is no change.
    const Bytes file =
        Join({Header(1, 2, 96),
              TrackOf({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x60, 0xFF, 0x51, 0x03, 0x01, 0x00, 0x00, 0x00,
                       0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40, 0x30, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40, 0x00,
                       0xFF, 0x2F, 0x00}),
              TrackOf({0x81, 0x40, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x81, 0x40, 0x90, 60, 1, 0x00, 0xFF, 0x2F,
                       0x00})});
    MidiTune tune;
    std::string why;
    ASSERT_TRUE(ReadMidiTune(file.data(), file.size(), &tune, &why)) << why;
    // The file holds five tempo events but the map has three entries: of the two at tick 96 only
    // the later is kept, and the one at tick 144 repeats the tempo in force.
    ASSERT_EQ(tune.tempos.size(), 3u);
    EXPECT_EQ(tune.tempos[0].tick, 0u);
    EXPECT_EQ(tune.tempos[0].microsPerQuarter, 500000u);
    EXPECT_EQ(tune.tempos[1].tick, 96u);
    EXPECT_EQ(tune.tempos[1].microsPerQuarter, 1000000u);
    EXPECT_EQ(tune.tempos[2].tick, 192u);
    EXPECT_EQ(tune.tempos[2].microsPerQuarter, 500000u);
    // The second track sets the end: 0x81 0x40 is 192 ticks, and it comes twice.
    EXPECT_EQ(tune.endTick, 384u);
    // The last argument is the number of units in a second, here microseconds. 48 ticks are half a
    // quarter note at 500000 us.
    EXPECT_EQ(MidiTickToTime(tune, 48, 1000000), 250000u);
    // Crosses one change: 96 ticks at the first tempo take 500000 us, and 48 at the second another
    // 500000.
    EXPECT_EQ(MidiTickToTime(tune, 144, 1000000), 1000000u);
    // Crosses both changes: 500000 + 1000000, then 192 ticks, or two quarters, at 500000 each.
    EXPECT_EQ(MidiTickToTime(tune, 384, 1000000), 2500000u);
    // The same 2.5 seconds in audio frames: 2.5 * 44100.
    EXPECT_EQ(MidiTickToTime(tune, 384, 44100), 110250u);
    EXPECT_EQ(MidiTickToTime(tune, 1, 44100), 230u);  // 229.6875 frames, rounded
    EXPECT_EQ(MidiTickToTime(tune, 384, 1000), 2500u);

    // A format 2 pattern starts at the usual tempo again.
    const Bytes patterns = Join({Header(2, 2, 96), TrackOf({0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40, 0x60, 0xFF,
                                                             0x2F, 0x00}),
                                 NoteTrack(60, 0x60)});
    // The tune from the first file is used again, so reading must replace its tempo map and not
    // add to it.
    ASSERT_TRUE(ReadMidiTune(patterns.data(), patterns.size(), &tune, &why)) << why;
    EXPECT_EQ(MidiTickToTime(tune, 96, 1000000), 1000000u);
    // The second pattern's 96 ticks take 500000 us. Had the first pattern's tempo carried over,
    // this would be 2000000.
    EXPECT_EQ(MidiTickToTime(tune, 192, 1000000), 1500000u);
}

TEST(MidiFile, SmpteTimingCountsTicksASecond)
{
    struct Case {
        const char* name;
        // The high byte is the frame rate as a negative number in two's complement, the low byte
        // the ticks in a frame. 0xE728 is -25 and 40, so 1000 ticks a second. 0xE3, or -29, stands
        // for 30000 / 1001 frames a second: 2400 ticks of 80 to a frame are 30 frames, which last
        // 1001000 us.
        int division;
        std::uint32_t ticks;        // of the note
        std::uint64_t micros;       // that it lasts
    };
    const Case cases[] = {
        {"25 frames of 40 ticks", 0xE728, 1000, 1000000},
        {"24 frames of 4 ticks", 0xE804, 96, 1000000},
        {"30 frames of 2 ticks", 0xE202, 60, 1000000},
        {"29.97 frames of 80 ticks", 0xE350, 2400, 1001000},
    };
    for (const Case& c : cases) {
        Bytes t;
        // A tempo event, which SMPTE timing ignores.
        Append(t, {0x00, 0xFF, 0x51, 0x03, 0x01, 0x00, 0x00, 0x00, 0x90, 60, 100});
        // The note's length as a three-byte delta time, which holds up to 2^21 - 1 ticks. 1000
        // becomes 0x80 0x87 0x68: 0, then 7 * 128, then 104. The leading zero group is allowed and
        // adds nothing.
        Append(t, {0x80 | static_cast<int>(c.ticks >> 14), 0x80 | static_cast<int>((c.ticks >> 7) & 0x7F),
                   static_cast<int>(c.ticks & 0x7F), 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00});
        const Bytes file = Join({Header(0, 1, c.division), Chunk("MTrk", t)});
        MidiTune tune;
        std::string why;
        ASSERT_TRUE(ReadMidiTune(file.data(), file.size(), &tune, &why)) << c.name << ": " << why;
        EXPECT_TRUE(tune.smpte) << c.name;
        EXPECT_EQ(tune.endTick, c.ticks) << c.name;
        // Also shows that the tempo event has no effect, since these times follow from the
        // division alone.
        EXPECT_EQ(MidiTickToTime(tune, c.ticks, 1000000), c.micros) << c.name;
    }
}

// The longest delta time four bytes hold: 2^28 - 1 ticks.
constexpr std::uint64_t MostTicksADelta = 0x0FFFFFFF;

// A tune that ends `ticks` ticks in, reached in the longest steps (each an
// empty text event): at 32767 ticks a quarter and a tempo of 1 us, so that
// even 2^32 ticks last well under a second.
Bytes LongTune(std::uint64_t ticks)
{
    Bytes t;
    Append(t, {0x00, 0xFF, 0x51, 0x03, 0, 0, 1});
    // Stops with 1 to 2^28 - 1 ticks left when given at least 1, so the rest always fits the four
    // bytes of the last delta time. The count is 64 bits wide because a caller may ask for more
    // than 2^32 ticks.
    for (; ticks > MostTicksADelta; ticks -= MostTicksADelta) {
        // 0xFF 0xFF 0xFF 0x7F is the longest delta time. The text event after it is there because
        // a delta time must lead to an event, and an empty one adds no entry to the tune.
        Append(t, {0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x01, 0x00});
    }
    PutVariableLength(t, static_cast<std::uint32_t>(ticks));
    // Has no delta time of its own: the one written just above belongs to it.
    Append(t, {0xFF, 0x2F, 0x00});
    return Join({Header(0, 1, 0x7FFF), Chunk("MTrk", t)});
}

// `count` note-ons at tick 0 (all but the first in running status), and the
// end a quarter later.
Bytes NoteOns(std::size_t count)
{
    Bytes t;
    Append(t, {0x00, 0x90, 60, 100});
    for (std::size_t i = 1; i < count; ++i) {
        // Running status keeps each further note to three bytes, so even one event over the limit
        // of 524288 makes a file of about 1.5 MiB, well under the 4 MiB at which size alone would
        // have it refused.
        Append(t, {0x00, 60, 100});
    }
    // The end comes 96 ticks later because a tune that lasts no ticks is refused.
    Append(t, {0x60, 0xFF, 0x2F, 0x00});
    return Join({Header(0, 1, 96), Chunk("MTrk", t)});
}

// The largest tunes the reader takes: as many events as it holds, and an end
// at the last tick it counts.
TEST(MidiFile, ReadsTunesAtItsLimits)
{
    MidiTune tune;
    std::string why;
    const Bytes many = NoteOns(MaxMidiEvents);
    ASSERT_TRUE(ReadMidiTune(many.data(), many.size(), &tune, &why)) << why;
    EXPECT_EQ(tune.events.size(), MaxMidiEvents);
    EXPECT_EQ(tune.endTick, 96u);

    // Read into the tune that still holds the events of the file before, so the empty list
    // expected below also shows that reading starts afresh.
    const Bytes longest = LongTune(MaxMidiTicks);
    ASSERT_TRUE(ReadMidiTune(longest.data(), longest.size(), &tune, &why)) << why;
    EXPECT_EQ(tune.endTick, 0xFFFFFFFFu);
    EXPECT_TRUE(tune.events.empty());
}

struct RejectedCase {
    const char* name;
    Bytes file;
    // The full text of the message, compared exactly: a change of wording in the reader has to be
    // made here too.
    const char* reason;
};

TEST(MidiFile, RefusesDamageWithItsReason)
{
    // Sound files to cut pieces from. The first 10 bytes of the tune, for example, stop inside its
    // header chunk, which takes 14.
    const Bytes tune = ValidTune();
    const Bytes rmid = Rmid(tune);
    const Bytes riffWave = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E', 0, 0};
    // 17 of the longest steps come to 4563402735 ticks, past 2^32 = 4294967296; 16 would still
    // fall short of it.
    const Bytes longDeltas = LongTune(17 * MostTicksADelta);
    const Bytes manyEvents = NoteOns(MaxMidiEvents + 1);
    // Most rows hold one fault, so that the reason can only come from it. The 24-hour row has one
    // tick a quarter and a tempo of 0xFFFFFF, so a tick lasts 16777215 us; its delta 0xA9 0x00 is
    // 41 * 128 = 5248 ticks, about 88047 seconds against the 86400 in a day. The row under a
    // microsecond has one tick of 1/32767 us: it does have a length in ticks, yet is refused like
    // the tune with none.
    const RejectedCase cases[] = {
        {"empty", {}, "empty file"},
        {"a PNG file", Bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0x0D}, "no MIDI header"},
        {"a RIFF file that is no RMID", riffWave, "a RIFF file of type WAVE, not RMID"},
        {"an RMID file without data", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'R', 'M', 'I', 'D'},
         "an RMID file without MIDI data"},
        {"an RMID data chunk past the end", Bytes(rmid.begin(), rmid.end() - 3),
         "the RMID data chunk runs past the end of the file"},
        {"header cut short", Bytes(tune.begin(), tune.begin() + 10), "the header runs past the end of the file"},
        {"header length past the end", Bytes{'M', 'T', 'h', 'd', 0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1, 1, 0xE0},
         "the header runs past the end of the file"},
        {"header length 5", Join({Chunk("MThd", Bytes{0, 0, 0, 1, 0x01}), TuneTrack()}), "a header of 5 bytes, too short"},
        {"format 3", Join({Header(3, 1, 480), TuneTrack()}), "MIDI format 3 is not known"},
        {"no tracks", Join({Header(1, 0, 480), TuneTrack()}), "no tracks"},
        {"too many tracks", Join({Header(1, 4097, 480), TuneTrack()}), "4097 tracks, more than 4096"},
        {"division 0", Join({Header(0, 1, 0), TuneTrack()}), "a division of 0 ticks a quarter note"},
        {"SMPTE of 0 ticks a frame", Join({Header(0, 1, 0xE700), TuneTrack()}), "an SMPTE division of 0 ticks a frame"},
        {"SMPTE at 20 frames a second", Join({Header(0, 1, 0xEC04), TuneTrack()}), "an SMPTE frame rate of 20"},
        {"fewer tracks than the header says", Join({Header(1, 3, 480), TuneTrack(), TuneTrack()}),
         "the file ends after 2 of 3 tracks"},
        {"a track cut short", Bytes(tune.begin(), tune.end() - 5), "track 1 runs past the end of the file"},
        {"a track claiming 4 GiB", Join({Header(0, 1, 96), Bytes{'M', 'T', 'r', 'k', 0xFF, 0xFF, 0xFF, 0xF0, 0, 0x90}}),
         "track 1 runs past the end of the file"},
        {"an unknown chunk past the end", Join({Header(0, 1, 96), Bytes{'X', 'F', 'I', 'H', 0, 0, 1, 0, 1, 2}}),
         "a XFIH chunk runs past the end of the file"},
        {"a delta time of five bytes", Join({Header(0, 1, 96), TrackOf({0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 1})}),
         "track 1: a delta time of more than four bytes"},
        {"a delta time at the track's end", Join({Header(0, 1, 96), TrackOf({0x00, 0x90, 60, 1, 0x81})}),
         "track 1: the track ends inside an event"},
        {"a data byte without a status", Join({Header(1, 2, 96), TuneTrack(), TrackOf({0x00, 60, 100})}),
         "track 2: a data byte without a status"},
        {"a note-on missing its velocity", Join({Header(0, 1, 96), TrackOf({0x00, 0x90, 60})}),
         "track 1: the track ends inside an event"},
        {"a status byte inside a note", Join({Header(0, 1, 96), TrackOf({0x00, 0x90, 60, 0x90, 0x00, 0xFF, 0x2F, 0x00})}),
         "track 1: a status byte inside a channel message"},
        {"a meta event without its type", Join({Header(0, 1, 96), TrackOf({0x00, 0xFF})}),
         "track 1: the track ends inside an event"},
        {"a meta event past its track", Join({Header(0, 1, 96), TrackOf({0x00, 0xFF, 0x01, 0x10, 'a', 'b'})}),
         "track 1: a meta event runs past the track's end"},
        {"a sysex past its track", Join({Header(0, 1, 96), TrackOf({0x00, 0xF0, 0x7F, 0x01})}),
         "track 1: a system exclusive event runs past the track's end"},
        {"a sysex length of five bytes", Join({Header(0, 1, 96), TrackOf({0x00, 0xF0, 0x80, 0x80, 0x80, 0x80, 0x00})}),
         "track 1: a system exclusive event runs past the track's end"},
        {"a system message in a track", Join({Header(0, 1, 96), TrackOf({0x00, 0xF2, 0x00, 0x00, 0x60, 0xFF, 0x2F, 0x00})}),
         "track 1: system message 0xF2, which a file cannot hold"},
        {"a tempo of two bytes", Join({Header(0, 1, 96), TrackOf({0x00, 0xFF, 0x51, 0x02, 0x07, 0xA1, 0x60, 0xFF, 0x2F, 0x00})}),
         "track 1: a tempo event of 2 bytes, not 3"},
        {"a tempo of zero", Join({Header(0, 1, 96), TrackOf({0x00, 0xFF, 0x51, 0x03, 0, 0, 0, 0x60, 0xFF, 0x2F, 0x00})}),
         "track 1: a tempo of zero"},
        {"a tune that lasts no ticks",
         Join({Header(1, 2, 96), TrackOf({0x00, 0x90, 60, 100, 0x00, 0xFF, 0x2F, 0x00}), TrackOf({0x00, 0xFF, 0x2F, 0x00})}),
         "the tune lasts no time"},
        {"a tune that lasts under a microsecond",
         Join({Header(0, 1, 0x7FFF), TrackOf({0x00, 0xFF, 0x51, 0x03, 0, 0, 1, 0x00, 0x90, 60, 100, 0x01, 0xFF, 0x2F, 0x00})}),
         "the tune lasts no time"},
        {"a tune of more than 2^32 ticks", longDeltas, "track 1: the tune is longer than 2^32 ticks"},
        {"a tune of more than 24 hours",
         Join({Header(0, 1, 1), TrackOf({0x00, 0xFF, 0x51, 0x03, 0xFF, 0xFF, 0xFF, 0xA9, 0x00, 0x90, 60, 100})}),
         "the tune lasts more than 24 hours"},
        {"too many events", manyEvents, "more than 524288 events"},
        {"too large", Bytes(MaxMidiFileBytes + 1, 0), "larger than 4 MiB"},
    };
    for (const RejectedCase& c : cases) {
        MidiTune read;
        // A value no refused file should leave behind, so the check for 0 below fails if the
        // reader returns without clearing the tune.
        read.endTick = 99;
        std::string why;
        EXPECT_FALSE(ReadMidiTune(c.file.data(), c.file.size(), &read, &why)) << c.name;
        EXPECT_EQ(why, c.reason) << c.name;
        // A refusal must leave an empty tune, even where good events came before the fault, as in
        // the track that ends inside a delta time after a whole note-on.
        EXPECT_TRUE(read.events.empty() && read.tempos.empty() && read.endTick == 0) << c.name << ": left a tune";
    }
}

}  // namespace
