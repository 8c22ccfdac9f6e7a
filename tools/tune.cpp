// A bouncy 24-bar loop in A minor at 150 beats a minute: square lead, synth
// bass in octaves, electric piano on the off-beats, a bell arpeggio that
// joins for the second half, and a drum kit with fills into each section.
#include "tune.h"

#include <cctype>
#include <sstream>
#include <string>

#include "midi_writer.h"

namespace {

constexpr int TicksPerQuarter = 480;
constexpr uint32_t Eighth = TicksPerQuarter / 2;
constexpr uint32_t Sixteenth = TicksPerQuarter / 4;
constexpr uint32_t Bar = 4 * TicksPerQuarter;
constexpr int Bars = 24;
constexpr uint32_t TuneEnd = Bars * Bar;
constexpr uint32_t MicrosecondsPerQuarter = 400000; // 150 beats a minute

constexpr int LeadChannel = 0;
constexpr int BassChannel = 1;
constexpr int ChordChannel = 2;
constexpr int ArpChannel = 3;
constexpr int DrumChannel = 9;

constexpr int SquareLead = 80;
constexpr int SynthBass = 38;
constexpr int ElectricPiano = 4;
constexpr int Vibraphone = 11;

constexpr int Kick = 36;
constexpr int Snare = 38;
constexpr int ClosedHat = 42;
constexpr int OpenHat = 46;
constexpr int Crash = 49;
constexpr int HighTom = 50;
constexpr int MidTom = 47;
constexpr int LowTom = 43;

struct Chord {
    int bass;     // root, low in the bass register
    int notes[3]; // the voicing for the piano and the arpeggio
};

constexpr Chord Am = {45, {57, 60, 64}};
constexpr Chord F = {41, {57, 60, 65}};
constexpr Chord C = {48, {55, 60, 64}};
constexpr Chord G = {43, {55, 59, 62}};
constexpr Chord E = {40, {56, 59, 64}};
constexpr Chord Em = {40, {55, 59, 64}};
constexpr Chord Dm = {38, {57, 62, 65}};

// One chord a bar: two rounds of the verse, then the bridge.
constexpr Chord Progression[Bars] = {
    Am, F, C, G, Am, F, G, E, //
    Am, F, C, G, Am, F, G, Am, //
    F,  G, Em, Am, Dm, G, C, E,
};

// The melody, note:length in eighths; R is a rest. Bars are split by |.
constexpr const char* Melody =
    " A4:2 C5:1 E5:1 A5:2 G5:1 E5:1 | F5:2 E5:1 C5:1 A4:2 C5:2 | G4:1 C5:1 E5:1 G5:1 E5:1 C5:1 G5:2 |"
    " B4:2 D5:1 G5:1 F5:2 D5:2 | A4:1 C5:1 E5:1 A5:1 C6:2 B5:1 A5:1 | A5:2 F5:1 A5:1 C6:2 A5:2 |"
    " G5:1 F5:1 E5:1 D5:1 B4:2 D5:2 | E5:3 G#5:1 B5:2 R:2 |"
    " A4:2 C5:1 E5:1 A5:2 G5:1 E5:1 | F5:2 E5:1 C5:1 A4:2 C5:2 | G4:1 C5:1 E5:1 G5:1 E5:1 C5:1 G5:2 |"
    " B4:2 D5:1 G5:1 F5:2 D5:2 | A4:1 C5:1 E5:1 A5:1 C6:2 B5:1 A5:1 | A5:2 F5:1 A5:1 C6:2 A5:2 |"
    " G5:1 A5:1 B5:1 D6:1 B5:2 G5:2 | A5:4 E5:2 A4:2 |"
    " C5:1 C5:1 F5:1 C5:1 A5:2 G5:1 F5:1 | D5:1 D5:1 G5:1 D5:1 B5:2 A5:1 G5:1 | E5:2 G5:2 B5:2 G5:1 E5:1 |"
    " A5:3 G5:1 E5:2 C5:2 | D5:1 F5:1 A5:1 D6:1 C6:2 A5:2 | B5:1 A5:1 G5:1 F5:1 D5:2 B4:2 |"
    " C5:1 E5:1 G5:1 C6:1 E6:2 D6:1 C6:1 | B5:2 G#5:2 E5:2 B4:1 D5:1";

// "C5", "G#4", "Bb3" to a key number (C4 = 60); -1 when it is not a note.
int KeyNumber(const std::string& name)
{
    static constexpr int offsets[] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
    if (name.size() < 2 || name[0] < 'A' || name[0] > 'G') {
        return -1;
    }
    int key = offsets[name[0] - 'A'];
    size_t next = 1;
    if (name[next] == '#') {
        ++key;
        ++next;
    } else if (name[next] == 'b') {
        --key;
        ++next;
    }
    if (next + 1 != name.size() || !std::isdigit(static_cast<unsigned char>(name[next]))) {
        return -1;
    }
    return key + 12 * (name[next] - '0' + 1);
}

// Lays the melody down; false if a note is malformed or the bars do not add up.
bool WriteMelody(MidiTrack& lead)
{
    std::istringstream words(Melody);
    std::string word;
    uint32_t tick = 0;
    uint32_t barStart = 0;
    while (words >> word) {
        if (word == "|") {
            if (tick != barStart + Bar) {
                return false;
            }
            barStart = tick;
            continue;
        }
        const size_t colon = word.find(':');
        if (colon == std::string::npos) {
            return false;
        }
        const uint32_t length = static_cast<uint32_t>(std::stoi(word.substr(colon + 1))) * Eighth;
        const std::string name = word.substr(0, colon);
        if (name != "R") {
            const int key = KeyNumber(name);
            if (key < 0) {
                return false;
            }
            // Short notes are clipped for bounce; long ones sing.
            const uint32_t sounding = length == Eighth ? Eighth * 3 / 4 : length - Sixteenth / 2;
            const bool downbeat = tick % (2 * Eighth) == 0;
            AddNote(lead, tick, sounding, LeadChannel, key, downbeat ? 104 : 90);
        }
        tick += length;
    }
    return tick == TuneEnd && barStart + Bar == TuneEnd;
}

void WriteBass(MidiTrack& bass)
{
    for (int bar = 0; bar < Bars; ++bar) {
        const Chord& chord = Progression[bar];
        const int pattern[8] = {0, 12, 0, 12, 0, 12, 7, 12};
        for (int step = 0; step < 8; ++step) {
            const uint32_t tick = static_cast<uint32_t>(bar) * Bar + static_cast<uint32_t>(step) * Eighth;
            AddNote(bass, tick, Eighth * 2 / 3, BassChannel, chord.bass + pattern[step], step % 2 == 0 ? 100 : 84);
        }
    }
}

// Piano stabs on every off-beat, the skank that keeps the tune hopping.
void WriteChords(MidiTrack& chords)
{
    for (int bar = 0; bar < Bars; ++bar) {
        for (int beat = 0; beat < 4; ++beat) {
            const uint32_t tick = static_cast<uint32_t>(bar) * Bar + static_cast<uint32_t>(beat) * 2 * Eighth + Eighth;
            for (int note : Progression[bar].notes) {
                AddNote(chords, tick, Eighth * 3 / 5, ChordChannel, note, 76);
            }
        }
    }
}

// Sixteenths climbing and falling through the chord, from the second verse on.
void WriteArpeggio(MidiTrack& arp)
{
    const int shape[8] = {0, 1, 2, 3, 4, 3, 2, 1};
    for (int bar = 8; bar < Bars; ++bar) {
        const Chord& chord = Progression[bar];
        for (int step = 0; step < 16; ++step) {
            const int index = shape[step % 8];
            const int key = chord.notes[index % 3] + 12 * (1 + index / 3);
            const uint32_t tick = static_cast<uint32_t>(bar) * Bar + static_cast<uint32_t>(step) * Sixteenth;
            AddNote(arp, tick, Sixteenth * 3 / 4, ArpChannel, key, step % 4 == 0 ? 70 : 54);
        }
    }
}

void WriteFill(MidiTrack& drums, uint32_t barStart)
{
    // The last beat: snare, then the toms falling in sixteenths.
    const int toms[4] = {Snare, HighTom, MidTom, LowTom};
    for (int step = 0; step < 4; ++step) {
        const uint32_t tick = barStart + 6 * Eighth + static_cast<uint32_t>(step) * Sixteenth;
        AddNote(drums, tick, Sixteenth / 2, DrumChannel, toms[step], 92 + step * 6);
    }
}

void WriteDrums(MidiTrack& drums)
{
    for (int bar = 0; bar < Bars; ++bar) {
        const uint32_t start = static_cast<uint32_t>(bar) * Bar;
        const bool fillBar = bar % 8 == 7;
        if (bar % 8 == 0) {
            AddNote(drums, start, Eighth, DrumChannel, Crash, 100);
        }
        for (int step = 0; step < 8; ++step) {
            const uint32_t tick = start + static_cast<uint32_t>(step) * Eighth;
            if (fillBar && step >= 6) {
                continue;
            }
            if (step == 0 || step == 4 || (step == 7 && bar % 2 == 1) || (step == 3 && bar % 4 == 2)) {
                AddNote(drums, tick, Sixteenth, DrumChannel, Kick, step % 4 == 0 ? 112 : 92);
            }
            if (step == 2 || step == 6) {
                AddNote(drums, tick, Sixteenth, DrumChannel, Snare, 104);
            }
            const bool open = step == 7 && bar % 2 == 0;
            AddNote(drums, tick, Sixteenth, DrumChannel, open ? OpenHat : ClosedHat, step % 2 == 0 ? 78 : 56);
        }
        if (fillBar) {
            WriteFill(drums, start);
        }
    }
}

void SetUpChannel(MidiTrack& track, const char* name, int channel, int program, int volume, int pan, int reverb)
{
    AddTrackName(track, name);
    if (program >= 0) {
        AddProgram(track, 0, channel, program);
    }
    AddControl(track, 0, channel, 7, volume);
    AddControl(track, 0, channel, 10, pan);
    AddControl(track, 0, channel, 91, reverb);
    AddControl(track, 0, channel, 93, 0);
}

} // namespace

std::vector<uint8_t> ComposeTune()
{
    MidiTrack conductor;
    AddTrackName(conductor, "Moonline");
    AddTimeSignature(conductor, 0, 4, 2);
    AddTempo(conductor, 0, MicrosecondsPerQuarter);

    MidiTrack lead;
    SetUpChannel(lead, "Lead", LeadChannel, SquareLead, 92, 64, 40);
    if (!WriteMelody(lead)) {
        return {};
    }
    MidiTrack bass;
    SetUpChannel(bass, "Bass", BassChannel, SynthBass, 100, 64, 12);
    WriteBass(bass);
    MidiTrack chords;
    SetUpChannel(chords, "Piano", ChordChannel, ElectricPiano, 92, 44, 50);
    WriteChords(chords);
    MidiTrack arp;
    SetUpChannel(arp, "Bells", ArpChannel, Vibraphone, 88, 86, 60);
    WriteArpeggio(arp);
    MidiTrack drums;
    SetUpChannel(drums, "Drums", DrumChannel, 0, 100, 64, 30);
    WriteDrums(drums);

    return EncodeMidiFile({conductor, lead, bass, chords, arp, drums}, TicksPerQuarter, TuneEnd);
}
