// The floor for a key press's way to the screen: a bare SDL2 window, made
// as the game makes its own (an accelerated renderer with vsync, one
// streaming 640x480 texture), that sleeps in SDL_WaitEvent and draws and
// presents a frame of another colour at once on every key press. Run by
// bench/key_latency.py beside the game; built for Windows too, with the
// same compiler and SDL2 as moonline.exe, for the floor under Wine.
#include <algorithm>
#include <cstdint>
#include <vector>

#define SDL_MAIN_HANDLED
#include <SDL.h>

int main(int, char**)
{
    SDL_SetMainReady();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("bare key window", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480, 0);
    SDL_Renderer* renderer =
        window == nullptr ? nullptr
                          : SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    SDL_Texture* texture = renderer == nullptr ? nullptr
                                               : SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                                                   SDL_TEXTUREACCESS_STREAMING, 640, 480);
    if (texture == nullptr) {
        return 1;
    }
    std::vector<std::uint32_t> pixels(640 * 480);
    std::uint32_t colour = 0xFF202020;
    auto show = [&] {
        std::fill(pixels.begin(), pixels.end(), colour);
        SDL_UpdateTexture(texture, nullptr, pixels.data(), 640 * 4);
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
    };
    show();
    SDL_Event event;
    while (SDL_WaitEvent(&event) != 0) {
        if (event.type == SDL_QUIT) {
            break;
        }
        if (event.type == SDL_KEYDOWN && event.key.repeat == 0) {
            colour = colour == 0xFF202020 ? 0xFFE0E0E0 : 0xFF202020;
            show();
        } else if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED) {
            show();
        }
    }
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
