// The tune's output on Linux and in the browser: the synth (synth.h)
// renders General MIDI through a soundfont into an SDL audio device, fed
// inside the audio callback by our sequencer. The synth and its soundfont
// are loaded once, at StartMusic.
#pragma once

// The sample frames a second the synth renders, and the sequencer counts in.
constexpr int MusicSampleRate = 44100;

// The synth alone, without an audio device: nothing renders until the caller
// calls RenderMusic itself (tests, the fuzzer, benchmarks).
void StartMusicWithoutDevice();

// What the audio callback does for one buffer: hands the synth the tune's
// events due in it, each at its own frame, and renders `frames` interleaved
// stereo float frames into `out`. Only for StartMusicWithoutDevice: with a
// device, SDL's audio thread calls it.
void RenderMusic(float* out, int frames);
