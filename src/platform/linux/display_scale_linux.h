// How the desktop's scale is read on Linux (display_scale_linux.cpp).
#pragma once

#include <string>

// The Xft.dpi in X resources as the server keeps them ("name:\tvalue"
// lines); 0 when they name none that is a number in reason.
float XftDpi(const char* resources);

// The scale from GDK_SCALE's value (a whole number, or nothing) and the X
// resources: GDK_SCALE when it is one, else Xft.dpi's nearest, else 1;
// *from says which.
int DesktopScale(const char* gdkScale, const char* resources, std::string* from);
