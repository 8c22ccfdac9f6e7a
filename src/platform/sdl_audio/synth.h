// The synth: turns the sequencer's MIDI messages into sound, General MIDI
// through a soundfont. FluidSynth on Linux (linux/synth_fluidsynth.cpp); in
// the browser, the page's own FluidSynth built for the web
// (web/synth_web.cpp). The audio output (synth_audio.cpp) calls it only from
// the audio callback, or under the audio device's lock.
#pragma once

#include <string>

#include "midi_file.h"

// The frames in each buffer the audio device asks this synth for.
extern const int SynthBufferFrames;

// The most voices the synth sounds at once. Each costs rendering time in
// every buffer, so this bounds the callback whatever the tune; the game's
// tune needs 40 at its fullest, and never has a note cut for want of one.
constexpr int SynthPolyphony = 64;

// Makes the synth, rendering at sampleRate frames a second, and begins
// loading its soundfont. On Linux the load is done on return; in the
// browser the soundfont is the page's download, and the load ends when it
// has arrived.
void BeginLoadSynth(int sampleRate);
// True once the load begun has ended, *loaded telling whether the synth is
// ready; without a soundfont, or with one that cannot be loaded, the reason
// is in the log (the game then runs silent).
bool SynthLoadEnded(bool* loaded);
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

// Readies the system's sound library before SDL's audio driver first
// touches it: on Linux, ALSA's own error lines go to the log instead of the
// terminal. Nothing in the browser.
void PrepareSoundLibrary();

// Why the game plays silent.
enum class NoSound {
    Device,     // no audio driver or device to be had
    SoundFont,  // no soundfont the synth can load
};

// Tells the player once, where they look, that the game plays silent, why,
// and what to check: the terminal on Linux. Nothing in the browser, whose
// page shows the sound's state itself. Safe from any thread.
void TellNoSound(NoSound kind, const std::string& why);
