// The window's icon on Linux: the asset maker's 64x64 icon, the one the
// desktop entry shows, carried in the program (window_icon_png.cpp, made at
// build time) and decoded as the game's pictures are.
#include <cstddef>
#include <string>

#include <SDL.h>

#include "log.h"
#include "png_decode.h"
#include "window_icon.h"

extern const unsigned char WindowIconPng[];
extern const std::size_t WindowIconPngSize;

void ShowWindowIcon(SDL_Window* window)
{
    DecodedImage icon;
    std::string why;
    if (!DecodePngMemory(WindowIconPng, WindowIconPngSize, icon, why)) {
        LogLine("window icon: not shown (%s)", why.c_str());
        return;
    }
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(icon.rgba.data(), icon.width, icon.height, 32,
                                                              icon.width * 4, SDL_PIXELFORMAT_RGBA32);
    if (surface == nullptr) {
        LogLine("window icon: not shown (%s)", SDL_GetError());
        return;
    }
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
}
