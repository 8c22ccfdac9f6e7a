// Writes the game's images and tune into the folder given as the first
// argument, and its icons under the folder given as the optional second.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ico_writer.h"
#include "painters.h"
#include "png_writer.h"
#include "tune.h"

namespace {

constexpr int IconSizes[] = {32, 48, 64, 128, 256};

bool Write(const std::filesystem::path& path, const Canvas& canvas, PngChannels channels)
{
    if (!WritePng(path.string(), canvas, channels)) {
        std::fprintf(stderr, "moonline_assets: cannot write %s\n", path.string().c_str());
        return false;
    }
    return true;
}

bool WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (bytes.empty() || !out) {
        std::fprintf(stderr, "moonline_assets: cannot write %s\n", path.string().c_str());
        return false;
    }
    return true;
}

bool WriteData(const std::filesystem::path& data, const Canvas& moon)
{
    return Write(data / "BG.png", PaintSky(), PngChannels::Rgb) && Write(data / "Moon.png", moon, PngChannels::Rgba) &&
           Write(data / "num.png", PaintDigits(), PngChannels::Rgba) &&
           Write(data / "Score.png", PaintScoreLabel(), PngChannels::Rgba) &&
           Write(data / "HP.png", PaintHpLabel(), PngChannels::Rgba) &&
           Write(data / "Title.png", PaintTitle(), PngChannels::Rgba) &&
           Write(data / "Gameover.png", PaintGameOver(), PngChannels::Rgba) &&
           Write(data / "Dot.png", PaintDot(), PngChannels::Rgb) &&
           Write(data / "Item.png", PaintItem(), PngChannels::Rgba) &&
           WriteBytes(data / "kusomusic.mid", ComposeTune());
}

// moonline.ico, the Windows program's icon: the same pictures in one file.
bool WriteWindowsIcon(const std::filesystem::path& icons)
{
    std::vector<IcoPicture> pictures;
    for (int size : IconSizes) {
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        std::ifstream in(icons / "hicolor" / name / "apps" / "moonline.png", std::ios::binary);
        pictures.push_back({size, std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {})});
    }
    const std::filesystem::path path = icons / "moonline.ico";
    if (!WriteIco(path.string(), pictures)) {
        std::fprintf(stderr, "moonline_assets: cannot write %s\n", path.string().c_str());
        return false;
    }
    return true;
}

bool WriteIcons(const std::filesystem::path& icons, const Canvas& moon)
{
    for (int size : IconSizes) {
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        const std::filesystem::path folder = icons / "hicolor" / name / "apps";
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (!Write(folder / "moonline.png", PaintIcon(moon, size), PngChannels::Rgba)) {
            return false;
        }
    }
    return WriteWindowsIcon(icons);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: moonline_assets DATA_FOLDER [ICON_FOLDER]\n");
        return 2;
    }
    const std::filesystem::path data = argv[1];
    std::error_code error;
    std::filesystem::create_directories(data, error);
    const Canvas moon = PaintMoon();
    if (!WriteData(data, moon)) {
        return 1;
    }
    if (argc == 3 && !WriteIcons(argv[2], moon)) {
        return 1;
    }
    return 0;
}
