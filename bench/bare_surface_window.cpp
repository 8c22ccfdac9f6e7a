// The floor of the game's own costs: a bare SDL2 window of 640x480 that
// shows its picture through the window's own pixels, as the game does on
// X11, and does nothing else.
//   bare_surface_window still  shows one frame, then sleeps in SDL_WaitEvent
//                              (the floor of a standing screen);
//   bare_surface_window pixel  changes one pixel a frame, sixty frames a
//                              second, each frame one sleep to its start on
//                              the system's clock (the floor of play).
// It prints "first frame" on standard output once the first frame is sent,
// for a start-up's floor. Run by bench/cpu_use.py beside the game, and
// built for Windows too with the same compiler and SDL2 as moonline.exe,
// for the game's floor under Wine; there each frame's sleep is the one the
// game's rest takes: ntdll's own under Wine, else a wait on a
// high-resolution waitable timer.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#define SDL_MAIN_HANDLED
#include <SDL.h>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

constexpr int Width = 640;
constexpr int Height = 480;
constexpr long FrameNs = 1000000000L / 60;

#ifdef _WIN32
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

// The performance counter in nanoseconds.
std::int64_t NowNs()
{
    LARGE_INTEGER counter{};
    LARGE_INTEGER frequency{};
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return counter.QuadPart / frequency.QuadPart * 1000000000 +
           counter.QuadPart % frequency.QuadPart * 1000000000 / frequency.QuadPart;
}

using DelayExecution = LONG(WINAPI*)(BOOLEAN alertable, const LARGE_INTEGER* interval);

// ntdll's sleep under Wine, which sleeps in the process; null elsewhere.
DelayExecution WineSleep()
{
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll == nullptr || GetProcAddress(ntdll, "wine_get_version") == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<DelayExecution>(reinterpret_cast<void*>(GetProcAddress(ntdll, "NtDelayExecution")));
}

// Sleeps once a frame, to the next frame's start on the counter (or a
// little after it).
class FrameSleep {
public:
    FrameSleep()
        : wineSleep_(WineSleep()),
          timer_(CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS)),
          nextNs_(NowNs())
    {
    }
    void UntilNextFrame()
    {
        nextNs_ += FrameNs;
        const std::int64_t left = nextNs_ - NowNs();
        if (left <= 0) {
            return;
        }
        LARGE_INTEGER due{};
        due.QuadPart = -((left + 99) / 100);  // negative: relative, in 100 ns
        if (wineSleep_ != nullptr) {
            wineSleep_(FALSE, &due);
        } else if (timer_ != nullptr) {
            SetWaitableTimerEx(timer_, &due, 0, nullptr, nullptr, nullptr, 0);
            WaitForSingleObject(timer_, INFINITE);
        }
    }

private:
    DelayExecution wineSleep_;
    HANDLE timer_;
    std::int64_t nextNs_;
};
#else
// Sleeps once, to the next frame's start on the monotonic clock.
class FrameSleep {
public:
    FrameSleep() { clock_gettime(CLOCK_MONOTONIC, &next_); }
    void UntilNextFrame()
    {
        next_.tv_nsec += FrameNs;
        if (next_.tv_nsec >= 1000000000L) {
            next_.tv_nsec -= 1000000000L;
            next_.tv_sec += 1;
        }
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next_, nullptr) != 0) {
        }
    }

private:
    timespec next_{};
};
#endif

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
    SDL_SetMainReady();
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
        FrameSleep sleep;
        std::uint32_t colour = 0xFFFFFFFF;
        for (int frame = 0; !Quit(); ++frame) {
            sleep.UntilNextFrame();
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
