// Writes a canvas as an 8-bit PNG: RGBA, or RGB when the picture is opaque.
#pragma once

#include <string>

#include "canvas.h"

enum class PngChannels { Rgb, Rgba };

// Returns false when the file cannot be written. The file is marked sRGB and
// holds no time stamp, so the same canvas always gives the same bytes.
bool WritePng(const std::string& path, const Canvas& canvas, PngChannels channels);
