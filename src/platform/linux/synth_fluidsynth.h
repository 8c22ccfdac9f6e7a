// What Linux's synth (synth_fluidsynth.cpp) tells beyond synth.h, for the
// tests: how many voices it sounds.
#pragma once

// The voices FluidSynth sounds now; 0 without a synth. Only between renders
// (from the audio callback, under the device's lock, or without a device).
int SynthVoicesSounding();
