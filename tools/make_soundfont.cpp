// The web page's soundfont: a General MIDI soundfont cut down to what the
// game's tune plays (soundfont_cut.h), so that the page loads a small part of
// it and the tune sounds just the same.
//
//   moonline_soundfont <whole.sf2> <tune.mid> <cut.sf2>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "midi_file.h"
#include "soundfont_cut.h"

namespace {

// Big enough for any General MIDI soundfont a build machine has.
constexpr std::size_t MaxFontBytes = std::size_t{1} << 30;

bool ReadFile(const char* path, std::size_t limit, std::vector<unsigned char>* bytes, std::string* why)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        *why = "cannot be opened";
        return false;
    }
    const std::streamoff size = in.tellg();
    if (size < 0 || static_cast<std::size_t>(size) > limit) {
        *why = "is too big";
        return false;
    }
    bytes->resize(static_cast<std::size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes->data()), size)) {
        *why = "cannot be read";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <whole.sf2> <tune.mid> <cut.sf2>\n", argv[0]);
        return 2;
    }
    std::vector<unsigned char> font, midi;
    std::string why;
    if (!ReadFile(argv[1], MaxFontBytes, &font, &why)) {
        std::fprintf(stderr, "%s %s\n", argv[1], why.c_str());
        return 1;
    }
    if (!ReadFile(argv[2], MaxMidiFileBytes, &midi, &why)) {
        std::fprintf(stderr, "%s %s\n", argv[2], why.c_str());
        return 1;
    }
    MidiTune tune;
    if (!ReadMidiTune(midi.data(), midi.size(), &tune, &why)) {
        std::fprintf(stderr, "%s: not a tune (%s)\n", argv[2], why.c_str());
        return 1;
    }
    std::vector<unsigned char> cut;
    std::string summary;
    if (!CutSoundFont(font, TunePresetRequests(tune), &cut, &summary, &why)) {
        std::fprintf(stderr, "%s: not cut (%s)\n", argv[1], why.c_str());
        return 1;
    }
    const std::string temporary = std::string(argv[3]) + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(cut.data()), static_cast<std::streamsize>(cut.size()));
        if (!out) {
            std::fprintf(stderr, "%s cannot be written\n", temporary.c_str());
            return 1;
        }
    }
    if (std::rename(temporary.c_str(), argv[3]) != 0) {
        std::fprintf(stderr, "%s cannot be written\n", argv[3]);
        return 1;
    }
    std::printf("%s: %zu bytes of %zu, with the presets\n%s", argv[3], cut.size(), font.size(), summary.c_str());
    return 0;
}
