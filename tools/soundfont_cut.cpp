// The soundfont cutter: reads an SF2 file's RIFF chunks and its nine preset
// data lists, follows the tune's presets down to their samples, and writes
// a new SF2 that holds only those.
#include "soundfont_cut.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <utility>

namespace {

// ---- The tune ------------------------------------------------------------

constexpr int DrumChannel = 9;
// One above the highest bank a 7-bit bank select can name; SF2 files keep their percussion presets
// here.
constexpr int DrumBank = 128;

// A preset as a channel asks for it. `drums` is kept beside the bank because it decides what
// CutSoundFont falls back to when the font lacks the preset.
struct Selection {
    int bank = 0;
    int program = 0;
    bool drums = false;
};

// What one MIDI channel has selected so far. `bank` waits for the next program change, while
// `selected` is what notes play now: one preset, or two on the drum channel once a bank select has
// been seen.
struct ChannelState {
    int bank = 0;
    bool bankSelected = false;  // a bank select MSB came since the reset
    std::vector<Selection> selected;
};

// ---- Reading -------------------------------------------------------------

std::uint16_t U16(const unsigned char* p)
{
    // Put together byte by byte, so the little-endian file reads the same on any host. The caller
    // makes sure that both bytes exist.
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t U32(const unsigned char* p)
{
    // The casts come before the shifts: a byte would otherwise be promoted to int, and one of 0x80
    // or more shifted by 24 would not fit it.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

struct Chunk {
    std::string id;
    // An offset past the 8 bytes of id and size, so a chunk stays meaningful only together with
    // the file it was read from.
    std::size_t body = 0;  // offset of the chunk's data in the file
    std::size_t size = 0;
};

// The chunks laid end to end in [from, to), each inside it (a missing pad
// byte after the last is forgiven).
bool ReadChunks(const std::vector<unsigned char>& file, std::size_t from, std::size_t to,
                std::vector<Chunk>* chunks, const std::string& where, std::string* why)
{
    chunks->clear();
    std::size_t at = from;
    while (at < to) {
        // The loop condition keeps to - at from wrapping below zero. Id and size take 8 bytes, and
        // both are read right after this test.
        if (to - at < 8) {
            *why = where + ": a chunk header runs past its end";
            return false;
        }
        Chunk chunk;
        chunk.id.assign(reinterpret_cast<const char*>(&file[at]), 4);
        const std::uint32_t size = U32(&file[at + 4]);
        // Compared by subtracting from the room left, not by adding to `at`, so that a huge size
        // cannot overflow the sum.
        if (size > to - at - 8) {
            *why = where + ": chunk " + chunk.id + " runs past its end";
            return false;
        }
        chunk.body = at + 8;
        chunk.size = size;
        chunks->push_back(chunk);
        // Chunks start at even distances, but the size leaves out the pad byte: a chunk at 100
        // with 5 bytes has its body at 108, and the next chunk is at 114.
        at = chunk.body + size + (size & 1);
    }
    return true;
}

// Gives the first match, or null. The pointer leads into the vector, which must stay unchanged
// while it is in use.
const Chunk* FindChunk(const std::vector<Chunk>& chunks, const char* id)
{
    for (const Chunk& chunk : chunks) {
        if (chunk.id == id) {
            return &chunk;
        }
    }
    return nullptr;
}

// A LIST chunk of the given form type, with its chunks read.
bool ReadList(const std::vector<unsigned char>& file, const std::vector<Chunk>& top, const char* form,
              std::vector<Chunk>* chunks, std::string* why)
{
    const Chunk* found = nullptr;
    for (const Chunk& chunk : top) {
        // The size test comes first, so that the four bytes compared lie inside the chunk.
        if (chunk.id == "LIST" && chunk.size >= 4 && std::memcmp(&file[chunk.body], form, 4) == 0) {
            if (found != nullptr) {
                *why = std::string("two ") + form + " lists";
                return false;
            }
            found = &chunk;
        }
    }
    if (found == nullptr) {
        *why = std::string("no ") + form + " list";
        return false;
    }
    // The form type takes the first four bytes of the body, and the inner chunks follow it.
    return ReadChunks(file, found->body + 4, found->body + found->size, chunks, form, why);
}

// One of the nine preset data lists: whole records only, and at least the
// terminal one.
struct Records {
    // Points into the font's bytes without owning them, so the font must outlive it. `count`
    // includes the terminal record.
    const unsigned char* data = nullptr;
    std::size_t count = 0;
    std::size_t size = 0;
    const unsigned char* At(std::size_t i) const { return data + i * size; }
};

bool ReadRecords(const std::vector<unsigned char>& file, const std::vector<Chunk>& pdta, const char* id,
                 std::size_t recordSize, Records* records, std::string* why)
{
    const Chunk* found = nullptr;
    for (const Chunk& chunk : pdta) {
        if (chunk.id == id) {
            if (found != nullptr) {
                *why = std::string("two ") + id + " chunks";
                return false;
            }
            found = &chunk;
        }
    }
    if (found == nullptr) {
        *why = std::string("no ") + id + " chunk";
        return false;
    }
    // Refusing an empty list matters as much as refusing a broken one: CutSoundFont takes count -
    // 1 as the number of real entries, which would wrap at zero.
    if (found->size % recordSize != 0 || found->size == 0) {
        *why = std::string(id) + " holds " + std::to_string(found->size) + " bytes, not whole records of " +
               std::to_string(recordSize);
        return false;
    }
    records->data = &file[found->body];
    records->count = found->size / recordSize;
    records->size = recordSize;
    return true;
}

// Each header's first bag, and each bag's first generator and modulator,
// count up from 0 and stay inside the next list, terminal record included:
// then every range [first, next first) can be followed without a check.
bool CheckIndices(const Records& headers, std::size_t bagField, const Records& bags, const Records& gens,
                  const Records& mods, const char* kind, std::string* why)
{
    // Equal neighbours pass, since they only mean a header without zones. With 5 zone records an
    // index may be up to 4, the terminal one, which is where the last real header's range ends.
    for (std::size_t i = 0; i < headers.count; ++i) {
        const std::uint16_t bag = U16(headers.At(i) + bagField);
        if (bag >= bags.count || (i > 0 && bag < U16(headers.At(i - 1) + bagField))) {
            *why = std::string(kind) + " " + std::to_string(i) + ": its zones lie outside the zone list";
            return false;
        }
    }
    // The terminal zone is checked too, because its two indices end the ranges of the last real
    // zone.
    for (std::size_t i = 0; i < bags.count; ++i) {
        const std::uint16_t gen = U16(bags.At(i));
        const std::uint16_t mod = U16(bags.At(i) + 2);
        if (gen >= gens.count || mod >= mods.count ||
            (i > 0 && (gen < U16(bags.At(i - 1)) || mod < U16(bags.At(i - 1) + 2)))) {
            *why = std::string(kind) + " zone " + std::to_string(i) + ": its generators or modulators lie outside their lists";
            return false;
        }
    }
    return true;
}

// ---- Zones ---------------------------------------------------------------

constexpr std::uint16_t KeyRange = 43;
constexpr std::uint16_t VelocityRange = 44;
// Instrument closes a preset's zone and SampleId an instrument's; ReadZone is told which of them
// to look for.
constexpr std::uint16_t Instrument = 41;
constexpr std::uint16_t SampleId = 53;

// A zone as the synth reads it: a key range only as its first generator, a
// velocity range only first or right after the key range, and the
// instrument (or sample) ending it; generators after that are dropped.
struct Zone {
    // Both ranges are half-open record indices, so an equal first and end is an empty range.
    std::size_t firstGen = 0;
    std::size_t endGen = 0;  // one past the last generator kept
    std::size_t firstMod = 0;
    std::size_t endMod = 0;
    int target = -1;  // the instrument or sample; -1 in a zone without one
    // The defaults admit each key and velocity, for zones that name no range.
    int keyLow = 0, keyHigh = 127, velLow = 0, velHigh = 127;
};

// Needs lists that passed CheckIndices, and a `bag` short of the terminal one, since the zone's
// end is read from the record after it.
Zone ReadZone(const Records& bags, const Records& gens, std::size_t bag, std::uint16_t terminal)
{
    Zone zone;
    zone.firstGen = U16(bags.At(bag));
    zone.firstMod = U16(bags.At(bag) + 2);
    const std::size_t lastGen = U16(bags.At(bag + 1));
    zone.endMod = U16(bags.At(bag + 1) + 2);
    // Stands for a zone without a target, which keeps all its generators; finding the terminal one
    // shortens it.
    zone.endGen = lastGen;
    for (std::size_t g = zone.firstGen; g < lastGen; ++g) {
        const std::uint16_t oper = U16(gens.At(g));
        const std::uint16_t amount = U16(gens.At(g) + 2);
        // A range packs its low end into the low byte: 0x3C24 is keys 36 to 60.
        const int low = amount & 0xFF;
        const int high = amount >> 8;
        // A range generator in any other place changes no limits here, but it stays between
        // firstGen and endGen and is copied like the rest.
        if (oper == KeyRange && g == zone.firstGen) {
            zone.keyLow = low;
            zone.keyHigh = high;
        } else if (oper == VelocityRange &&
                   (g == zone.firstGen || (g == zone.firstGen + 1 && U16(gens.At(zone.firstGen)) == KeyRange))) {
            zone.velLow = low;
            zone.velHigh = high;
        } else if (oper == terminal) {
            // Taken as it stands. The caller compares it with the length of the instrument or
            // sample list before using it as an index.
            zone.target = amount;
            zone.endGen = g + 1;
            break;
        }
    }
    return zone;
}

// The notes of `notes` inside the zone's ranges. A range the synth would
// not take as one (upside down) is taken as the whole keyboard.
SoundFontNotes NotesIn(const Zone& zone, const SoundFontNotes& notes)
{
    // The two ranges are judged apart: keys 80 to 40 are ignored, while a proper velocity range
    // beside them still narrows the result.
    const bool keys = zone.keyLow <= zone.keyHigh;
    const bool vels = zone.velLow <= zone.velHigh;
    SoundFontNotes inside;
    for (int key = 0; key < 128; ++key) {
        if (keys && (key < zone.keyLow || key > zone.keyHigh)) {
            continue;
        }
        for (int vel = 0; vel < 128; ++vel) {
            if (vels && (vel < zone.velLow || vel > zone.velHigh)) {
                continue;
            }
            const std::size_t bit = static_cast<std::size_t>(key * 128 + vel);
            // Key 60 at velocity 100 is bit 60 * 128 + 100 = 7780. TunePresetRequests sets its
            // bits by the same formula, and the two must agree.
            inside[bit] = notes[bit];
        }
    }
    return inside;
}

// A zone with an instrument or sample stays when a note reaches it. One
// without stays only first, as the global zone: the synth drops it anywhere
// else. So no zone becomes global by the cut, and a preset that no note
// plays keeps no more than its global zone.
bool ZoneStays(const Zone& zone, bool first, const SoundFontNotes& reaching)
{
    // CutSoundFont asks this both when it marks targets and when it writes zones. The answers must
    // match, or a written zone could name a target that has no new index.
    return zone.target < 0 ? first : reaching.any();
}

// ---- Writing -------------------------------------------------------------

void Put16(std::vector<unsigned char>& out, std::uint32_t value)
{
    // Only the low 16 bits are written; the caller has to know that its value fits.
    out.push_back(static_cast<unsigned char>(value));
    out.push_back(static_cast<unsigned char>(value >> 8));
}

void Put32(std::vector<unsigned char>& out, std::uint32_t value)
{
    // Low half first, which makes the whole little-endian: 0x11223344 is written as 44 33 22 11.
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// Overwrites bytes in place where Put16 appends them, for patching fields in copied records.
void Set16(unsigned char* p, std::uint32_t value)
{
    p[0] = static_cast<unsigned char>(value);
    p[1] = static_cast<unsigned char>(value >> 8);
}

void Set32(unsigned char* p, std::uint32_t value)
{
    Set16(p, value & 0xFFFF);
    Set16(p + 2, value >> 16);
}

void PutChunk(std::vector<unsigned char>& out, const char* id, const std::vector<unsigned char>& body)
{
    out.insert(out.end(), id, id + 4);
    // The size leaves out the pad byte that may follow, just as ReadChunks expects: a body of 5
    // bytes is recorded as 5 and takes up 6.
    Put32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() % 2 != 0) {
        out.push_back(0);
    }
}

std::vector<unsigned char> List(const char* form, const std::vector<unsigned char>& chunks)
{
    // The form type belongs to the body, so the size PutChunk writes for the LIST counts it.
    std::vector<unsigned char> body(form, form + 4);
    body.insert(body.end(), chunks.begin(), chunks.end());
    return body;
}

std::string Name(const unsigned char* record)
{
    const auto* text = reinterpret_cast<const char*>(record);
    // A name that fills its 20 bytes need not end in a zero, so the length is bounded.
    return std::string(text, strnlen(text, 20));
}

// A terminal header record: its name, and its first-bag index at `bagField`.
std::vector<unsigned char> Terminal(const char* name, std::size_t size, std::size_t bagField, std::size_t bag)
{
    std::vector<unsigned char> record(size, 0);
    std::memcpy(record.data(), name, std::strlen(name));
    Set16(&record[bagField], static_cast<std::uint32_t>(bag));
    return record;
}

// In sample points, as the SF2 format asks for after each sample: 92 bytes in smpl and 46 in sm24.
constexpr std::size_t SamplePadding = 46;

}  // namespace

// Plays through the events in order, tracking what each channel has selected, and gathers the
// notes each preset is asked to sound. Channels that share a preset are merged into one request.
std::vector<PresetRequest> TunePresetRequests(const MidiTune& tune)
{
    std::array<ChannelState, 16> channels;
    for (int c = 0; c < 16; ++c) {
        const bool drums = c == DrumChannel;
        // Each channel begins on program 0, so notes ahead of any program change have a preset to
        // count for.
        channels[c].bank = drums ? DrumBank : 0;
        channels[c].selected = {{channels[c].bank, 0, drums}};
    }
    // Every selection is asked for, with notes or without: the synth
    // selects each channel's default at every reset, and complains of any
    // it cannot find.
    std::map<std::array<int, 3>, SoundFontNotes> requested;
    // Naming a key in the map is enough to create it with an empty note set.
    requested[{0, 0, 0}];
    requested[{DrumBank, 0, 1}];
    // The second pass begins with the selections the first one left. Notes ahead of a channel's
    // first program change therefore count for its last program too, as they would when the tune
    // starts over without a reset.
    for (int pass = 0; pass < 2; ++pass) {
        for (const MidiEvent& event : tune.events) {
            // The high half of the status is the kind and the low half the channel, so 0x99 is a
            // note-on for channel 9 and `c` stays within the 16 states.
            const int kind = event.message.status & 0xF0;
            const int c = event.message.status & 0x0F;
            ChannelState& channel = channels[c];
            const bool drums = c == DrumChannel;
            if (kind == 0xB0 && event.message.data1 == 0) {
                // Takes effect at the next program change. The drum channel
                // ignores it, as far as FluidSynth goes; should it not, the
                // bank it would take is asked for too.
                channel.bank = event.message.data2;
                channel.bankSelected = true;
            } else if (kind == 0xC0) {
                // Replaces what the channel plays from here on. Requests made for the earlier
                // selection stay in the map with their notes.
                channel.selected.clear();
                if (drums) {
                    channel.selected.push_back({DrumBank, event.message.data1, true});
                    if (channel.bankSelected) {
                        channel.selected.push_back({channel.bank, event.message.data1, true});
                    }
                } else {
                    channel.selected.push_back({channel.bank, event.message.data1, false});
                }
                for (const Selection& s : channel.selected) {
                    requested[{s.bank, s.program, s.drums ? 1 : 0}];
                }
            } else if (kind == 0x90 && event.message.data2 > 0) {
                // A note-on with velocity 0 is a note-off in MIDI, so it does not get here. Each
                // candidate preset is given the note.
                for (const Selection& s : channel.selected) {
                    requested[{s.bank, s.program, s.drums ? 1 : 0}].set(
                        static_cast<std::size_t>(event.message.data1 * 128 + event.message.data2));
                }
            }
        }
    }
    std::vector<PresetRequest> requests;
    // The map holds each key once and in order, so the requests come out free of duplicates and
    // sorted by bank, program and drums, whatever the order of events.
    for (const auto& [key, notes] : requested) {
        PresetRequest request;
        request.bank = key[0];
        request.program = key[1];
        request.drums = key[2] != 0;
        request.notes = notes;
        requests.push_back(request);
    }
    return requests;
}

// Works from the top down, marking presets, then instruments, then samples with the notes that
// reach them, and only then writes with new indices. On failure `why` holds the reason, and `out`
// and `summary` are left as they were.
bool CutSoundFont(const std::vector<unsigned char>& font, const std::vector<PresetRequest>& requests,
                  std::vector<unsigned char>* out, std::string* summary, std::string* why)
{
    // The twelve bytes are the RIFF id, its size and the form type.
    if (font.size() < 12 || std::memcmp(font.data(), "RIFF", 4) != 0 || std::memcmp(&font[8], "sfbk", 4) != 0) {
        *why = "not an SF2 file (no RIFF sfbk header)";
        return false;
    }
    const std::uint32_t riffSize = U32(&font[4]);
    // The size counts from byte 8 and includes the form type, so less than 4 is impossible. The
    // test above keeps font.size() - 8 from wrapping.
    if (riffSize < 4 || riffSize > font.size() - 8) {
        *why = "the RIFF chunk runs past the end of the file";
        return false;
    }
    std::vector<Chunk> top, info, sdta, pdta;
    // Widening the size before adding 8 avoids a 32-bit wrap. The chain stops at its first
    // failure, so `why` keeps the reason given by that step.
    if (!ReadChunks(font, 12, 8 + std::size_t{riffSize}, &top, "sfbk", why) ||
        !ReadList(font, top, "INFO", &info, why) || !ReadList(font, top, "sdta", &sdta, why) ||
        !ReadList(font, top, "pdta", &pdta, why)) {
        return false;
    }

    // The version, for the 24-bit sample bytes.
    const Chunk* ifil = FindChunk(info, "ifil");
    if (ifil == nullptr || ifil->size != 4) {
        *why = "no version (ifil) in INFO";
        return false;
    }
    const int major = U16(&font[ifil->body]);
    const int minor = U16(&font[ifil->body + 2]);

    const Chunk* smpl = FindChunk(sdta, "smpl");
    if (smpl == nullptr || smpl->size % 2 != 0) {
        *why = smpl == nullptr ? "no sample data (smpl)" : "smpl holds an odd number of bytes";
        return false;
    }
    const std::size_t points = smpl->size / 2;
    // sm24 holds one extra low byte for each point, padded to an even length: 5 points take (5 +
    // 1) / 2 * 2 = 6 bytes.
    const Chunk* sm24 = FindChunk(sdta, "sm24");
    if (sm24 != nullptr) {
        // Anything but the one form the synth surely reads could be read
        // one way from the whole font and another from the cut one.
        if (major != 2 || minor < 4 || sm24->size != (points + 1) / 2 * 2) {
            *why = "sm24 of " + std::to_string(sm24->size) + " bytes for " + std::to_string(points) +
                   " sample points in a version " + std::to_string(major) + "." + std::to_string(minor) + " font";
            return false;
        }
    }

    // The numbers are the record sizes of the format, and 24 and 20 are where a preset and an
    // instrument header keep their first zone index. The index checks come last because they need
    // the lists read.
    Records phdr, pbag, pmod, pgen, inst, ibag, imod, igen, shdr;
    if (!ReadRecords(font, pdta, "phdr", 38, &phdr, why) || !ReadRecords(font, pdta, "pbag", 4, &pbag, why) ||
        !ReadRecords(font, pdta, "pmod", 10, &pmod, why) || !ReadRecords(font, pdta, "pgen", 4, &pgen, why) ||
        !ReadRecords(font, pdta, "inst", 22, &inst, why) || !ReadRecords(font, pdta, "ibag", 4, &ibag, why) ||
        !ReadRecords(font, pdta, "imod", 10, &imod, why) || !ReadRecords(font, pdta, "igen", 4, &igen, why) ||
        !ReadRecords(font, pdta, "shdr", 46, &shdr, why) ||
        !CheckIndices(phdr, 24, pbag, pgen, pmod, "preset", why) ||
        !CheckIndices(inst, 20, ibag, igen, imod, "instrument", why)) {
        return false;
    }
    // Without the terminal record. Loops that stop at these counts can always read the header
    // after the current one.
    const std::size_t presets = phdr.count - 1;
    const std::size_t instruments = inst.count - 1;
    const std::size_t samples = shdr.count - 1;

    // The presets the requests select: every header of that bank and
    // program (the synth takes the first; which one that is stays the same),
    // or what the synth falls back to without one.
    const auto find = [&](int bank, int program) {
        std::vector<std::size_t> found;
        for (std::size_t p = 0; p < presets; ++p) {
            // A preset header holds its program at byte 20 and its bank at byte 22.
            if (U16(phdr.At(p) + 22) == bank && U16(phdr.At(p) + 20) == program) {
                found.push_back(p);
            }
        }
        return found;
    };
    std::vector<SoundFontNotes> presetNotes(presets);
    std::vector<bool> presetKept(presets, false);
    for (const PresetRequest& request : requests) {
        std::vector<std::size_t> found = find(request.bank, request.program);
        // A drum request falls back to the first kit. A melodic one tries bank 0 with the same
        // program and then 0:0, so 8:24 becomes 0:24 and at last 0:0. If nothing is found even
        // then, the request marks no preset.
        if (found.empty()) {
            found = request.drums ? find(DrumBank, 0) : find(0, request.program);
        }
        if (found.empty() && !request.drums) {
            found = find(0, 0);
        }
        for (const std::size_t p : found) {
            presetKept[p] = true;
            // Merged rather than assigned, since through the fallbacks several requests can end at
            // one preset.
            presetNotes[p] |= request.notes;
        }
    }

    // Down to the instruments, and the notes that reach each.
    std::vector<SoundFontNotes> instrumentNotes(instruments);
    std::vector<bool> instrumentKept(instruments, false);
    for (std::size_t p = 0; p < presets; ++p) {
        if (!presetKept[p]) {
            continue;
        }
        // A header's zones run up to the first zone of the next header; equal indices mean it has
        // none.
        for (std::size_t bag = U16(phdr.At(p) + 24); bag < U16(phdr.At(p + 1) + 24); ++bag) {
            const Zone zone = ReadZone(pbag, pgen, bag, Instrument);
            // Such a zone leads to no instrument. Whether it is kept is settled later, in
            // writeLists.
            if (zone.target < 0) {
                continue;
            }
            // CheckIndices does not look at targets, so this must come before the number is used
            // as an index.
            if (static_cast<std::size_t>(zone.target) >= instruments) {
                *why = "preset " + Name(phdr.At(p)) + " names instrument " + std::to_string(zone.target) + " of " +
                       std::to_string(instruments);
                return false;
            }
            // Only notes inside the zone go further down: if the preset plays keys 40 and 70 and
            // the zone covers 60 to 127, the instrument is reached by 70 alone.
            const SoundFontNotes reaching = NotesIn(zone, presetNotes[p]);
            if (ZoneStays(zone, bag == U16(phdr.At(p) + 24), reaching)) {
                instrumentKept[zone.target] = true;
                instrumentNotes[zone.target] |= reaching;
            }
        }
    }

    // Down to the samples, with the partners of stereo ones.
    std::vector<bool> sampleKept(samples, false);
    // The same walk one level down. The notes are now those that passed the preset zones, so a
    // sample needs one note that fits both levels.
    for (std::size_t i = 0; i < instruments; ++i) {
        if (!instrumentKept[i]) {
            continue;
        }
        for (std::size_t bag = U16(inst.At(i) + 20); bag < U16(inst.At(i + 1) + 20); ++bag) {
            const Zone zone = ReadZone(ibag, igen, bag, SampleId);
            if (zone.target < 0) {
                continue;
            }
            if (static_cast<std::size_t>(zone.target) >= samples) {
                *why = "instrument " + Name(inst.At(i)) + " names sample " + std::to_string(zone.target) + " of " +
                       std::to_string(samples);
                return false;
            }
            if (ZoneStays(zone, bag == U16(inst.At(i) + 20), NotesIn(zone, instrumentNotes[i]))) {
                sampleKept[zone.target] = true;
            }
        }
    }
    const auto linked = [&](std::size_t s) {
        // The mask drops the top bit, which marks a sample held in ROM. Type 1 is mono and has no
        // partner; a link outside the list counts as none.
        const std::uint16_t type = U16(shdr.At(s) + 44) & 0x7FFF;
        const std::uint16_t link = U16(shdr.At(s) + 42);
        return type != 1 && link < samples ? static_cast<int>(link) : -1;
    };
    // Repeats until a pass adds nothing, because a link may point backwards: if 5 links to 3 and 3
    // to 1, the first pass marks 3 too late to follow it, and the second marks 1.
    for (bool grew = true; grew;) {
        grew = false;
        for (std::size_t s = 0; s < samples; ++s) {
            const int partner = linked(s);
            if (sampleKept[s] && partner >= 0 && !sampleKept[partner]) {
                sampleKept[partner] = true;
                grew = true;
            }
        }
    }

    // The sample data: each kept sample's points, then 46 zero points; its
    // loop moved with it.
    std::vector<unsigned char> newSmpl, newSm24, newShdr;
    // -1 stands for a dropped sample.
    std::vector<int> sampleIndex(samples, -1);
    int keptSamples = 0;
    for (std::size_t s = 0; s < samples; ++s) {
        if (!sampleKept[s]) {
            continue;
        }
        const unsigned char* record = shdr.At(s);
        const std::uint32_t start = U32(record + 20);
        const std::uint32_t end = U32(record + 24);
        // `end` is one past the last point, so it may equal the number of points. Only kept
        // samples are held to this.
        if (start > end || end > points) {
            *why = "sample " + Name(record) + ": points " + std::to_string(start) + " to " + std::to_string(end) +
                   " of " + std::to_string(points);
            return false;
        }
        // Signed, as samples mostly move towards the front: one that started at 1000 and now
        // starts at 246 moves by -754, which takes a loop start of 1200 to 446.
        const std::int64_t moved = static_cast<std::int64_t>(newSmpl.size() / 2) - start;
        std::vector<unsigned char> copy(record, record + 46);
        // Start, end, loop start and loop end all count from the beginning of smpl, so they shift
        // together.
        for (const std::size_t field : {20, 24, 28, 32}) {
            const std::int64_t at = U32(record + field) + moved;
            // A loop point lying ahead of its sample's start can fall below zero after the move.
            if (at < 0 || at > 0xFFFFFFFF) {
                *why = "sample " + Name(record) + ": its loop cannot be moved with it";
                return false;
            }
            Set32(&copy[field], static_cast<std::uint32_t>(at));
        }
        const int partner = linked(s);
        // The partner's new index is the number of kept samples before it. It is counted here
        // because a later partner has no entry in sampleIndex yet: with 2, 5 and 9 kept, a link to
        // 9 becomes 2.
        Set16(&copy[42], partner >= 0 ? static_cast<std::uint32_t>(std::count(sampleKept.begin(),
                                                                                  sampleKept.begin() + partner, true))
                                      : 0);
        newShdr.insert(newShdr.end(), copy.begin(), copy.end());
        const unsigned char* data = &font[smpl->body];
        // Two bytes to a point here and one in sm24. Both get the same points and the same
        // padding, so an offset in points fits both.
        newSmpl.insert(newSmpl.end(), data + 2 * std::size_t{start}, data + 2 * std::size_t{end});
        newSmpl.insert(newSmpl.end(), 2 * SamplePadding, 0);
        if (sm24 != nullptr) {
            const unsigned char* low = &font[sm24->body];
            newSm24.insert(newSm24.end(), low + start, low + end);
            newSm24.insert(newSm24.end(), SamplePadding, 0);
        }
        sampleIndex[s] = keptSamples++;
    }
    // An odd number of points leaves sm24 odd. Padding it here makes its size count the extra
    // byte, which is the form demanded of the input above.
    if (newSm24.size() % 2 != 0) {
        newSm24.push_back(0);
    }
    const std::vector<unsigned char> eos = Terminal("EOS", 46, 0, 0);
    newShdr.insert(newShdr.end(), eos.begin(), eos.end());

    // The zone lists of the kept headers, indices renumbered; generators
    // after a zone's instrument or sample are dropped, as the synth drops
    // them. `notesOf` gives the notes reaching a header.
    struct Lists {
        std::vector<unsigned char> headers, bags, mods, gens;
    };
    // Serves presets and instruments alike; they differ in record size, in where the zone index
    // sits, in the closing generator and in the table that renumbers targets.
    const auto writeLists = [&](const Records& headers, std::size_t headerCount, std::size_t bagField,
                                const Records& bags, const Records& gens, const Records& mods, std::uint16_t terminal,
                                const std::vector<bool>& kept, const std::vector<SoundFontNotes>& notesOf,
                                const std::vector<int>& targetIndex, const char* end) {
        Lists lists;
        std::size_t bagCount = 0;
        for (std::size_t h = 0; h < headerCount; ++h) {
            if (!kept[h]) {
                continue;
            }
            std::vector<unsigned char> header(headers.At(h), headers.At(h) + headers.size);
            // The number of zones written so far is the index of this header's first one. The
            // other header fields are copied unchanged.
            Set16(&header[bagField], static_cast<std::uint32_t>(bagCount));
            lists.headers.insert(lists.headers.end(), header.begin(), header.end());
            const std::size_t firstBag = U16(headers.At(h) + bagField);
            for (std::size_t bag = firstBag; bag < U16(headers.At(h + 1) + bagField); ++bag) {
                const Zone zone = ReadZone(bags, gens, bag, terminal);
                if (!ZoneStays(zone, bag == firstBag, NotesIn(zone, notesOf[h]))) {
                    continue;
                }
                // Both indices are taken before the zone's own records are appended, so they point
                // at its first ones: 12 bytes of generators so far give index 3.
                Put16(lists.bags, static_cast<std::uint32_t>(lists.gens.size() / 4));
                Put16(lists.bags, static_cast<std::uint32_t>(lists.mods.size() / 10));
                ++bagCount;
                lists.mods.insert(lists.mods.end(), mods.At(zone.firstMod), mods.At(zone.endMod));
                for (std::size_t g = zone.firstGen; g < zone.endGen; ++g) {
                    std::vector<unsigned char> gen(gens.At(g), gens.At(g) + 4);
                    // With a target, the last generator kept is the one that names it, and only
                    // its amount is replaced. The last generator of a global zone is copied as it
                    // is.
                    if (g + 1 == zone.endGen && zone.target >= 0) {
                        Set16(&gen[2], static_cast<std::uint32_t>(targetIndex[zone.target]));
                    }
                    lists.gens.insert(lists.gens.end(), gen.begin(), gen.end());
                }
            }
        }
        // Carries the total zone count, and so ends the range of the last real header.
        const std::vector<unsigned char> last = Terminal(end, headers.size, bagField, bagCount);
        lists.headers.insert(lists.headers.end(), last.begin(), last.end());
        // The terminal zone ends the last real zone's ranges in the same way, and points at the
        // zero records added next.
        Put16(lists.bags, static_cast<std::uint32_t>(lists.gens.size() / 4));
        Put16(lists.bags, static_cast<std::uint32_t>(lists.mods.size() / 10));
        lists.mods.insert(lists.mods.end(), 10, 0);
        lists.gens.insert(lists.gens.end(), 4, 0);
        return lists;
    };

    std::vector<int> instrumentIndex(instruments, -1);
    // Kept instruments are numbered without gaps in their old order, the order in which writeLists
    // puts out their headers.
    for (std::size_t i = 0, next = 0; i < instruments; ++i) {
        if (instrumentKept[i]) {
            instrumentIndex[i] = static_cast<int>(next++);
        }
    }
    // Both index tables must be complete by now: presets are renumbered through instrumentIndex
    // and instruments through sampleIndex.
    const Lists presetLists =
        writeLists(phdr, presets, 24, pbag, pgen, pmod, Instrument, presetKept, presetNotes, instrumentIndex, "EOP");
    const Lists instrumentLists = writeLists(inst, instruments, 20, ibag, igen, imod, SampleId, instrumentKept,
                                             instrumentNotes, sampleIndex, "EOI");
    // Zone and generator indices are stored in 16 bits, and Put16 would drop the higher bits
    // without a word.
    if (presetLists.bags.size() / 4 > 0xFFFF || instrumentLists.bags.size() / 4 > 0xFFFF ||
        presetLists.gens.size() / 4 > 0xFFFF || instrumentLists.gens.size() / 4 > 0xFFFF) {
        *why = "the cut font's zone lists do not fit";
        return false;
    }

    // What was kept, for the summary and the font's own comment.
    summary->clear();
    int keptPresets = 0;
    for (std::size_t p = 0; p < presets; ++p) {
        if (presetKept[p]) {
            ++keptPresets;
            *summary += std::to_string(U16(phdr.At(p) + 22)) + ":" + std::to_string(U16(phdr.At(p) + 20)) + " " +
                        Name(phdr.At(p)) + "\n";
        }
    }
    const std::string note = "Cut down to the presets " + std::to_string(keptPresets) + " of " +
                             std::to_string(presets) + " and samples " + std::to_string(keptSamples) + " of " +
                             std::to_string(samples) + " that one tune plays:\n" + *summary;

    std::vector<unsigned char> infoChunks;
    std::string comment;
    for (const Chunk& chunk : info) {
        const std::vector<unsigned char> body(&font[chunk.body], &font[chunk.body] + chunk.size);
        // Held back rather than copied, so that the new font gets a single comment with the old
        // text behind the note.
        if (chunk.id == "ICMT") {
            comment.assign(reinterpret_cast<const char*>(body.data()),
                           strnlen(reinterpret_cast<const char*>(body.data()), body.size()));
            continue;
        }
        PutChunk(infoChunks, chunk.id.c_str(), body);
    }
    // An INFO text is at most 64 kB; the note goes first.
    comment = note + (comment.empty() ? "" : "\n") + comment;
    // If the two texts are too long together, the end of the old comment is lost. The limit leaves
    // room for the closing zeros.
    comment.resize(std::min<std::size_t>(comment.size(), 65000));
    std::vector<unsigned char> icmt(comment.begin(), comment.end());
    icmt.push_back(0);
    // INFO texts count their padding in the size, so the second zero is added here and not left to
    // PutChunk.
    if (icmt.size() % 2 != 0) {
        icmt.push_back(0);
    }
    PutChunk(infoChunks, "ICMT", icmt);

    std::vector<unsigned char> sdtaChunks, pdtaChunks;
    PutChunk(sdtaChunks, "smpl", newSmpl);
    if (sm24 != nullptr) {
        PutChunk(sdtaChunks, "sm24", newSm24);
    }
    // The nine lists go out in the order the format prescribes.
    PutChunk(pdtaChunks, "phdr", presetLists.headers);
    PutChunk(pdtaChunks, "pbag", presetLists.bags);
    PutChunk(pdtaChunks, "pmod", presetLists.mods);
    PutChunk(pdtaChunks, "pgen", presetLists.gens);
    PutChunk(pdtaChunks, "inst", instrumentLists.headers);
    PutChunk(pdtaChunks, "ibag", instrumentLists.bags);
    PutChunk(pdtaChunks, "imod", instrumentLists.mods);
    PutChunk(pdtaChunks, "igen", instrumentLists.gens);
    PutChunk(pdtaChunks, "shdr", newShdr);

    std::vector<unsigned char> body = {'s', 'f', 'b', 'k'};
    // Built from the inside out, since PutChunk writes the size ahead of the body and needs the
    // body finished.
    PutChunk(body, "LIST", List("INFO", infoChunks));
    PutChunk(body, "LIST", List("sdta", sdtaChunks));
    PutChunk(body, "LIST", List("pdta", pdtaChunks));
    out->clear();
    PutChunk(*out, "RIFF", body);
    return true;
}
