// Writes the seed corpus of the MIDI fuzz target (tests/fuzz/midi_corpus):
// the game's own tune as the build makes it, the three kinds of file that
// once froze the game, and a handful of odd ones. Each seed is a whole file,
// as the target takes it.
//
//     build/tests/fuzz/make_midi_corpus build/data/kusomusic.mid tests/fuzz/midi_corpus
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "midi_file.h"
#include "midi_fixtures.h"

using namespace midi_fixtures;

namespace {

const Bytes End = {0x00, 0xFF, 0x2F, 0x00};

Bytes Cat(const std::vector<Bytes>& parts)
{
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

std::uint32_t Big(const Bytes& bytes, std::size_t at, int count)
{
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
        value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
    }
    return value;
}

// The tune's chunks as they lie in the file: the header first.
std::vector<Bytes> ChunksOf(const Bytes& tune)
{
    std::vector<Bytes> chunks;
    for (std::size_t pos = 0; pos + 8 <= tune.size();) {
        const std::size_t end = std::min(tune.size(), pos + 8 + Big(tune, pos + 4, 4));
        chunks.emplace_back(tune.begin() + static_cast<std::ptrdiff_t>(pos),
                            tune.begin() + static_cast<std::ptrdiff_t>(end));
        pos = end;
    }
    return chunks;
}

// A single track of the given events and an End of Track after them.
Bytes OneTrack(int division, const Bytes& events)
{
    return Join({Header(0, 1, division), Chunk("MTrk", Cat({events, End}))});
}

std::map<std::string, Bytes> Seeds(const Bytes& tune)
{
    const std::vector<Bytes> chunks = ChunksOf(tune);
    const Bytes& head = chunks.at(0);
    const std::vector<Bytes> tracks(chunks.begin() + 1, chunks.end());
    const int format = static_cast<int>(Big(head, 8, 2));
    const int count = static_cast<int>(Big(head, 10, 2));
    const int division = static_cast<int>(Big(head, 12, 2));
    const Bytes allTracks = Cat(tracks);

    std::map<std::string, Bytes> out;
    out["kusomusic.mid"] = tune;
    // The three that froze the game: a chunk of another kind before the
    // last track (a Yamaha XF header right after MThd), a foreign chunk
    // between two tracks, and a header of exactly 128 tracks.
    out["freeze-xfih-after-header.mid"] = Cat({head, Chunk("XFIH", {}), allTracks});
    out["freeze-chunk-between-tracks.mid"] =
        Cat({head, tracks.at(0), tracks.at(1), Chunk("XFKM", {1, 2, 3, 4}),
             Cat(std::vector<Bytes>(tracks.begin() + 2, tracks.end()))});
    std::vector<Bytes> padded = tracks;
    padded.resize(128, Chunk("MTrk", End));
    out["freeze-128-tracks.mid"] = Cat({Header(format, 128, division), Cat(padded)});
    // Odd but playable.
    out["format2.mid"] = Cat({Header(2, count, division), allTracks});
    out["rmid.rmi"] = Rmid(tune);
    out["smpte-25fps.mid"] = Cat({Header(1, count, 0xE728), allTracks});
    out["running-status-over-meta.mid"] =
        OneTrack(96, {0x00, 0x90, 0x3C, 0x64, 0x10, 0xFF, 0x01, 0x02, 'h', 'i', 0x00, 0x3E, 0x64, 0x10, 0xF0, 0x02,
                      0x7E, 0xF7, 0x00, 0x40, 0x64, 0x60, 0x80, 0x3C, 0x00, 0x00, 0x3E, 0x00, 0x00, 0x40, 0x00});
    out["one-frame-tune.mid"] = Join({Header(0, 1, 96), TrackOf({0x00, 0xFF, 0x51, 0x03, 0x00, 0x07, 0xD0, 0x00, 0x90,
                                                                 0x3C, 0x01, 0x01, 0xFF, 0x2F, 0x00})});
    Bytes chord = {0x00, 0x90, 0x00, 0x40};
    for (int i = 1; i < 3000; ++i) {
        Append(chord, {0, i % 128, 0x40});
    }
    Append(chord, {0x60, 0xFF, 0x2F, 0x00});
    out["chord-of-3000-notes.mid"] = Join({Header(0, 1, 96), Chunk("MTrk", chord)});
    out["no-end-of-track.mid"] =
        Join({Header(0, 1, 96), TrackOf({0x00, 0xC0, 0x10, 0x00, 0x90, 0x3C, 0x64, 0x60, 0x80, 0x3C, 0x00})});
    out["every-message.mid"] =
        OneTrack(96, {0x00, 0xC1, 0x21, 0x00, 0xB1, 0x07, 0x64, 0x00, 0x91, 0x30, 0x64, 0x10, 0xA1, 0x30, 0x20,
                      0x10, 0xD1, 0x40, 0x10, 0xE1, 0x00, 0x60, 0x10, 0xE1, 0x7F, 0x7F, 0x10, 0x81, 0x30, 0x00});
    // The most the reader takes, played as fast as it allows: every event it
    // accepts (a tempo and note-ons across all sixteen channels), all at the
    // first tick of a tune one millisecond long; and a tempo of 1 us a
    // quarter, so that the tune loops every frame with thousands of notes in
    // each pass. Both are for the audio callback's worst buffer.
    Bytes densest = {0x00, 0xFF, 0x51, 0x03, 0x00, 0x03, 0xE8};  // 1000 us a quarter, one tick a quarter
    for (int i = 0; i < static_cast<int>(MaxMidiEvents) - 1; ++i) {  // and the tempo
        Append(densest, {0, 0x90 | (i % 16), (i / 16) % 128, 1 + i % 127});
    }
    Append(densest, {0x01, 0xFF, 0x2F, 0x00});
    out["densest.mid"] = Join({Header(0, 1, 1), Chunk("MTrk", densest)});
    Bytes fastest = {0x00, 0xFF, 0x51, 0x03, 0x00, 0x00, 0x01};
    for (int i = 0; i < 3000; ++i) {
        Append(fastest, {1, 0x90 | (i % 16), i % 128, 0x40});
    }
    out["tempo-1us.mid"] = Join({Header(0, 1, 96), Chunk("MTrk", Cat({fastest, End}))});
    // Refused, each with its reason.
    out["tempo-zero.mid"] = OneTrack(96, {0x00, 0xFF, 0x51, 0x03, 0x00, 0x00, 0x00, 0x00, 0x90, 0x3C, 0x64, 0x60});
    out["division-zero.mid"] = Cat({Header(format, count, 0), allTracks});
    out["lasts-no-time.mid"] = OneTrack(96, {0x00, 0x90, 0x3C, 0x64});
    out["truncated.mid"] = Bytes(tune.begin(), tune.begin() + static_cast<std::ptrdiff_t>(tune.size() / 2));
    // A track chunk whose length runs far past the file.
    out["track-claims-4gib.mid"] = Cat({Header(0, 1, 480),
                                        {'M', 'T', 'r', 'k', 0xFF, 0xFF, 0xFF, 0xF0, 0x00, 0x90, 0x3C, 0x40, 0x60,
                                         0x80, 0x3C, 0x00},
                                        End});
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s build/data/kusomusic.mid tests/fuzz/midi_corpus\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const Bytes tune{std::istreambuf_iterator<char>(in), {}};
    if (tune.size() < 14) {
        std::fprintf(stderr, "%s: not the game's tune\n", argv[1]);
        return 1;
    }
    std::filesystem::create_directories(argv[2]);
    for (const auto& [name, bytes] : Seeds(tune)) {
        std::ofstream file(std::filesystem::path(argv[2]) / name, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!file) {
            std::fprintf(stderr, "cannot write %s\n", name.c_str());
            return 1;
        }
    }
    return 0;
}
