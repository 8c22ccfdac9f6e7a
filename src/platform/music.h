// The tune: FluidSynth renders General MIDI through a soundfont into an SDL
// audio device. The synth and its soundfont are loaded once at start-up so
// that PlayMusicLooped only has to hand the player a file and return.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Opens the audio device and loads the synth with its soundfont. Without a
// device or a soundfont the game runs silent; the reason goes to the log.
void StartMusic();
// Halts any tune and releases the synth, the device and the audio subsystem.
void EndMusic();

// True when StartMusic found both a device and a soundfont.
bool MusicAvailable();
// True while a tune has been started and not halted.
bool MusicPlaying();

// The soundfont to load: $MOONLINE_SOUNDFONT when set (and then only that
// one), else the first readable of the usual General MIDI soundfonts. Empty,
// with the reason in *why, when there is none.
std::string FindSoundFont(std::string* why);

// Reads a whole MIDI file. False, with the reason in *why, when the file is
// missing, unreadable, not a plain file or unreasonably large.
bool ReadMidiFile(const std::string& path, std::vector<unsigned char>* bytes, std::string* why);

// Whether the bytes are a standard MIDI file that FluidSynth's player reads
// without error: a six-byte format 0 or 1 header with metrical timing and at
// most 128 tracks, then that many complete track chunks of well-formed events
// (no escaped or other system messages, meta events of the lengths the player
// insists on), and a tune that lasts at least a tick. This matters beyond
// silence: the looping player retries a file it cannot read, or one that
// lasts no time, for ever on the audio thread. False, with the reason in *why.
bool CheckMidiData(const unsigned char* data, std::size_t size, std::string* why);
