// Writes a Windows icon file (.ico) whose pictures are PNG files, as
// Windows Vista and later read them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct IcoPicture {
    int size;                         // width and height, 1 to 256
    std::vector<std::uint8_t> png;    // the whole PNG file
};

// Returns false when the file cannot be written or a size is out of range.
bool WriteIco(const std::string& path, const std::vector<IcoPicture>& pictures);
