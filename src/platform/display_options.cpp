// The window's scale and full screen, as the command line asks for them,
// and where the frame lies in the window.
#include "display_options.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform.h"

namespace {

struct OptionsState {
    DisplayOptions options;
    bool refused = false;
};

OptionsState chosen;

// A whole number from 1 to MostScale, in plain digits; 0 otherwise.
int ReadScale(const char* text)
{
    if (text == nullptr || *text == '\0') {
        return 0;
    }
    int value = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') {
            return 0;
        }
        value = value * 10 + (*c - '0');
        if (value > MostScale) {
            return 0;
        }
    }
    return value;
}

}  // namespace

bool ReadDisplayOptions(int argc, const char* const* argv, DisplayOptions* options, std::string* why)
{
    *options = DisplayOptions{};
    bool scaled = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const char* scale = nullptr;
        if (std::strcmp(arg, "--fullscreen") == 0) {
            options->fullscreen = true;
            continue;
        }
        if (std::strcmp(arg, "--low-latency") == 0) {
            options->lowLatency = true;
            continue;
        }
        if (std::strcmp(arg, "--scale") == 0) {
            if (i + 1 >= argc) {
                *why = "--scale needs a whole number";
                return false;
            }
            scale = argv[++i];
        } else if (std::strncmp(arg, "--scale=", 8) == 0) {
            scale = arg + 8;
        } else {
            *why = std::string("unknown option: ") + arg;
            return false;
        }
        options->scale = ReadScale(scale);
        if (options->scale == 0) {
            *why = std::string("--scale takes a whole number from 1 up, not '") + scale + "'";
            return false;
        }
        scaled = true;
    }
    if (scaled && options->fullscreen) {
        *why = "--scale and --fullscreen do not go together";
        return false;
    }
    return true;
}

const char* DisplayUsage()
{
    return "Usage: moonline [--scale N | --fullscreen] [--low-latency]\n"
           "  --scale N     open the window at N times 640x480, each pixel an NxN square\n"
           "                (N from 1 to what fits the screen)\n"
           "  --fullscreen  fill the screen, the picture at the largest whole scale\n"
           "                that fits, centred on black\n"
           "  --low-latency show the frame drawn from a key press at once, a frame\n"
           "                sooner; the game itself and its pace are the same\n";
}

void UseDisplayOptions(const DisplayOptions& options)
{
    chosen.options = options;
    chosen.refused = false;
}

const DisplayOptions& ChosenDisplayOptions()
{
    return chosen.options;
}

void RefuseDisplayOptions()
{
    chosen.refused = true;
}

bool DisplayOptionsRefused()
{
    return chosen.refused;
}

int LowLatencyFrames()
{
    return chosen.options.lowLatency ? 1 : 0;
}

int LargestScaleWithin(int width, int height)
{
    return std::clamp(std::min(width / ScreenWidth, height / ScreenHeight), 0, MostScale);
}

int ScaleForDpi(float dpi)
{
    if (!(dpi > 0.0F)) {
        return 1;
    }
    return std::clamp(static_cast<int>(std::lround(dpi / 96.0F)), 1, MostScale);
}

FramePlace PlaceFrame(int width, int height)
{
    FramePlace place;
    place.scale = std::max(1, LargestScaleWithin(width, height));
    place.width = ScreenWidth * place.scale;
    place.height = ScreenHeight * place.scale;
    place.x = (width - place.width) / 2;
    place.y = (height - place.height) / 2;
    return place;
}
