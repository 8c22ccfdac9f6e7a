// On Linux the window opens at the whole-number scale nearest the
// desktop's: GDK_SCALE when it is set (the scale GTK's programs take, a
// whole number), else the X resources' Xft.dpi (what the desktop's settings
// write there for every program, 96 being 100%), else 1. What SDL reports
// as a display's DPI is not asked: without Xft.dpi it is worked out from
// the size the monitor claims, which no desktop scales by.
#include "display_scale.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "display_options.h"
#include "linux/display_scale_linux.h"
#include "linux/xlib_linux.h"
#include "log.h"

namespace {

// Spaces and tabs.
const char* SkipBlanks(const char* c)
{
    while (*c == ' ' || *c == '\t') {
        ++c;
    }
    return c;
}

}  // namespace

float XftDpi(const char* resources)
{
    if (resources == nullptr) {
        return 0.0F;
    }
    constexpr char Name[] = "Xft.dpi";
    for (const char* line = resources; *line != '\0';) {
        const char* c = SkipBlanks(line);
        if (std::strncmp(c, Name, sizeof(Name) - 1) == 0) {
            c = SkipBlanks(c + sizeof(Name) - 1);
            if (*c == ':') {
                c = SkipBlanks(c + 1);
                char* end = nullptr;
                const float dpi = std::strtof(c, &end);
                end = const_cast<char*>(SkipBlanks(end));
                if (end != c && (*end == '\n' || *end == '\0') && dpi > 0.0F && dpi < 96.0F * MostScale) {
                    return dpi;
                }
            }
        }
        const char* next = std::strchr(line, '\n');
        if (next == nullptr) {
            break;
        }
        line = next + 1;
    }
    return 0.0F;
}

int DesktopScale(const char* gdkScale, const char* resources, std::string* from)
{
    const int asked = ReadScale(gdkScale);
    if (asked > 0) {
        *from = std::string("GDK_SCALE ") + gdkScale;
        return asked;
    }
    const float dpi = XftDpi(resources);
    if (dpi > 0.0F) {
        *from = "Xft.dpi " + std::to_string(static_cast<int>(std::lround(dpi)));
        return ScaleForDpi(dpi);
    }
    *from = "neither GDK_SCALE nor Xft.dpi set";
    return 1;
}

int NaturalScale(int /*displayIndex*/)
{
    const char* gdkScale = std::getenv("GDK_SCALE");
    std::string from;
    int scale = 1;
    if (ReadScale(gdkScale) > 0) {
        scale = DesktopScale(gdkScale, nullptr, &from);
    } else {
        // The resources as the server holds them now; one look, on a
        // connection of its own.
        const XConnection x;
        scale = DesktopScale(nullptr, x.display() != nullptr ? x.calls().resourceManagerString(x.display()) : nullptr,
                             &from);
    }
    LogLine("display scale: %d (%s)", scale, from.c_str());
    return scale;
}
