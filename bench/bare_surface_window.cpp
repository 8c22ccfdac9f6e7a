// The floor of the game's own costs: a bare SDL2 window of 640x480 that
// shows its picture through the window's own pixels, as the game does on
// X11, and does nothing else.
//   bare_surface_window still  shows one frame, then sleeps in SDL_WaitEvent
//                              (the floor of a standing screen);
//   bare_surface_window pixel  changes one pixel a frame, sixty frames a
//                              second, each frame one sleep to its start on
//                              the system's clock (the floor of play).
// It prints "first frame" on standard output once the first frame is sent,
// for a start-up's floor. Run by bench/cpu_use.py beside the game.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <SDL.h>

namespace {

constexpr int Width = 640;
constexpr int Height = 480;
constexpr long FrameNs = 1000000000L / 60;

bool Quit()
{
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        if (event.type == SDL_QUIT) {
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool still = argc < 2 || std::strcmp(argv[1], "pixel") != 0;
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("bare surface window", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          Width, Height, 0);
    SDL_Surface* surface = window == nullptr ? nullptr : SDL_GetWindowSurface(window);
    if (surface == nullptr || surface->format->BytesPerPixel != 4) {
        return 1;
    }
    SDL_FillRect(surface, nullptr, 0xFF202040);
    SDL_UpdateWindowSurface(window);
    std::printf("first frame\n");
    std::fflush(stdout);
    if (still) {
        SDL_Event event;
        while (SDL_WaitEvent(&event) != 0 && event.type != SDL_QUIT) {
            if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED) {
                SDL_UpdateWindowSurface(window);
            }
        }
    } else {
        timespec next{};
        clock_gettime(CLOCK_MONOTONIC, &next);
        std::uint32_t colour = 0xFFFFFFFF;
        for (int frame = 0; !Quit(); ++frame) {
            next.tv_nsec += FrameNs;
            if (next.tv_nsec >= 1000000000L) {
                next.tv_nsec -= 1000000000L;
                next.tv_sec += 1;
            }
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) != 0) {
            }
            surface = SDL_GetWindowSurface(window);
            if (surface == nullptr) {
                break;
            }
            const int x = frame % Width;
            const int y = (frame / Width) % Height;
            static_cast<std::uint32_t*>(surface->pixels)[y * (surface->pitch / 4) + x] = colour;
            colour ^= 0x00FFFFFF;
            const SDL_Rect changed{x, y, 1, 1};
            SDL_UpdateWindowSurfaceRects(window, &changed, 1);
        }
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
