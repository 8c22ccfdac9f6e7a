// What sounds the tune: on the platform, the synth through SDL's audio on
// Linux and in the browser, the system's MIDI output on Windows. TunePlayer
// (music.h) does the reading, the bookkeeping and the log lines once, and
// hands each output only a tune laid out on its own clock.
#pragma once

#include <cstdint>

#include "midi_sequencer.h"

class TuneOutput {
public:
    virtual ~TuneOutput() = default;

    // Begins readying the output, which may go on beside the game (the audio
    // device and the soundfont); without one the game runs silent, and the
    // reason goes to the log.
    virtual void Open() = 0;
    // True once the output is ready, with sound or without; never waits.
    // Until then nothing below but Close and UnitsPerSecond may be called.
    virtual bool Ready() { return true; }
    // Waits until Ready.
    virtual void AwaitReady() {}
    // Stops any tune and releases everything Open made.
    virtual void Close() = 0;
    // True when the last Close found the opening still at work (an audio
    // server that takes the connection and never answers holds it for half
    // a minute) and left it to itself, with everything it uses: the game
    // ends without waiting for it or freeing what it runs on, and the next
    // Open waits for it first.
    virtual bool OpeningLeftAtWork() const { return false; }
    // True when a tune would be heard.
    virtual bool Available() const = 0;
    // What the log says of a tune not played for want of the output.
    virtual const char* Missing() const = 0;
    // The units a second the output's clock counts in, and so the tune is
    // laid out in.
    virtual std::uint32_t UnitsPerSecond() const = 0;

    // Plays `schedule` from its beginning, in a loop, after stopping what
    // played. The previous schedule comes back in *schedule for reuse.
    virtual void Play(MidiSchedule* schedule) = 0;
    // Stops the tune; true when one played.
    virtual bool Stop() = 0;
    virtual bool Playing() const = 0;
};
