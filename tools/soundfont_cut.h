// The web page's soundfont, cut down at build time to what one tune plays:
// the presets its channels can select (and what FluidSynth falls back to
// when one is missing), of those only the zones its notes reach, and the
// samples those zones play. The synth renders the tune from the cut font
// exactly as it does from the whole one, to the bit.
//
// The font is read as untrusted bytes: every chunk is bounded by its
// parent, every index is checked before it is followed, and a font this
// cannot cut faithfully is refused with the reason.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "midi_file.h"

// The notes a tune plays through one preset: bit key * 128 + velocity.
using SoundFontNotes = std::bitset<128 * 128>;

// What a tune asks of a soundfont: a bank and program that a channel can
// select at some program change (or holds from a reset), and every note-on
// played while it may be selected.
struct PresetRequest {
    int bank = 0;
    int program = 0;
    bool drums = false;  // asked on the drum channel, which falls back to 128:0
    SoundFontNotes notes;
};

// The requests of a tune as the game's sequencer plays it into FluidSynth:
// channel messages only, FluidSynth's default bank-select style (GS: bank
// select MSB sets the bank, LSB is ignored, channel 10 always plays bank
// 128), a reset before the tune, and each pass going on from the state the
// pass before left. Every selection is listed, the channels' defaults
// among them, with its notes or none.
std::vector<PresetRequest> TunePresetRequests(const MidiTune& tune);

// Cuts `font` (a whole SF2 file's bytes) down to what `requests` play; the
// result into *out, a line a kept preset into *summary. False, with the
// reason in *why, when the font is malformed or cannot be cut exactly.
bool CutSoundFont(const std::vector<unsigned char>& font, const std::vector<PresetRequest>& requests,
                  std::vector<unsigned char>* out, std::string* summary, std::string* why);
