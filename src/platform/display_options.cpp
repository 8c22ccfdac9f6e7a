// The window's scale and full screen, as the command line asks for them,
// and where the frame lies in the window.
#include "display_options.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "system_operations.h"

namespace {

// Turns the command line into DisplayOptions, builds the usage and help texts, and works out
// scales and the frame's place from sizes or a monitor's dpi. ReadDisplayOptions only fills the
// caller's struct: nothing takes effect until UseDisplayOptions copies it into `chosen`, which the
// getters read and which holds the defaults before that. The refusal mark lives there too, so
// RefuseDisplayOptions has to come after UseDisplayOptions, which clears it. The scale and
// placement functions keep no state.
struct OptionsState {
    DisplayOptions options;
    bool refused = false;
};

OptionsState chosen;

}  // namespace

int ReadScale(const char* text)
{
    if (text == nullptr || *text == '\0') {
        return 0;
    }
    int value = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        // A sign, a space or a suffix fails the whole text: "+2" and "2x" both give 0, while "02"
        // gives 2.
        if (*c < '0' || *c > '9') {
            return 0;
        }
        value = value * 10 + (*c - '0');
        // Tested after each digit, so value is at most 64 before the next multiplication and 649
        // after it: however long the text, the int cannot overflow.
        if (value > MostScale) {
            return 0;
        }
    }
    return value;
}

// *options is reset first and may be left half filled on failure; *why is written only then. Only
// the window's own options are known here: others listed in the usage, such as --record, count as
// unknown.
bool ReadDisplayOptions(int argc, const char* const* argv, DisplayOptions* options, std::string* why)
{
    *options = DisplayOptions{};
    bool scaled = false;
    bool lowLatency = false;
    bool waitAfterDrawing = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const char* scale = nullptr;
        if (std::strcmp(arg, "--fullscreen") == 0) {
            options->fullscreen = true;
            continue;
        }
        if (std::strcmp(arg, "--low-latency") == 0) {
            lowLatency = true;
            continue;
        }
        if (std::strcmp(arg, "--wait-after-drawing") == 0) {
            waitAfterDrawing = true;
            continue;
        }
        if (std::strcmp(arg, "--scale") == 0) {
            if (i + 1 >= argc) {
                *why = "--scale needs a whole number";
                return false;
            }
            // Takes the next argument whatever it looks like: "--scale --fullscreen" fails with
            // '--fullscreen' as the bad number.
            scale = argv[++i];
        } else if (std::strncmp(arg, "--scale=", 8) == 0) {
            scale = arg + 8;
        } else {
            *why = std::string("unknown option: ") + arg;
            return false;
        }
        options->scale = ReadScale(scale);
        // 0 is ReadScale's failure and also the default that stands for the natural scale, so
        // "--scale 0" is refused rather than taken as that default.
        if (options->scale == 0) {
            *why = std::string("--scale takes a whole number from 1 up, not '") + scale + "'";
            return false;
        }
        scaled = true;
    }
    // Checked after the loop, so that the conflict is found whichever option came first.
    if (scaled && options->fullscreen) {
        *why = "--scale and --fullscreen do not go together";
        return false;
    }
    if (lowLatency && waitAfterDrawing) {
        *why = "--low-latency and --wait-after-drawing do not go together";
        return false;
    }
    // --low-latency changes nothing here, being the default; its flag serves only the conflict
    // check above.
    options->lowLatency = !waitAfterDrawing;
    return true;
}

namespace {

// Every option the game takes, as the usage and --help list them: one line
// each, the option as it is written and what it does (wrapped to fit).
struct OptionLine {
    const char* option;
    const char* does;
};

constexpr OptionLine Options[] = {
    {"--scale N", "open the window at N times 640x480, each pixel an NxN square (N from 1 to what fits the screen)"},
    {"--fullscreen", "fill the screen, the picture at the largest whole scale that fits, centred on black"},
    {"--wait-after-drawing", "wait out each frame's time after drawing it, not before reading its keys, as "
                             "the game once did: a key press shows a frame later; the game itself and its "
                             "pace are the same"},
    {"--low-latency", "the order the game now takes of itself (a key press shown in the frame it is read for); "
                      "still taken"},
    {"--record FILE", "save the session's keys and scores as a replay in FILE"},
    {"--replay FILE", "play the replay's keys in the window; after them the keyboard's"},
    {"--check-replay FILE", "run the replay's games with no window and check their scores: exit 0 when they "
                            "agree, 1 when not, 2 when FILE is not a replay or is damaged"},
    {"--help", "print this text and exit (-h does the same)"},
    {"--version", "print the version and exit"},
};

constexpr const char* Synopsis =
    "Usage: moonline [--scale N | --fullscreen] [--wait-after-drawing]\n"
    "                [--record FILE] [--replay FILE]\n"
    "       moonline --check-replay FILE\n"
    "       moonline --help | --version\n";

constexpr const char* About =
    "\nMoonline, a small arcade game: steer a line across the moon without running\n"
    "into your own trail. The arrow keys steer and Return starts a game; a game\n"
    "controller's d-pad or left stick steers, and its A or Start is Return.\n"
    "The game reads its pictures and tune from data/ in the folder it is started\n"
    "in, and writes Log.txt there.\n\n";

constexpr std::size_t TextWidth = 78;

// The options' table: each option in a column as wide as the widest, what
// it does beside it, in lines of at most TextWidth.
std::string OptionTable()
{
    std::size_t column = 0;
    for (const OptionLine& line : Options) {
        column = std::max(column, std::strlen(line.option));
    }
    // Two spaces before the option and two after the widest: "--wait-after-drawing" has 20
    // characters, so descriptions start after 24 columns and have 54 left of the 78.
    const std::size_t indent = 2 + column + 2;
    std::string table;
    for (const OptionLine& line : Options) {
        std::string row = "  " + std::string(line.option);
        row.resize(indent, ' ');
        std::size_t width = indent;
        const char* word = line.does;
        while (*word != '\0') {
            const char* end = std::strchr(word, ' ');
            const std::size_t length = end != nullptr ? static_cast<std::size_t>(end - word) : std::strlen(word);
            // The 1 is the space before the word. A row with no word yet takes even one that is
            // too long, which would otherwise leave a blank row before it.
            if (width > indent && width + 1 + length > TextWidth) {
                table += row + "\n";
                row.assign(indent, ' ');
                width = indent;
            }
            if (width > indent) {
                row += ' ';
                ++width;
            }
            row.append(word, length);
            width += length;
            word += length;
            while (*word == ' ') {
                ++word;
            }
        }
        table += row + "\n";
    }
    return table;
}

}  // namespace

const char* DisplayUsage()
{
    // Built on the first call and kept, so the returned pointer stays good after the function
    // returns.
    static const std::string usage = Synopsis + OptionTable();
    return usage.c_str();
}

const char* DisplayHelp()
{
    // One operand has to be a std::string, since two character pointers cannot be added.
    static const std::string help = Synopsis + std::string(About) + OptionTable();
    return help.c_str();
}

void UseDisplayOptions(const DisplayOptions& options)
{
    chosen.options = options;
    chosen.refused = false;
}

// Refers to the stored options themselves, so a later UseDisplayOptions shows through a reference
// already held.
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
    // Integer division drops the part scale and the tighter side decides: 1920x1080 gives min(3,
    // 2) = 2.
    return std::clamp(std::min(width / ScreenWidth, height / ScreenHeight), 0, MostScale);
}

int ScaleForDpi(float dpi)
{
    // Written as a negation so that NaN, which fails every comparison, also gives 1.
    if (!(dpi > 0.0F)) {
        return 1;
    }
    // Halves round up: 144 dpi is 1.5 and gives 2, 120 is 1.25 and gives 1. Below 48 the rounding
    // gives 0, which the clamp lifts to 1.
    return std::clamp(static_cast<int>(std::lround(dpi / 96.0F)), 1, MostScale);
}

FramePlace PlaceFrame(int width, int height)
{
    FramePlace place;
    // LargestScaleWithin may say 0, which would leave a frame of no size.
    place.scale = std::max(1, LargestScaleWithin(width, height));
    place.width = ScreenWidth * place.scale;
    place.height = ScreenHeight * place.scale;
    // Centred where it fits; an output smaller than the frame shows its
    // top-left part.
    place.x = std::max(0, (width - place.width) / 2);
    // Each axis is held at 0 by itself: 1920x1080 puts a 1280x960 frame at (320, 60), and 800x400
    // puts a 640x480 one at (80, 0).
    place.y = std::max(0, (height - place.height) / 2);
    return place;
}
