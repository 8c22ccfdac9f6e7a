// The game's music on this platform: the one TunePlayer (music.h) over this
// system's tune output, its file reads and Log.txt. PlayMusicLooped and
// HaltMusic (platform.h) map the game's path and hand it on.
#pragma once

#include <string>
#include <vector>

#include "tune_output.h"

// Begins opening this system's output; see TunePlayer::Start.
void StartMusic();
// Starts a tune that waited for the output once it is ready, without
// waiting. The platform calls it once a frame.
void UpdateMusic();
// Halts any tune and releases the output and the tune. False when the
// output's opening was left at work (see TunePlayer::End): the process is then
// to end at once.
bool EndMusic();

// True when there is somewhere for a tune to sound; waits until the output
// is ready to say.
bool MusicAvailable();
// True while a tune has been started and not halted, waiting or playing.
bool MusicPlaying();

// Reads a whole MIDI file. False, with the reason in *why, when the file is
// missing, unreadable, not a plain file or larger than a tune can be.
bool ReadMidiFile(const std::string& path, std::vector<unsigned char>* bytes, std::string* why);

// The output of this build, defined by its system's sound (sdl_audio/ on
// Linux and in the browser, windows/ on Windows).
TuneOutput& SystemTuneOutput();
