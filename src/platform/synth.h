// The synth: turns the sequencer's MIDI messages into sound, General MIDI
// through a soundfont. FluidSynth on Linux (synth_fluidsynth.cpp); in the
// browser, the page's own FluidSynth built for the web (synth_web.cpp).
// Music (music.cpp) calls it only from the audio callback, or under the
// audio device's lock.
#pragma once

#include <string>

#include "midi_file.h"

// Makes the synth, rendering at sampleRate frames a second, and loads its
// soundfont; false, with the reason in the log, when there is none or it
// cannot be loaded (the game then runs silent).
bool LoadSynth(int sampleRate);
// Releases the synth and its soundfont; nothing when none is loaded.
void ReleaseSynth();
bool SynthLoaded();

// Renders `frames` interleaved stereo float frames into `out`; false when
// the synth failed to.
bool RenderSynth(float* out, int frames);
// Plays one channel message at once.
void SendToSynth(MidiMessage message);
// Programs and controllers back to their defaults, reverb and chorus
// emptied. Voices still sounding ring out their release.
void ResetSynth();

// The soundfont to load: $MOONLINE_SOUNDFONT when set (and then only that
// one), else the first readable of the usual General MIDI soundfonts. Empty,
// with the reason in *why, when there is none.
std::string FindSoundFont(std::string* why);
