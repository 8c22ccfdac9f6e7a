// Writes a canvas as an 8-bit PNG: RGBA, or RGB when the picture is opaque.
#pragma once

#include <string>

#include "canvas.h"

enum class PngChannels { Rgb, Rgba };

// Returns false when the file cannot be written. No time stamp is stored, so
// the same canvas always gives the same bytes.
bool WritePng(const std::string& path, const Canvas& canvas, PngChannels channels);
