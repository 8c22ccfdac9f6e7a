// The soundfont cutter: what the game renders from the cut font is what it
// renders from the whole one, bit for bit, over the loop's seam; the cut
// keeps what FluidSynth falls back to; a malformed font is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "game_music.h"
#include "log.h"
#include "midi_file.h"
#include "midi_fixtures.h"
#include "sdl_audio/synth_audio.h"
#include "system_operations.h"
#include "soundfont_cut.h"
#include "temp_folder.h"

namespace fs = std::filesystem;

namespace {

using midi_fixtures::Bytes;

// ---- A small soundfont, written record by record -------------------------

struct Gen {
    // The generator number, which decides how amount is read: as an index for Instrument and
    // SampleId, as two packed keys for KeyRange, as a plain value for Attenuation.
    std::uint16_t oper;
    std::uint16_t amount;
};
using Zone = std::vector<Gen>;
// Stands for a preset or an instrument. ZoneLists writes program and bank only for presets, so
// instruments leave them at 0. A first zone that names no instrument or sample is global: its
// generators apply to the zones after it, as the Piano instrument's attenuation does.
struct Record {
    std::string name;
    std::uint16_t program = 0;
    std::uint16_t bank = 0;
    std::vector<Zone> zones;
};
struct Sample {
    std::string name;
    // Positions count points in the shared sample pool, not bytes, and the loop's are absolute
    // too, not relative to start. An end is the first point past the range, so 846 to 1646 is 800
    // points.
    std::uint32_t start, end, loopStart, loopEnd;
};

// Generator numbers of the SF2 format. Within a zone a key range has to come first and the
// instrument or sample index last, so new zones must keep that order.
constexpr std::uint16_t KeyRange = 43;
constexpr std::uint16_t Attenuation = 48;
constexpr std::uint16_t SampleModes = 54;
constexpr std::uint16_t Instrument = 41;
constexpr std::uint16_t SampleId = 53;
// The low key goes in the low byte and the high key in the high byte, both inclusive: Keys(60,
// 127) is 0x7F3C.
constexpr std::uint16_t Keys(int low, int high)
{
    return static_cast<std::uint16_t>(low | (high << 8));
}

// Three samples of 800 points, each followed by 46 zero points; the one the
// tune plays comes last, so the cut moves it, its loop and its 24-bit bytes.
struct TinyFont {
    // Version 2.4 is the first that allows an sm24 chunk, so a lower minor clashes with sm24 being
    // set.
    std::uint16_t major = 2, minor = 4;
    bool sm24 = true;
    std::size_t sm24Extra = 0;  // bytes past the right size
    // Makes smpl 5077 bytes instead of 5076, which is no whole number of 16-bit points.
    bool oddSmpl = false;       // a stray byte after the sample points
    // Presets name instruments by index, and the two orders differ: Organ is preset 0 but
    // instrument 1. The refusal cases also reach into these lists by position, so reordering them
    // means changing those cases.
    std::vector<Record> presets = {
        {"Organ", 1, 0, {{{Instrument, 1}}}},
        {"Piano", 0, 0, {{{Instrument, 0}}}},
        {"Kit", 0, 128, {{{Instrument, 2}}}},
    };
    std::vector<Record> instruments = {
        {"Piano", 0, 0,
         {{{Attenuation, 20}},
          {{KeyRange, Keys(0, 59)}, {SampleModes, 1}, {SampleId, 2}},
          {{KeyRange, Keys(60, 127)}, {SampleId, 1}}}},
        {"Organ", 0, 0, {{{SampleModes, 1}, {SampleId, 0}}}},
        {"Kit", 0, 0, {{{KeyRange, Keys(36, 36)}, {SampleId, 2}}, {{KeyRange, Keys(38, 38)}, {SampleId, 1}}}},
    };
    // SampleId is a position in this list. Moving Wave from 1692 to the front turns its loop of
    // 1792 to 2492 into 100 to 800.
    std::vector<Sample> samples = {
        {"Reed", 0, 800, 100, 700},
        {"Bell", 846, 1646, 946, 1546},
        {"Wave", 1692, 2492, 1792, 2492},
    };
    // Three times 846, a sample and its zeros. Write makes just this many points, so it has to
    // grow with the samples.
    std::size_t points = 2538;
};

// Appends the low 16 bits of v, low byte first whatever the machine's own order, and drops the
// rest: 0x7F3C becomes 3C 7F.
void Put16(Bytes& out, std::uint32_t v)
{
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}
void Put32(Bytes& out, std::uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
void PutName(Bytes& out, const std::string& name)
{
    Bytes field(20, 0);
    // Names fill a fixed field of 20 bytes; copying at most 19 leaves a closing zero even after a
    // long name.
    std::memcpy(field.data(), name.data(), std::min<std::size_t>(name.size(), 19));
    out.insert(out.end(), field.begin(), field.end());
}
Bytes RiffChunk(const char* id, const Bytes& body)
{
    Bytes out(id, id + 4);
    Put32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    // An odd body gets a pad byte so that the next chunk starts at an even offset. The size
    // written above does not count it.
    if (body.size() % 2 != 0) {
        out.push_back(0);
    }
    return out;
}
Bytes ListOf(const char* form, std::initializer_list<Bytes> chunks)
{
    // The form type belongs to the body, so the list's size counts its four bytes.
    Bytes body(form, form + 4);
    for (const Bytes& chunk : chunks) {
        body.insert(body.end(), chunk.begin(), chunk.end());
    }
    return RiffChunk("LIST", body);
}

// Header, bag, modulator and generator lists of presets or instruments.
std::vector<Bytes> ZoneLists(const std::vector<Record>& headers, bool presets)
{
    Bytes hdr, bag, mod, gen;
    // Running totals over all records, because headers point into one shared zone list and zones
    // into one shared generator list.
    std::size_t bags = 0, gens = 0;
    for (const Record& h : headers) {
        PutName(hdr, h.name);
        if (presets) {
            Put16(hdr, h.program);
            Put16(hdr, h.bank);
        }
        // The index of this record's first zone, written before its zones are counted. The zones
        // end where the next record's begin: the three instruments get 0, 3 and 4, and the closing
        // record 6.
        Put16(hdr, static_cast<std::uint32_t>(bags));
        if (presets) {
            Put32(hdr, 0), Put32(hdr, 0), Put32(hdr, 0);
        }
        for (const Zone& zone : h.zones) {
            // The zone's first generator and first modulator. No zone has modulators, so the
            // second index stays 0.
            Put16(bag, static_cast<std::uint32_t>(gens)), Put16(bag, 0);
            ++bags;
            for (const Gen& g : zone) {
                Put16(gen, g.oper), Put16(gen, g.amount);
                ++gens;
            }
        }
    }
    // Each list closes with a terminal record, without which the last real entry would have no
    // end. The closing header and zone carry the final totals.
    PutName(hdr, presets ? "EOP" : "EOI");
    if (presets) {
        Put32(hdr, 0);
    }
    Put16(hdr, static_cast<std::uint32_t>(bags));
    if (presets) {
        Put32(hdr, 0), Put32(hdr, 0), Put32(hdr, 0);
    }
    Put16(bag, static_cast<std::uint32_t>(gens)), Put16(bag, 0);
    // The modulator list is nothing but its terminal record of 10 zero bytes.
    mod.resize(10, 0);
    Put32(gen, 0);
    return {hdr, bag, mod, gen};
}

Bytes Write(const TinyFont& f)
{
    Bytes version;
    Put16(version, f.major), Put16(version, f.minor);
    // One low byte for each point, rounded up to an even count.
    Bytes smpl, sm24(f.points + f.points % 2, 0);
    for (std::size_t i = 0; i < f.points; ++i) {
        Put16(smpl, static_cast<std::uint16_t>(static_cast<std::int16_t>(9000 * std::sin(0.07 * static_cast<double>(i)) +
                                                                         3000 * std::sin(0.31 * static_cast<double>(i)))));
        sm24[i] = static_cast<unsigned char>(i * 37);
    }
    for (const Sample& s : f.samples) {
        // Clears both the 16-bit points and their 24-bit bytes. The bound on f.points matters for
        // the refusal case whose sample ends at 2600: nothing is cleared there instead of writing
        // past the buffers.
        for (std::size_t i = s.end; i < s.end + 46 && i < f.points; ++i) {
            smpl[2 * i] = smpl[2 * i + 1] = sm24[i] = 0;
        }
    }
    // Comes after the clearing and adds bytes no point owns: an extra of 2 gives 2540 bytes for
    // 2538 points.
    sm24.resize(sm24.size() + f.sm24Extra, 0);
    if (f.oddSmpl) {
        smpl.push_back(0);
    }
    Bytes shdr;
    for (const Sample& s : f.samples) {
        PutName(shdr, s.name);
        Put32(shdr, s.start), Put32(shdr, s.end), Put32(shdr, s.loopStart), Put32(shdr, s.loopEnd);
        Put32(shdr, 22050);
        // Root key 60 without correction, then no linked sample and type 1, a mono sample.
        shdr.push_back(60), shdr.push_back(0);
        Put16(shdr, 0), Put16(shdr, 1);
    }
    PutName(shdr, "EOS");
    // A sample header is 46 bytes, so the 20 of the name need 26 more.
    shdr.resize(shdr.size() + 26, 0);
    const std::vector<Bytes> p = ZoneLists(f.presets, true);
    const std::vector<Bytes> i = ZoneLists(f.instruments, false);
    Bytes name = {'T', 'i', 'n', 'y', 0, 0};
    Bytes body = {'s', 'f', 'b', 'k'};
    for (const Bytes& list :
         {ListOf("INFO", {RiffChunk("ifil", version), RiffChunk("INAM", name)}),
          f.sm24 ? ListOf("sdta", {RiffChunk("smpl", smpl), RiffChunk("sm24", sm24)})
                 : ListOf("sdta", {RiffChunk("smpl", smpl)}),
          ListOf("pdta", {RiffChunk("phdr", p[0]), RiffChunk("pbag", p[1]), RiffChunk("pmod", p[2]),
                          RiffChunk("pgen", p[3]), RiffChunk("inst", i[0]), RiffChunk("ibag", i[1]),
                          RiffChunk("imod", i[2]), RiffChunk("igen", i[3]), RiffChunk("shdr", shdr)})}) {
        body.insert(body.end(), list.begin(), list.end());
    }
    return RiffChunk("RIFF", body);
}

// Where the chunk `id` begins in `font` (its header).
std::size_t ChunkAt(const Bytes& font, const char* id)
{
    // A plain byte search from the front: the first match counts, even inside another chunk's
    // data, and for a list's form type such as pdta it is the type itself, not the LIST header.
    const auto at = std::search(font.begin(), font.end(), id, id + 4);
    EXPECT_NE(at, font.end()) << id;
    return static_cast<std::size_t>(at - font.begin());
}

// The offset counts from the chunk's body, past its 8 header bytes. A negative one reaches the
// header: -2 is the upper half of the size.
void Set16At(Bytes& font, const char* chunk, std::ptrdiff_t offset, std::uint16_t value)
{
    const auto at = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(ChunkAt(font, chunk)) + 8 + offset);
    font[at] = static_cast<unsigned char>(value);
    font[at + 1] = static_cast<unsigned char>(value >> 8);
}

// ---- Rendering through the game's music ----------------------------------

class SoundFontTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Opened before any music starts, since ExpectTheSameSound later searches this log for
        // missing presets.
        LogOpen((dir / "Log.txt").c_str(), LogMode::Recreate);
    }
    void TearDown() override
    {
        EndMusic();
        LogClose();
        // The environment outlives the fixture, so the font path set by Render would otherwise
        // carry over to the next test in the process.
        unsetenv("MOONLINE_SOUNDFONT");
    }

    std::string Save(const char* name, const Bytes& bytes) const { return WriteBytes(dir / name, bytes); }

    // `frames` stereo frames of the tune looping, as the game plays it from
    // `font`, in the audio callback's buffers of 512.
    std::vector<float> Render(const std::string& font, const std::string& tune, std::size_t frames)
    {
        // Has to precede the start of the music, which gets the font's path from this variable and
        // not from an argument.
        setenv("MOONLINE_SOUNDFONT", font.c_str(), 1);
        StartMusicWithoutDevice();
        // EXPECT and not ASSERT, because ASSERT needs a function returning void.
        EXPECT_TRUE(MusicAvailable()) << font;
        PlayMusicLooped(tune.c_str());
        EXPECT_TRUE(MusicPlaying()) << tune;
        // Rounds up to whole buffers, then doubles for two channels: 1000 frames become 1024, or
        // 2048 floats. The result can thus be longer than asked for.
        std::vector<float> sound((frames + 511) / 512 * 512 * 2);
        for (std::size_t at = 0; at < sound.size(); at += 2 * 512) {
            RenderMusic(&sound[at], 512);
        }
        // Ends the music so that the next Render starts afresh with its own font.
        EndMusic();
        return sound;
    }

    // Cuts `font` for `tune` and renders the tune from both: they must be
    // the same to the bit, and not silence.
    void ExpectTheSameSound(const Bytes& font, const Bytes& tuneBytes, std::size_t passes, Bytes* cut)
    {
        MidiTune tune;
        std::string why, summary;
        ASSERT_TRUE(ReadMidiTune(tuneBytes.data(), tuneBytes.size(), &tune, &why)) << why;
        ASSERT_TRUE(CutSoundFont(font, TunePresetRequests(tune), cut, &summary, &why)) << why;
        const std::string tunePath = Save("tune.mid", tuneBytes);
        // Over the seam into the last pass, a second of it.
        const std::size_t frames = passes * MidiTickToTime(tune, tune.endTick, MusicSampleRate) + MusicSampleRate;
        const std::vector<float> whole = Render(Save("whole.sf2", font), tunePath, frames);
        const std::vector<float> part = Render(Save("cut.sf2", *cut), tunePath, frames);
        float peak = 0.0F;
        for (const float v : whole) {
            peak = std::max(peak, std::fabs(v));
        }
        // Two silent renders would also match, so the comparison proves something only if this
        // holds.
        EXPECT_GT(peak, 0.01F) << "the tune is heard";
        // std::mismatch is given no end for part, so it relies on equal lengths.
        ASSERT_EQ(whole.size(), part.size());
        const auto differ = std::mismatch(whole.begin(), whole.end(), part.begin(), [](float a, float b) {
            // Compares bits, since == would take 0.0 and -0.0 for equal and a NaN for different
            // from itself.
            return std::memcmp(&a, &b, sizeof a) == 0;
        });
        EXPECT_EQ(differ.first, whole.end()) << "the sound differs from frame " << (differ.first - whole.begin()) / 2
                                             << "\nkept:\n" << summary;
        // Every channel's default at a reset is still there.
        std::ifstream in(dir / "Log.txt");
        const std::string log(std::istreambuf_iterator<char>(in), {});
        EXPECT_EQ(log.find("No preset found"), std::string::npos) << log;
    }

    // Must stay declared before dir, which is initialised from it.
    TempFolder folder{"moonline-soundfont"};
    fs::path dir = folder.path();
};

Bytes ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

TEST_F(SoundFontTest, TheGamesTuneSoundsTheSameFromItsCutFont)
{
    const fs::path font = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    const fs::path tune = fs::path(MOONLINE_BUILD_DATA) / "kusomusic.mid";
    // The font comes from the system and the tune from the build's data, so a machine lacking
    // either skips the test.
    if (!fs::exists(font) || !fs::exists(tune)) {
        GTEST_SKIP() << "no " << font << " or " << tune;
    }
    const Bytes whole = ReadAll(font);
    Bytes cut;
    ExpectTheSameSound(whole, ReadAll(tune), 2, &cut);
    EXPECT_LT(cut.size(), whole.size() / 10);
}

// The piano is asked for in bank 3 and the kit as program 5: neither is in
// the font, so FluidSynth falls back to 0:0 and 128:0, and the cut keeps
// those, of their zones only the ones the two notes reach, and their one
// sample, moved to the front with its loop and 24-bit bytes.
TEST_F(SoundFontTest, FallbacksAreKeptAndOnlyTheZonesTheNotesReach)
{
    const Bytes tune = midi_fixtures::Join({midi_fixtures::Header(0, 1, 480), midi_fixtures::TrackOf({0x00, 0xB0, 0x00, 0x03, 0x00, 0xC0, 0x00, 0x00, 0xC9, 0x05,
                                                         0x00, 0x90, 48, 100, 0x00, 0x99, 36, 90,
                                                         0x83, 0x60, 0x80, 48, 0, 0x00, 0x89, 36, 0,
                                                         0x83, 0x60, 0xFF, 0x2F, 0x00})});
    Bytes cut;
    ExpectTheSameSound(Write(TinyFont{}), tune, 2, &cut);

    MidiTune read;
    std::string why, summary;
    ASSERT_TRUE(ReadMidiTune(tune.data(), tune.size(), &read, &why));
    // Cuts again because ExpectTheSameSound keeps its summary to itself.
    ASSERT_TRUE(CutSoundFont(Write(TinyFont{}), TunePresetRequests(read), &cut, &summary, &why)) << why;
    EXPECT_EQ(summary, "0:0 Piano\n128:0 Kit\n");
    const auto has = [&cut](const char* name) {
        return std::search(cut.begin(), cut.end(), name, name + std::strlen(name)) != cut.end();
    };
    // Key 48 lies in the Piano's zone 0 to 59 and key 36 in the Kit's first zone, and both zones
    // name sample 2. Bell belongs to the zones for 60 to 127 and for 38, which no note reaches.
    EXPECT_TRUE(has("Wave"));
    EXPECT_FALSE(has("Bell")) << "reached by no note";
    EXPECT_FALSE(has("Reed")) << "of a preset never selected";
    // One sample of 800 points and its 46 zero ones.
    EXPECT_EQ(ChunkAt(cut, "smpl") + 8 + 2 * 846, ChunkAt(cut, "sm24"));
}

TEST_F(SoundFontTest, AMalformedFontIsRefusedWithTheReason)
{
    // A case spoils the font in one of two places: font changes the description before Write,
    // bytes patches the finished file. The field why is a part of the expected reason, not all of
    // it.
    struct Case {
        const char* what;
        std::function<void(TinyFont&)> font;
        std::function<void(Bytes&)> bytes;
        const char* why;
    };
    const auto none = [](TinyFont&) {};
    const auto as = [](Bytes&) {};
    // Patches count in record sizes. A preset header is 38 bytes with its zone index at 24, so 38
    // + 24 is the Piano's, and 40 lies beyond the zones there are. Zone records are 4 bytes:
    // clearing the third instrument zone's index makes the starts run 0, 1, 0. The loop start of 0
    // lies before its sample's start at 1692, so moving it down with the sample would take it
    // below zero.
    const std::vector<Case> cases = {
        {"no RIFF", none, [](Bytes& b) { b.resize(8); }, "not an SF2 file"},
        {"another RIFF form", none, [](Bytes& b) { b[8] = 'X'; }, "not an SF2 file"},
        {"a cut-off file", none, [](Bytes& b) { b.erase(b.end() - 10, b.end()); }, "runs past the end of the file"},
        {"a chunk past its list", none, [](Bytes& b) { Set16At(b, "shdr", -2, 0x7FFF); }, "shdr runs past its end"},
        {"no preset list", none, [](Bytes& b) { std::memcpy(&b[ChunkAt(b, "pdta")], "pdtx", 4); }, "no pdta list"},
        {"no sample headers", none, [](Bytes& b) { std::memcpy(&b[ChunkAt(b, "shdr")], "shdx", 4); }, "no shdr"},
        {"no version", none, [](Bytes& b) { std::memcpy(&b[ChunkAt(b, "ifil")], "ifix", 4); }, "no version"},
        {"part records", none,
         [](Bytes& b) {
             // Swaps the names of two neighbours. After this rename the search for pgen finds the
             // former pmod first, and 8 header bytes and 10 of body further on stands the real
             // pgen. The 16 generator bytes then pass for modulators, which take 10 each.
             std::memcpy(&b[ChunkAt(b, "pmod")], "pgen", 4);
             std::memcpy(&b[ChunkAt(b, "pgen") + 8 + 10], "pmod", 4);
         },
         "not whole records"},
        {"a preset's zones beyond the zone list", none, [](Bytes& b) { Set16At(b, "phdr", 38 + 24, 40); },
         "its zones lie outside"},
        {"zones counting down", none, [](Bytes& b) { Set16At(b, "ibag", 4 * 2, 0); },
         "generators or modulators lie outside"},
        {"an instrument that is not there", [](TinyFont& f) { f.presets[1].zones[0][0].amount = 3; }, as,
         "names instrument 3 of 3"},
        {"a sample that is not there", [](TinyFont& f) { f.instruments[2].zones[0][1].amount = 7; }, as,
         "names sample 7 of 3"},
        {"a sample past the data", [](TinyFont& f) { f.samples[2].end = 2600; }, as, "points 1692 to 2600 of 2538"},
        {"a sample ending before it starts", [](TinyFont& f) { f.samples[2].end = 1000; }, as,
         "points 1692 to 1000"},
        {"a loop that cannot move", [](TinyFont& f) { f.samples[2].loopStart = 0; }, as, "its loop cannot be moved"},
        {"24-bit bytes in an older font", [](TinyFont& f) { f.minor = 1; }, as, "version 2.1 font"},
        {"24-bit bytes of the wrong size", [](TinyFont& f) { f.sm24Extra = 2; }, as, "sm24 of 2540 bytes"},
        {"an odd sample data size", [](TinyFont& f) { f.oddSmpl = true; }, as, "odd number of bytes"},
    };
    MidiTune tune;
    std::string why;
    const Bytes tuneBytes = midi_fixtures::Join(
        {midi_fixtures::Header(0, 1, 480),
         midi_fixtures::TrackOf({0x00, 0x90, 48, 100, 0x00, 0x99, 36, 90, 0x83, 0x60, 0xFF, 0x2F, 0x00})});
    ASSERT_TRUE(ReadMidiTune(tuneBytes.data(), tuneBytes.size(), &tune, &why)) << why;
    const std::vector<PresetRequest> requests = TunePresetRequests(tune);
    for (const Case& c : cases) {
        // A fresh font each time, so no case inherits another's damage.
        TinyFont f;
        c.font(f);
        Bytes font = Write(f);
        c.bytes(font);
        Bytes cut;
        std::string summary;
        // Otherwise a reason left by the case before could satisfy the search below.
        why.clear();
        EXPECT_FALSE(CutSoundFont(font, requests, &cut, &summary, &why)) << c.what;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
    }
    // And the font they are all made from is cut.
    Bytes cut;
    std::string summary;
    // Without this, a cutter that refused every font with fitting words would pass, and a fault in
    // the base font itself could go unnoticed.
    EXPECT_TRUE(CutSoundFont(Write(TinyFont{}), requests, &cut, &summary, &why)) << why;
}

}  // namespace
