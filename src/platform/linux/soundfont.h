// Where Linux's synth finds its General MIDI soundfont.
#pragma once

#include <string>

// The soundfont to load: $MOONLINE_SOUNDFONT when set (and then only that
// one), else the first readable of the usual General MIDI soundfonts. Empty,
// with the reason in *why, when there is none.
std::string FindSoundFont(std::string* why);
