// A PNG file read and decoded (png_decode.h does the decoding).
#pragma once

#include "png_decode.h"

// Decodes the PNG file at `path` as DecodePngMemory does; fails the same
// way, also for a missing, unreadable or empty file.
bool DecodePngFile(const char* path, DecodedImage& image, std::string& reason);
