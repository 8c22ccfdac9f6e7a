// The standard MIDI file reader: header, track chunks and their events, RIFF
// RMID unwrapping, and the tempo map that turns ticks into time.
#include "midi_file.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::uint64_t MicrosPerSecond = 1000000;
// With SMPTE timing a "quarter" is one second, or 1.001 s at 29.97 frames a
// second (the frame rate the file writes as 29).
constexpr std::uint32_t SmpteMicrosPerQuarter = 1000000;
constexpr std::uint32_t DropFrameMicrosPerQuarter = 1001000;

std::uint32_t ReadBig(const unsigned char* p, int count)
{
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
        value = (value << 8) | p[i];
    }
    return value;
}

std::uint32_t ReadLittle32(const unsigned char* p)
{
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

// A chunk's four-letter name as text, with anything unprintable as '?'.
std::string ChunkName(const unsigned char* p)
{
    std::string name(4, '?');
    for (std::size_t i = 0; i < 4; ++i) {
        if (p[i] >= 0x20 && p[i] < 0x7F) {
            name[i] = static_cast<char>(p[i]);
        }
    }
    return name;
}

std::string Hex(unsigned value)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out = "0x";
    out += digits[(value >> 4) & 15];
    out += digits[value & 15];
    return out;
}

// A RIFF RMID file holds a standard MIDI file in its "data" chunk: narrows
// [*data, *data + *size) to it. Files that are no RIFF file stay as they are.
bool UnwrapRiff(const unsigned char** data, std::size_t* size, std::string* why)
{
    if (*size < 12 || std::memcmp(*data, "RIFF", 4) != 0) {
        return true;
    }
    if (std::memcmp(*data + 8, "RMID", 4) != 0) {
        *why = "a RIFF file of type " + ChunkName(*data + 8) + ", not RMID";
        return false;
    }
    // The RIFF length may be wrong; the file's own end is what counts.
    std::size_t pos = 12;
    while (*size - pos >= 8) {
        const unsigned char* chunk = *data + pos;
        const std::uint32_t length = ReadLittle32(chunk + 4);
        if (length > *size - pos - 8) {
            *why = "the RMID " + ChunkName(chunk) + " chunk runs past the end of the file";
            return false;
        }
        if (std::memcmp(chunk, "data", 4) == 0) {
            *data = chunk + 8;
            *size = length;
            return true;
        }
        pos += 8 + std::size_t{length} + (length & 1u);  // chunks are padded to even lengths
        if (pos > *size) {
            break;
        }
    }
    *why = "an RMID file without MIDI data";
    return false;
}

// Collects what the walk over the tracks finds, or only counts it (the first
// walk, which checks every limit before anything is allocated).
struct Collector {
    bool store = false;
    std::size_t events = 0;
    std::size_t tempos = 0;
    MidiTune* tune = nullptr;
    std::vector<MidiTempo>* tempoEvents = nullptr;

    void Event(std::uint64_t tick, MidiMessage message)
    {
        if (store) {
            tune->events.push_back({static_cast<std::uint32_t>(tick), message});
        }
        ++events;
    }
    void Tempo(std::uint64_t tick, std::uint32_t microsPerQuarter)
    {
        if (store) {
            tempoEvents->push_back({static_cast<std::uint32_t>(tick), microsPerQuarter, 0});
        }
        ++tempos;
    }
    bool OverLimit() const { return events + tempos > MaxMidiEvents; }
};

// Reads a variable-length quantity of at most four bytes at *pos, within end.
enum class VarLength { Ok, TooLong, PastEnd };
VarLength ReadVarLength(const unsigned char* data, std::size_t end, std::size_t* pos, std::uint32_t* value)
{
    *value = 0;
    for (int i = 0; i < 4; ++i) {
        if (*pos >= end) {
            return VarLength::PastEnd;
        }
        const unsigned char byte = data[(*pos)++];
        *value = (*value << 7) | (byte & 0x7Fu);
        if ((byte & 0x80u) == 0) {
            return VarLength::Ok;
        }
    }
    return VarLength::TooLong;
}

// The data bytes a channel message of this status carries.
std::size_t ChannelDataBytes(unsigned status)
{
    const unsigned kind = status & 0xF0u;
    return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

struct TrackContext {
    const unsigned char* data;
    std::size_t begin;
    std::size_t end;
    std::uint64_t offset;  // ticks before the track begins (format 2)
    std::string name;      // "track 3", for the reasons
};

// Walks the events of one track chunk; *length gets the track's end in ticks
// from its own beginning.
bool WalkTrack(const TrackContext& track, bool tempoApplies, Collector& out, std::uint64_t* length,
               std::string* why)
{
    const unsigned char* data = track.data;
    const std::size_t end = track.end;
    std::size_t pos = track.begin;
    std::uint64_t tick = 0;
    unsigned runningStatus = 0;
    const auto fail = [&](const std::string& reason) {
        *why = track.name + ": " + reason;
        return false;
    };
    while (pos < end) {
        std::uint32_t delta = 0;
        switch (ReadVarLength(data, end, &pos, &delta)) {
        case VarLength::Ok:
            break;
        case VarLength::TooLong:
            return fail("a delta time of more than four bytes");
        case VarLength::PastEnd:
            return fail("the track ends inside an event");
        }
        tick += delta;
        if (track.offset + tick > MaxMidiTicks) {
            return fail("the tune is longer than 2^32 ticks");
        }
        if (pos >= end) {
            return fail("the track ends inside an event");
        }
        unsigned status = data[pos];
        if ((status & 0x80u) != 0) {
            ++pos;
        } else if (runningStatus != 0) {
            status = runningStatus;
        } else {
            return fail("a data byte without a status");
        }

        if (status == 0xFF || status == 0xF0 || status == 0xF7) {
            unsigned type = 0;
            if (status == 0xFF) {
                if (pos >= end) {
                    return fail("the track ends inside an event");
                }
                type = data[pos++];
            }
            std::uint32_t size = 0;
            if (ReadVarLength(data, end, &pos, &size) != VarLength::Ok || size > end - pos) {
                return fail(status == 0xFF ? "a meta event runs past the track's end"
                                           : "a system exclusive event runs past the track's end");
            }
            const std::size_t body = pos;
            pos += size;
            if (status != 0xFF) {
                continue;
            }
            if (type == 0x2F) {  // end of track: whatever follows is not read
                *length = tick;
                return true;
            }
            if (type == 0x51) {
                if (size != 3) {
                    return fail("a tempo event of " + std::to_string(size) + " bytes, not 3");
                }
                const std::uint32_t microsPerQuarter = ReadBig(data + body, 3);
                if (microsPerQuarter == 0) {
                    return fail("a tempo of zero");
                }
                if (tempoApplies) {
                    out.Tempo(track.offset + tick, microsPerQuarter);
                }
            }
        } else if (status >= 0xF0) {
            return fail("system message " + Hex(status) + ", which a file cannot hold");
        } else {
            runningStatus = status;
            const std::size_t count = ChannelDataBytes(status);
            if (count > end - pos) {
                return fail("the track ends inside an event");
            }
            MidiMessage message;
            message.status = static_cast<std::uint8_t>(status);
            message.data1 = data[pos];
            message.data2 = count == 2 ? data[pos + 1] : 0;
            if (((message.data1 | message.data2) & 0x80u) != 0) {
                return fail("a status byte inside a channel message");
            }
            pos += count;
            out.Event(track.offset + tick, message);
        }
        if (out.OverLimit()) {
            *why = "more than " + std::to_string(MaxMidiEvents) + " events";
            return false;
        }
    }
    *length = tick;  // a track without its end-of-track event still plays
    return true;
}

struct Header {
    int format = 0;
    std::uint32_t tracks = 0;
    std::uint32_t ticksPerQuarter = 0;
    std::uint32_t smpteMicrosPerQuarter = 0;  // 0 for metrical timing
    std::size_t firstChunk = 0;
};

bool ReadHeader(const unsigned char* data, std::size_t size, Header* header, std::string* why)
{
    if (size == 0) {
        *why = "empty file";
        return false;
    }
    if (size < 8 || std::memcmp(data, "MThd", 4) != 0) {
        *why = "no MIDI header";
        return false;
    }
    const std::uint32_t length = ReadBig(data + 4, 4);
    if (length > size - 8) {
        *why = "the header runs past the end of the file";
        return false;
    }
    if (length < 6) {
        *why = "a header of " + std::to_string(length) + " bytes, too short";
        return false;
    }
    header->format = static_cast<int>(ReadBig(data + 8, 2));
    header->tracks = ReadBig(data + 10, 2);
    const std::uint32_t division = ReadBig(data + 12, 2);
    header->firstChunk = 8 + std::size_t{length};  // longer headers: the rest is skipped
    if (header->format > 2) {
        *why = "MIDI format " + std::to_string(header->format) + " is not known";
        return false;
    }
    if (header->tracks == 0) {
        *why = "no tracks";
        return false;
    }
    if (header->tracks > MaxMidiTracks) {
        *why = std::to_string(header->tracks) + " tracks, more than " + std::to_string(MaxMidiTracks);
        return false;
    }
    if ((division & 0x8000u) == 0) {
        if (division == 0) {
            *why = "a division of 0 ticks a quarter note";
            return false;
        }
        header->ticksPerQuarter = division;
        return true;
    }
    const int framesPerSecond = 256 - static_cast<int>(division >> 8);
    const std::uint32_t ticksPerFrame = division & 0xFFu;
    if (framesPerSecond != 24 && framesPerSecond != 25 && framesPerSecond != 29 && framesPerSecond != 30) {
        *why = "an SMPTE frame rate of " + std::to_string(framesPerSecond);
        return false;
    }
    if (ticksPerFrame == 0) {
        *why = "an SMPTE division of 0 ticks a frame";
        return false;
    }
    const bool dropFrame = framesPerSecond == 29;
    header->ticksPerQuarter = static_cast<std::uint32_t>(dropFrame ? 30 : framesPerSecond) * ticksPerFrame;
    header->smpteMicrosPerQuarter = dropFrame ? DropFrameMicrosPerQuarter : SmpteMicrosPerQuarter;
    return true;
}

// Both walks over the chunks: every track chunk the header counts, the
// others skipped. *endTick gets the tune's end.
bool WalkTracks(const unsigned char* data, std::size_t size, const Header& header, Collector& out,
                std::uint64_t* endTick, std::string* why)
{
    std::size_t pos = header.firstChunk;
    std::uint32_t found = 0;
    std::uint64_t end = 0;
    while (found < header.tracks) {
        if (size - pos < 8) {
            *why = "the file ends after " + std::to_string(found) + " of " + std::to_string(header.tracks) +
                   " tracks";
            return false;
        }
        const bool isTrack = std::memcmp(data + pos, "MTrk", 4) == 0;
        const std::uint32_t length = ReadBig(data + pos + 4, 4);
        const std::string name = "track " + std::to_string(found + 1);
        if (length > size - pos - 8) {
            *why = (isTrack ? name : "a " + ChunkName(data + pos) + " chunk") + " runs past the end of the file";
            return false;
        }
        if (isTrack) {
            const std::uint64_t offset = header.format == 2 ? end : 0;
            if (header.format == 2 && header.smpteMicrosPerQuarter == 0 && found > 0) {
                // Each pattern of a format 2 file begins at the usual tempo.
                out.Tempo(offset, DefaultMicrosPerQuarter);
            }
            const TrackContext track{data, pos + 8, pos + 8 + length, offset, name};
            std::uint64_t trackLength = 0;
            if (!WalkTrack(track, header.smpteMicrosPerQuarter == 0, out, &trackLength, why)) {
                return false;
            }
            end = header.format == 2 ? offset + trackLength : std::max(end, trackLength);
            ++found;
        }
        pos += 8 + std::size_t{length};
    }
    *endTick = end;
    return true;
}

// Sorts the tempo changes into the tune's tempo map: one entry a tick (the
// last one given wins), none that changes nothing, the first at tick 0, and
// each with the exact time at which it starts.
void BuildTempoMap(std::vector<MidiTempo>& changes, const Header& header, std::vector<MidiTempo>* map)
{
    map->clear();
    if (header.smpteMicrosPerQuarter != 0) {
        map->push_back({0, header.smpteMicrosPerQuarter, 0});
        return;
    }
    std::stable_sort(changes.begin(), changes.end(),
                     [](const MidiTempo& a, const MidiTempo& b) { return a.tick < b.tick; });
    map->push_back({0, DefaultMicrosPerQuarter, 0});
    for (const MidiTempo& change : changes) {
        if (change.tick == map->back().tick) {
            map->back().microsPerQuarter = change.microsPerQuarter;
        } else {
            map->push_back(change);
        }
        // A change to the tempo already in force is no change.
        if (map->size() >= 2 && (*map)[map->size() - 2].microsPerQuarter == map->back().microsPerQuarter) {
            map->pop_back();
        }
    }
    for (std::size_t i = 1; i < map->size(); ++i) {
        const MidiTempo& before = (*map)[i - 1];
        (*map)[i].scaledMicros =
            before.scaledMicros + std::uint64_t{(*map)[i].tick - before.tick} * before.microsPerQuarter;
    }
}

}  // namespace

bool ReadMidiTune(const unsigned char* data, std::size_t size, MidiTune* tune, std::string* why)
{
    *tune = MidiTune{};
    if (size > MaxMidiFileBytes) {
        *why = "larger than " + std::to_string(MaxMidiFileBytes >> 20) + " MiB";
        return false;
    }
    if (!UnwrapRiff(&data, &size, why)) {
        return false;
    }
    Header header;
    if (!ReadHeader(data, size, &header, why)) {
        return false;
    }

    // First every chunk and event is checked and counted; only then is room
    // made for them.
    Collector counter;
    std::uint64_t endTick = 0;
    if (!WalkTracks(data, size, header, counter, &endTick, why)) {
        return false;
    }
    if (endTick == 0) {
        *why = "the tune lasts no time";
        return false;
    }

    MidiTune read;
    read.format = header.format;
    read.tracks = static_cast<int>(header.tracks);
    read.ticksPerQuarter = header.ticksPerQuarter;
    read.smpte = header.smpteMicrosPerQuarter != 0;
    read.endTick = static_cast<std::uint32_t>(endTick);
    read.events.reserve(counter.events);
    std::vector<MidiTempo> changes;
    changes.reserve(counter.tempos);
    Collector collector;
    collector.store = true;
    collector.tune = &read;
    collector.tempoEvents = &changes;
    // The same walk over the same bytes: it cannot fail where the first did not.
    WalkTracks(data, size, header, collector, &endTick, why);
    // Tracks play together: events of the same tick stay in track order.
    std::stable_sort(read.events.begin(), read.events.end(),
                     [](const MidiEvent& a, const MidiEvent& b) { return a.tick < b.tick; });
    read.tempos.reserve(changes.size() + 1);
    BuildTempoMap(changes, header, &read.tempos);

    const std::uint64_t micros = MidiTickToTime(read, read.endTick, MicrosPerSecond);
    if (micros == 0) {
        *why = "the tune lasts no time";
        return false;
    }
    if (micros > MaxMidiTuneMicros) {
        *why = "the tune lasts more than " + std::to_string(MaxMidiTuneMicros / MicrosPerSecond / 3600) + " hours";
        return false;
    }
    *tune = std::move(read);
    return true;
}

std::uint64_t MidiTickToTime(const MidiTune& tune, std::uint64_t tick, std::uint32_t unitsPerSecond)
{
    if (tune.tempos.empty() || tune.ticksPerQuarter == 0) {
        return 0;
    }
    tick = std::min(tick, MaxMidiTicks);
    const auto after = std::upper_bound(tune.tempos.begin(), tune.tempos.end(), tick,
                                        [](std::uint64_t t, const MidiTempo& tempo) { return t < tempo.tick; });
    const MidiTempo& tempo = *(after - 1);
    // Below 2^57: ticks are under 2^32 and tempos under 2^24.
    const std::uint64_t scaled = tempo.scaledMicros + (tick - tempo.tick) * tempo.microsPerQuarter;
    const std::uint64_t perSecond = std::uint64_t{tune.ticksPerQuarter} * MicrosPerSecond;
    const std::uint64_t seconds = scaled / perSecond;
    const std::uint64_t rest = scaled % perSecond;
    return seconds * unitsPerSecond + (rest * unitsPerSecond + perSecond / 2) / perSecond;
}
