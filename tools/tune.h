// The game's looping tune, composed in code and written as a standard MIDI file.
#pragma once

#include <cstdint>
#include <vector>

// The finished file's bytes; empty if the score does not add up.
std::vector<uint8_t> ComposeTune();
