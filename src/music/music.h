// TunePlayer: the tune read by our MIDI reader (midi_file.h), laid out on the
// clock of whatever sounds it (tune_output.h) and looped by our sequencer
// (midi_sequencer.h). Play and Halt read and lay out the tune on the game
// thread and only hand it over to the output. Without an output the game
// runs silent; the reason goes to the log.
//
// This folder knows nothing of the system it runs on: the output, the file
// and the log come from its host, and the path it is given is already the
// system's own.
#pragma once

#include <string>
#include <vector>

#include "tune_file.h"
#include "tune_output.h"

// What the music needs of the system it runs on, handed in when the music is
// made: the platform layer has one, a test another.
class MusicHost {
public:
    // What sounds the tunes.
    virtual TuneOutput& Output() = 0;
    // Reads the whole file at `path` into *bytes, refusing one larger than
    // MaxMidiFileBytes (midi_file.h). False, with the reason as the log says
    // it ("no such file", "not a plain file") in *why.
    virtual bool ReadFile(const std::string& path, std::vector<unsigned char>* bytes, std::string* why) = 0;
    // Writes one line to the log.
    virtual void Log(const std::string& line) = 0;

protected:
    ~MusicHost() = default;
};

class TunePlayer {
public:
    explicit TunePlayer(MusicHost& host) : host_(host) {}

    // Begins opening the output: the synth and its audio device, or the
    // system's MIDI output. The synth's audio device and soundfont are
    // readied beside the game; a tune started before they are ready waits
    // for them, and starts at the first Update after.
    void Start();
    // Looks, without waiting, whether the output has become ready, and
    // starts a tune that waited for it. Called once a frame.
    void Update();
    // Halts any tune and releases the output and the tune. False when the
    // output's opening was still at work and has been left to itself
    // (TuneOutput::OpeningLeftAtWork): the game's process then ends at once;
    // a process that lives on waits for it at the next Start.
    bool End();

    // True when there is somewhere for a tune to sound; waits until the
    // output is ready to say.
    bool Available();
    // True while a tune has been started and not halted, waiting or playing.
    bool Playing();

    // Plays the MIDI file at `filePath` in a loop, after halting what
    // played; a file that cannot be read or played plays nothing, and the
    // log says why.
    void Play(const std::string& filePath);
    // Halts the tune, waiting or playing; nothing when none plays.
    void Halt();

private:
    void StartTune(const std::string& filePath);

    MusicHost& host_;
    // Kept across tunes so that starting one reuses their capacity. Its
    // `schedule` is where the next tune is laid out, and gets back the one
    // the output played before.
    TuneFile tuneFile_;
    // A tune started while the output was still being readied: read and
    // laid out already, it starts as soon as the output is ready. Empty
    // when none.
    std::string waitingTune_;
};
