// Writes the files that the asset list (the first argument) names, the game's
// images and tune, into the folder given as the second argument, and its
// icons under the folder given as the optional third.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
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

// One line of the asset list: the file's name and what goes into it.
struct ListedAsset {
    std::string file;
    std::string madeFrom;
};

// Reads the asset list: one asset a line, its file name and what it is made
// from, separated by blanks; blank lines and lines starting with # are
// skipped. False, with a message, when the list cannot be read or a line
// does not hold exactly two words.
bool ReadAssetList(const std::filesystem::path& path, std::vector<ListedAsset>& assets)
{
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "moonline_assets: cannot read the asset list %s\n", path.string().c_str());
        return false;
    }
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        std::istringstream words(line);
        ListedAsset asset;
        std::string extra;
        if (!(words >> asset.file) || asset.file[0] == '#') {
            continue;
        }
        if (!(words >> asset.madeFrom) || (words >> extra)) {
            std::fprintf(stderr, "moonline_assets: %s:%d: want a file name and what it is made from\n",
                         path.string().c_str(), number);
            return false;
        }
        assets.push_back(asset);
    }
    if (assets.empty()) {
        std::fprintf(stderr, "moonline_assets: the asset list %s names no file\n", path.string().c_str());
        return false;
    }
    return true;
}

// The pictures the list can name, each with how its PNG is stored.
struct PictureMaker {
    const char* name;
    Canvas (*paint)();
    PngChannels channels;
};

constexpr PictureMaker PictureMakers[] = {
    {"digits", PaintDigits, PngChannels::Rgba},     {"sky", PaintSky, PngChannels::Rgb},
    {"dot", PaintDot, PngChannels::Rgb},            {"hp-label", PaintHpLabel, PngChannels::Rgba},
    {"score-label", PaintScoreLabel, PngChannels::Rgba}, {"gameover", PaintGameOver, PngChannels::Rgba},
    {"title", PaintTitle, PngChannels::Rgba},       {"item", PaintItem, PngChannels::Rgba},
};

// Writes one listed asset; the moon is painted once by the caller, since the
// icons are drawn from it too.
bool WriteAsset(const std::filesystem::path& file, const std::string& madeFrom, const Canvas& moon)
{
    if (madeFrom == "moon") {
        return Write(file, moon, PngChannels::Rgba);
    }
    if (madeFrom == "tune") {
        return WriteBytes(file, ComposeTune());
    }
    for (const PictureMaker& maker : PictureMakers) {
        if (madeFrom == maker.name) {
            return Write(file, maker.paint(), maker.channels);
        }
    }
    std::fprintf(stderr, "moonline_assets: %s: nothing makes \"%s\"\n", file.string().c_str(), madeFrom.c_str());
    return false;
}

bool WriteData(const std::vector<ListedAsset>& assets, const std::filesystem::path& data, const Canvas& moon)
{
    for (const ListedAsset& asset : assets) {
        if (!WriteAsset(data / asset.file, asset.madeFrom, moon)) {
            return false;
        }
    }
    return true;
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

// The web page's app icons, in the sizes app installers ask for beyond the
// others, and one whole on the page's own background for launchers that cut
// icons to shapes of their own.
bool WriteWebIcons(const std::filesystem::path& icons, const Canvas& moon)
{
    const std::filesystem::path folder = icons / "web";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return Write(folder / "moonline-192.png", PaintIcon(moon, 192), PngChannels::Rgba) &&
           Write(folder / "moonline-512.png", PaintIcon(moon, 512), PngChannels::Rgba) &&
           Write(folder / "moonline-maskable-512.png", PaintMaskableIcon(moon, 512, Rgb(17, 17, 17)),
                 PngChannels::Rgb);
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
    return WriteWindowsIcon(icons) && WriteWebIcons(icons, moon);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: moonline_assets ASSET_LIST DATA_FOLDER [ICON_FOLDER]\n");
        return 2;
    }
    std::vector<ListedAsset> assets;
    if (!ReadAssetList(argv[1], assets)) {
        return 1;
    }
    const std::filesystem::path data = argv[2];
    std::error_code error;
    std::filesystem::create_directories(data, error);
    const Canvas moon = PaintMoon();
    if (!WriteData(assets, data, moon)) {
        return 1;
    }
    if (argc == 4 && !WriteIcons(argv[3], moon)) {
        return 1;
    }
    return 0;
}
