/*
 * Checks which setting decides the desktop's scale on Linux. Each row passes the GDK_SCALE text
 * and the X resources straight to DesktopScale as arguments, so the test neither reads nor changes
 * the real environment, and compares both the scale and the words that tell where it came from.
 */
#include <gtest/gtest.h>

#include <string>

#include "linux/display_scale_linux.h"

namespace {

// The desktop's scale on Linux: GDK_SCALE when it is a whole number, else
// the X resources' Xft.dpi (96 a step), else 1; nothing else in them counts.
TEST(DesktopScale, IsGdkScaleElseXftDpiElseOne)
{
    // A null pointer stands for a setting that is absent. A GDK_SCALE of 1 still wins over a dpi
    // of 192, and a dpi of 120 is named as the source although it gives 1, the same as the
    // fallback. Names must match in full, so neither Xft.dpix nor *dpi counts.
    const struct {
        const char* gdkScale;
        const char* resources;
        int scale;
        const char* from;
    } cases[] = {
        {nullptr, nullptr, 1, "neither GDK_SCALE nor Xft.dpi set"},
        {nullptr, "Xft.dpi:\t192\n", 2, "Xft.dpi 192"},
        {nullptr, "Xcursor.size:\t24\nXft.dpi:\t144\nXft.hinting:\t1\n", 2, "Xft.dpi 144"},
        {nullptr, "Xft.dpi: 120", 1, "Xft.dpi 120"},
        {nullptr, "  Xft.dpi :  288.0  \n", 3, "Xft.dpi 288"},
        {"2", nullptr, 2, "GDK_SCALE 2"},
        {"1", "Xft.dpi:\t192\n", 1, "GDK_SCALE 1"},
        // Not a scale: passed over for the next.
        {"", "Xft.dpi:\t192\n", 2, "Xft.dpi 192"},
        {"1.5", "Xft.dpi:\t192\n", 2, "Xft.dpi 192"},
        {"0", nullptr, 1, "neither GDK_SCALE nor Xft.dpi set"},
        {"99999999999", nullptr, 1, "neither GDK_SCALE nor Xft.dpi set"},
        {nullptr, "Xft.dpi:\tlarge\n", 1, "neither GDK_SCALE nor Xft.dpi set"},
        {nullptr, "Xft.dpi:\t192x\n", 1, "neither GDK_SCALE nor Xft.dpi set"},
        {nullptr, "Xft.dpi:\t-192\n", 1, "neither GDK_SCALE nor Xft.dpi set"},
        {nullptr, "Xft.dpi:\t1e30\n", 1, "neither GDK_SCALE nor Xft.dpi set"},
        {nullptr, "Xft.dpix:\t192\n*dpi:\t192\n", 1, "neither GDK_SCALE nor Xft.dpi set"},
        {nullptr, "Xft.dpi:\n", 1, "neither GDK_SCALE nor Xft.dpi set"},
    };
    for (const auto& c : cases) {
        // Made anew for each row, so a call that left it unset could not pass with the last row's
        // words.
        std::string from;
        // A std::string cannot be made from a null pointer, so absent settings are spelled out.
        SCOPED_TRACE(std::string(c.gdkScale != nullptr ? c.gdkScale : "(unset)") + " / " +
                     (c.resources != nullptr ? c.resources : "(none)"));
        EXPECT_EQ(DesktopScale(c.gdkScale, c.resources, &from), c.scale);
        EXPECT_EQ(from, c.from);
    }
}

}  // namespace
