// Music: the tune read by our MIDI reader (midi_file.h), laid out on the
// clock of whatever sounds it on this system (tune_output.h) and looped by
// our sequencer (midi_sequencer.h). PlayMusicLooped and HaltMusic
// (platform.h) read and lay out the tune on the game thread and only hand
// it over to the output. Without an output the game runs silent; the
// reason goes to the log.
#pragma once

// Begins opening this system's output: the synth and its audio device, or
// the system's MIDI output. The synth's audio device and soundfont are
// readied beside the game; a tune started before they are ready waits for
// them, and starts at the first UpdateMusic after.
void StartMusic();
// Looks, without waiting, whether the output has become ready, and starts
// a tune that waited for it. The platform calls it once a frame.
void UpdateMusic();
// Halts any tune and releases the output and the tune. False when the
// output's opening was still at work and has been left to itself
// (TuneOutput::OpeningLeftAtWork): the game's process then ends at once; a
// process that lives on waits for it at the next StartMusic.
bool EndMusic();

// True when there is somewhere for a tune to sound; waits until the output
// is ready to say.
bool MusicAvailable();
// True while a tune has been started and not halted, waiting or playing.
bool MusicPlaying();
