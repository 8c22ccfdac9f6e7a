// Music: the synth (synth.h) renders General MIDI through a soundfont into
// an SDL audio device, fed inside the audio callback by our own sequencer
// (midi_sequencer.h) with the tune loaded from its file (tune_file.h). The
// synth and its soundfont are loaded once at start-up; PlayMusicLooped
// reads and lays out the tune on the game thread and only hands it over to
// the callback.
#pragma once

#include <cstddef>
#include <string>

// Opens the audio device and loads the synth with its soundfont. Without a
// device or a soundfont the game runs silent; the reason goes to the log.
void StartMusic();
// The synth alone, without an audio device: nothing renders until the caller
// calls RenderMusic itself (tests, the fuzzer, benchmarks).
void StartMusicWithoutDevice();
// Halts any tune and releases the synth, the device and the audio subsystem.
void EndMusic();

// True when the synth is loaded and has somewhere to go (a device, or the
// caller's RenderMusic).
bool MusicAvailable();
// True while a tune has been started and not halted.
bool MusicPlaying();

// The sample frames a second the synth renders, and the sequencer counts in.
constexpr int MusicSampleRate = 44100;

// What the audio callback does for one buffer: hands the synth the tune's
// events due in it, each at its own frame, and renders `frames` interleaved
// stereo float frames into `out`. Only for StartMusicWithoutDevice: with a
// device, SDL's audio thread calls it.
void RenderMusic(float* out, int frames);
