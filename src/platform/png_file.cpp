/*
 * Reads a whole file into memory under a size limit and hands its bytes to DecodePngMemory,
 * turning a failed or empty read into a short reason for the caller.
 */
#include "png_file.h"

#include <cstring>
#include <vector>

#include "whole_file.h"

namespace {

// A compressed file larger than this is not read at all; no image that fits
// the decoded limit needs anywhere near it.
constexpr std::size_t MaxFileBytes = std::size_t{256} * 1024 * 1024;

const char* FileReason(WholeFileRead read)
{
    switch (read.outcome) {
    case WholeFile::Read: return "";
    case WholeFile::Missing: return "no such file";
    case WholeFile::Unreachable:
    // Unreachable shares this line: these two take their words from the error number, the other
    // failures have fixed texts.
    case WholeFile::CannotOpen: return std::strerror(read.error);
    case WholeFile::NotAFile: return "not a file";
    case WholeFile::TooLarge: return "file too large";
    case WholeFile::CannotRead: return "cannot read file";
    case WholeFile::OutOfMemory: return "out of memory";
    }
    return "";
}

}  // namespace

bool DecodePngFile(const char* path, DecodedImage& image, std::string& reason)
{
    // Emptied before reading, so that a failed read leaves the caller no image from an earlier
    // call.
    image = DecodedImage{};
    reason.clear();
    std::vector<unsigned char> bytes;
    const WholeFileRead read = ReadWholeFile(path, MaxFileBytes, &bytes);
    if (read.outcome != WholeFile::Read) {
        reason = FileReason(read);
        return false;
    }
    if (bytes.empty()) {
        reason = "empty file";
        return false;
    }
    return DecodePngMemory(bytes.data(), bytes.size(), image, reason);
}
