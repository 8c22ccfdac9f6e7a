// What the platform costs the game: how long PlayMusicLooped holds up the
// frame that starts a tune, how long the audio callback takes a buffer, how
// long start-up takes until the first frame is on screen, how long a present
// takes at each scale, how much memory a running game needs at its peak, and
// how much processor time it uses. The start to the title, the cores and
// wake-ups of the title and of play, and the peak memory in play are
// measured beside their floor in the same run, with the game's figure over
// the floor's: the bare surface window (bare_surface_window.cpp), which
// shows its picture through the window's own pixels as the game does, and
// stands (beside the title) or changes a pixel a frame (beside play).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <spawn.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL.h>
#include <png.h>
#include <time.h>

#include "display_options.h"
#include "game_music.h"
#include "drawing.h"
#include "log.h"
#include "sdl_audio/synth_audio.h"
#include "system_operations.h"
#include "system_platform.h"
#include "window.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

fs::path MakeScratchFolder()
{
    std::string pattern = (fs::temp_directory_path() / "moonline-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    return pattern;
}

const fs::path& ScratchFolder()
{
    static const fs::path folder = MakeScratchFolder();
    return folder;
}

bool HasDisplay()
{
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (display != nullptr && display[0] != '\0') || (wayland != nullptr && wayland[0] != '\0');
}

// The game's own tune, as the build makes it.
std::string GameTune()
{
    return (fs::path(MOONLINE_DATA_DIR) / "kusomusic.mid").string();
}

// Without a sound card (a build machine, a container) SDL's dummy driver
// stands in: it runs the audio thread and callback at the real pace.
void ChooseAudioDriver()
{
    const char* asked = std::getenv("SDL_AUDIODRIVER");
    if (asked != nullptr && asked[0] != '\0') {
        return;
    }
    bool device = false;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        SDL_AudioSpec spec{};
        spec.freq = 44100;
        spec.format = AUDIO_F32SYS;
        spec.channels = 2;
        spec.samples = 512;
        spec.callback = [](void*, Uint8* stream, int length) { std::memset(stream, 0, static_cast<size_t>(length)); };
        const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &spec, nullptr, 0);
        device = id != 0;
        if (device) {
            SDL_CloseAudioDevice(id);
        }
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    if (!device) {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
}

// Starting the game's tune while it plays, as each game start does: the
// old one is stopped, the file read, parsed and laid out, and handed to the
// audio callback under its lock. This runs inside a frame.
void BM_PlayMusicLooped(benchmark::State& state)
{
    const std::string tune = GameTune();
    LogOpen((ScratchFolder() / "music-bench.log").c_str(), LogMode::Recreate);
    StartMusic();
    if (!MusicAvailable()) {
        state.SkipWithError("no sound: no audio device or no soundfont");
        EndMusic();
        LogClose();
        return;
    }
    PlayMusicLooped(tune.c_str());
    if (!MusicPlaying()) {
        state.SkipWithError("the game's tune did not start (see music-bench.log)");
    }
    SDL_Delay(50);  // let the audio thread play the first buffers
    for (auto _ : state) {
        PlayMusicLooped(tune.c_str());
    }
    state.SetLabel(std::string("audio driver ") + SDL_GetCurrentAudioDriver());
    HaltMusic();
    EndMusic();
    LogClose();
}
BENCHMARK(BM_PlayMusicLooped)->Unit(benchmark::kMicrosecond);

double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// What the audio callback does for each 512-frame buffer (11.6 ms of sound
// at 44.1 kHz): the sequencer's events and the synth's rendering, over 3600
// buffers (41.8 s), across the tune's loop seam. The figure that matters is
// the worst buffer, against the 11.6 ms it lasts. The game's tune, and the
// worst tunes the reader accepts (the fuzz corpus's densest and 1 us a
// quarter), which must keep well inside real time too.
void BM_AudioCallbackBuffer(benchmark::State& state, const std::string& tune)
{
    LogOpen((ScratchFolder() / "callback-bench.log").c_str(), LogMode::Recreate);
    StartMusicWithoutDevice();
    PlayMusicLooped(tune.c_str());
    if (!MusicPlaying()) {
        state.SkipWithError(("no soundfont, or the tune did not start: " + tune).c_str());
        EndMusic();
        LogClose();
        return;
    }
    constexpr int Frames = 512;
    std::vector<float> buffer(2 * Frames);
    double worst = 0.0;
    double worstWork = 0.0;
    double total = 0.0;
    std::int64_t buffers = 0;
    for (auto _ : state) {
        const double workBegin = ThreadCpuSeconds();
        const auto begin = std::chrono::steady_clock::now();
        RenderMusic(buffer.data(), Frames);
        const auto end = std::chrono::steady_clock::now();
        const double work = ThreadCpuSeconds() - workBegin;
        const double seconds = std::chrono::duration<double>(end - begin).count();
        state.SetIterationTime(seconds);
        worst = std::max(worst, seconds);
        worstWork = std::max(worstWork, work);
        total += seconds;
        ++buffers;
        benchmark::DoNotOptimize(buffer.data());
    }
    const double bufferSeconds = static_cast<double>(Frames) / MusicSampleRate;
    // The worst buffer by the clock (the thread may lose the processor on a
    // busy machine), and by the processor time the thread itself took.
    state.counters["worst_ms"] = worst * 1e3;
    state.counters["worst_cpu_ms"] = worstWork * 1e3;
    state.counters["mean_ms"] = buffers > 0 ? total / static_cast<double>(buffers) * 1e3 : 0.0;
    state.counters["buffer_ms"] = bufferSeconds * 1e3;
    state.counters["worst_of_buffer_pct"] = 100.0 * worst / bufferSeconds;
    HaltMusic();
    EndMusic();
    LogClose();
}
BENCHMARK_CAPTURE(BM_AudioCallbackBuffer, game_tune, GameTune())
    ->UseManualTime()->Iterations(3600)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_AudioCallbackBuffer, densest, std::string(MOONLINE_MIDI_CORPUS "/densest.mid"))
    ->UseManualTime()->Iterations(3600)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_AudioCallbackBuffer, tempo_1us, std::string(MOONLINE_MIDI_CORPUS "/tempo-1us.mid"))
    ->UseManualTime()->Iterations(3600)->Unit(benchmark::kMicrosecond);

// StartPlatform (SDL, the window, the images decoded ahead) up to the first
// frame shown; the controllers and the sound start after it.
void BM_StartToFirstFrame(benchmark::State& state)
{
    if (!HasDisplay()) {
        state.SkipWithError("no display: set DISPLAY (e.g. run under Xvfb)");
        return;
    }
    const fs::path old = fs::current_path();
    fs::current_path(ScratchFolder());
    UseWindowedMode(1);
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        if (StartPlatform() != 0) {
            state.SkipWithError("StartPlatform failed (no display, or another copy of the game running?)");
            break;
        }
        TargetBackBuffer();
        ClearBackBuffer();
        PresentFrame();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
        EndPlatform();
    }
    fs::current_path(old);
}
BENCHMARK(BM_StartToFirstFrame)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// One present of a frame at --scale 1, 2 and 3, and full screen (0): what
// the larger window costs the renderer. Needs a screen large enough for
// 1920x1440 (Xvfb -screen 0 2000x1500x24); a scale that does not fit is
// skipped.
void BM_PresentFrame(benchmark::State& state)
{
    if (!HasDisplay()) {
        state.SkipWithError("no display: set DISPLAY (e.g. run under Xvfb)");
        return;
    }
    const fs::path old = fs::current_path();
    fs::current_path(ScratchFolder());
    DisplayOptions options;
    options.scale = static_cast<int>(state.range(0));
    options.fullscreen = options.scale == 0;
    UseDisplayOptions(options);
    if (StartPlatform() != 0) {
        state.SkipWithError("StartPlatform failed (the scale does not fit the screen, or no display)");
    } else {
        TargetBackBuffer();
        ClearBackBuffer();
        for (auto _ : state) {
            PresentFrame();
        }
        EndPlatform();
    }
    UseDisplayOptions(DisplayOptions{});
    fs::current_path(old);
}
BENCHMARK(BM_PresentFrame)->Arg(1)->Arg(2)->Arg(3)->Arg(0)->Unit(benchmark::kMicrosecond);

// Runs the game in a child process of this program, in a scratch folder of
// its own (named `name`) whose data/ is the built assets, with `mode` telling
// the child what to do. True when the child ran and exited with 0.
bool RunGameChild(const char* mode, const char* name, rusage* usage, fs::path* where = nullptr,
                  const fs::path& data = MOONLINE_DATA_DIR)
{
    const fs::path folder = ScratchFolder() / name;
    fs::create_directories(folder);
    if (!fs::exists(folder / "data")) {
        fs::create_directory_symlink(data, folder / "data");
    }
    if (where != nullptr) {
        *where = folder;
    }
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string folderText = folder.string();
    char* const argv[] = {const_cast<char*>(self.c_str()), const_cast<char*>(mode),
                          const_cast<char*>(folderText.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, environ) != 0) {
        return false;
    }
    int status = 0;
    return wait4(pid, &status, 0, usage) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double PeakMiB(pid_t pid);
double ShareMiB(pid_t pid);
double MeasureFloorPeak(double* shareMiB);

// The whole game in a child process of its own, so that the figure is the
// game's alone: it starts a game with Return (sent through xdotool, when
// there is one), plays for a few seconds with its tune, and is closed. Its
// peak resident set (VmHWM), and its proportional share at the end of play (the
// shared libraries' pages split between the processes that map them),
// beside the bare surface window's changing a pixel a frame for as long.
void BM_GamePeakMemory(benchmark::State& state)
{
    if (!HasDisplay()) {
        state.SkipWithError("no display: set DISPLAY (e.g. run under Xvfb)");
        return;
    }
    for (auto _ : state) {
        rusage usage{};
        fs::path folder;
        if (!RunGameChild("--run-game", "game", &usage, &folder)) {
            state.SkipWithError("the game did not start or end cleanly");
            break;
        }
        double peak = 0.0;
        double share = 0.0;
        std::ifstream((folder / "memory.txt").string()) >> peak >> share;
        double floorShare = 0.0;
        const double floorPeak = MeasureFloorPeak(&floorShare);
        if (floorPeak <= 0) {
            state.SkipWithError("the bare surface window did not start or end cleanly");
            break;
        }
        state.counters["peak_MiB"] = peak;
        state.counters["pss_MiB"] = share;
        state.counters["floor_peak_MiB"] = floorPeak;
        state.counters["floor_pss_MiB"] = floorShare;
        state.counters["peak_ratio"] = peak / floorPeak;
    }
}
BENCHMARK(BM_GamePeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// The child's side: run the real game in `folder` and close it from outside
// after a few seconds, as the player would.
int RunGame(const char* folder)
{
    if (chdir(folder) != 0) {
        return 2;
    }
    std::thread player([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        if (std::system("xdotool key --delay 100 Return >/dev/null 2>&1") != 0) {
            std::fprintf(stderr, "no xdotool: the game stays on its title screen\n");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(3000));
        if (FILE* out = std::fopen("memory.txt", "w")) {
            std::fprintf(out, "%f %f\n", PeakMiB(getpid()), ShareMiB(getpid()));
            std::fclose(out);
        }
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    });
    player.detach();
    const int result = WinMain();
    return result == 0 ? 0 : 1;
}

// -- the start to the title, and the floor ---------------------------------

double MonotonicSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Seconds from the spawn of a child in mode `mode` to the first frame it
// has on screen, which it writes (as MonotonicSeconds) into first-frame.txt
// in its folder; a negative figure when it failed.
double SecondsToFirstFrame(const char* mode, const char* name, const fs::path& data = MOONLINE_DATA_DIR)
{
    const fs::path file = ScratchFolder() / name / "first-frame.txt";
    fs::remove(file);
    rusage usage{};
    const double spawned = MonotonicSeconds();
    if (!RunGameChild(mode, name, &usage, nullptr, data)) {
        return -1.0;
    }
    std::ifstream in(file);
    double shown = 0.0;
    in >> shown;
    return in ? shown - spawned : -1.0;
}

void WriteFirstFrame(double at)
{
    if (FILE* out = std::fopen("first-frame.txt", "w")) {
        std::fprintf(out, "%.6f\n", at);
        std::fclose(out);
    }
}

// -- the floor: the bare surface window, a process of its own ------------

// The figures of a process read from /proc: its processor seconds (every
// thread's), its main thread's sleeps so far, and its memory (MiB): the
// peak of its resident set, and its proportional share now (shared pages
// split between the processes that map them).
double ProcessorSeconds(const std::string& stat)
{
    std::ifstream in(stat);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) {
        return 0.0;
    }
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0.0;
    for (int i = 0; i < 13 && fields >> field; ++i) {
        if (i == 11 || i == 12) {  // utime, stime
            ticks += std::stod(field);
        }
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A "Name:  value" line of a /proc status-like file, as a number.
double ProcField(const std::string& file, const char* name)
{
    std::ifstream in(file);
    std::string line;
    const std::size_t length = std::strlen(name);
    while (std::getline(in, line)) {
        if (line.compare(0, length, name) == 0 && line.size() > length && line[length] == ':') {
            return std::stod(line.substr(length + 1));
        }
    }
    return 0.0;
}

double ProcessSeconds(pid_t pid)
{
    double seconds = 0.0;
    const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    for (const auto& task : fs::directory_iterator(tasks, error)) {
        seconds += ProcessorSeconds((task.path() / "stat").string());
    }
    return seconds;
}

double MainThreadSleeps(pid_t pid)
{
    const std::string id = std::to_string(pid);
    return ProcField("/proc/" + id + "/task/" + id + "/status", "voluntary_ctxt_switches");
}

double PeakMiB(pid_t pid)
{
    return ProcField("/proc/" + std::to_string(pid) + "/status", "VmHWM") / 1024.0;
}

double ShareMiB(pid_t pid)
{
    return ProcField("/proc/" + std::to_string(pid) + "/smaps_rollup", "Pss") / 1024.0;
}

// The bare surface window running, standing ("still") or changing a pixel
// a frame ("pixel"), its first frame sent.
struct Floor {
    pid_t pid = -1;
    double firstFrameSeconds = -1.0;  // from the spawn
};

Floor StartFloor(const char* mode)
{
    Floor floor;
    int out[2];
    if (pipe(out) != 0) {
        return floor;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char* const argv[] = {const_cast<char*>(MOONLINE_BARE_SURFACE_WINDOW), const_cast<char*>(mode), nullptr};
    const double spawned = MonotonicSeconds();
    const bool started = posix_spawn(&floor.pid, MOONLINE_BARE_SURFACE_WINDOW, &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    // It says "first frame" once its first frame is sent.
    char c = 0;
    while (started && read(out[0], &c, 1) == 1 && c != '\n') {
    }
    if (started && c == '\n') {
        floor.firstFrameSeconds = MonotonicSeconds() - spawned;
    }
    close(out[0]);
    if (!started) {
        floor.pid = -1;
    }
    return floor;
}

// Ends the floor as a window manager's close would (SDL takes SIGTERM as a
// quit); its peak memory as the system counted it, or -1. (A child spawned
// shares this process's memory until it runs its program, and the system
// counts that in its peak: the floor's own is its VmHWM, PeakMiB.)
double EndFloor(const Floor& floor)
{
    if (floor.pid <= 0) {
        return -1.0;
    }
    kill(floor.pid, SIGTERM);
    int status = 0;
    rusage usage{};
    if (wait4(floor.pid, &status, 0, &usage) != floor.pid) {
        return -1.0;
    }
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The floor's cores and its main thread's wake-ups a second over `seconds`,
// after a second and a half to settle, as the game's are measured; its
// memory at the end.
struct FloorFigures {
    double cores = 0;
    double wakeUps = 0;
    double peakMiB = 0;
    double shareMiB = 0;
    bool ran = false;
};

FloorFigures MeasureFloor(const char* mode, double seconds)
{
    FloorFigures figures;
    const Floor floor = StartFloor(mode);
    if (floor.firstFrameSeconds < 0) {
        EndFloor(floor);
        return figures;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const double before = ProcessSeconds(floor.pid);
    const double slept = MainThreadSleeps(floor.pid);
    const double begin = MonotonicSeconds();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double wall = MonotonicSeconds() - begin;
    figures.cores = (ProcessSeconds(floor.pid) - before) / wall;
    figures.wakeUps = (MainThreadSleeps(floor.pid) - slept) / wall;
    figures.shareMiB = ShareMiB(floor.pid);
    figures.peakMiB = PeakMiB(floor.pid);
    figures.ran = EndFloor(floor) >= 0;
    return figures;
}

// The floor's peak memory changing a pixel a frame for as long as the game
// is played in BM_GamePeakMemory, and its share at the end.
double MeasureFloorPeak(double* shareMiB)
{
    const Floor floor = StartFloor("pixel");
    if (floor.firstFrameSeconds < 0) {
        EndFloor(floor);
        return -1.0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(4500));
    *shareMiB = ShareMiB(floor.pid);
    const double peak = PeakMiB(floor.pid);
    return EndFloor(floor) >= 0 ? peak : -1.0;
}

// The game's figure over the floor's; 0 when the floor's is 0 (a standing
// window costs nothing measurable), which the floor's own counter shows.
double Over(double game, double floor)
{
    return floor > 0 ? game / floor : 0.0;
}

// Set in the child that times the game's start: its first present is the
// first title frame, and ends the run.
bool timingGameStart = false;

int RunGameStart(const char* folder)
{
    if (chdir(folder) != 0) {
        return 2;
    }
    timingGameStart = true;
    return WinMain() == 0 ? 0 : 1;
}

// From the start of the process to the first frame on screen: the game's
// first title frame (start-up, the window, the images, the first frame's
// slot) beside the bare surface window's first frame, in turns, each a
// process of its own; the medians of 25 of each, since a start varies by
// tens of milliseconds. The game's goal is the floor plus the 17 ms of the
// first frame's slot, which the game waits out before it draws.
constexpr double FirstSlotMs = 17.0;

void BM_StartToTitle(benchmark::State& state)
{
    if (!HasDisplay()) {
        state.SkipWithError("no display: set DISPLAY (e.g. run under Xvfb)");
        return;
    }
    std::vector<double> game;
    std::vector<double> bare;
    for (auto _ : state) {
        const double g = SecondsToFirstFrame("--time-game-start", "start-game");
        const Floor floor = StartFloor("still");
        const double b = EndFloor(floor) >= 0 ? floor.firstFrameSeconds : -1.0;
        if (g < 0 || b < 0) {
            state.SkipWithError("a child did not start or end cleanly");
            return;
        }
        game.push_back(g);
        bare.push_back(b);
        state.SetIterationTime(g);
    }
    std::sort(game.begin(), game.end());
    std::sort(bare.begin(), bare.end());
    const double gameMs = game[game.size() / 2] * 1e3;
    const double bareMs = bare[bare.size() / 2] * 1e3;
    state.counters["title_ms"] = gameMs;
    state.counters["floor_ms"] = bareMs;
    state.counters["ratio"] = gameMs / bareMs;
    state.counters["ratio_to_floor_and_slot"] = gameMs / (bareMs + FirstSlotMs);
}
BENCHMARK(BM_StartToTitle)->UseManualTime()->Iterations(25)->Unit(benchmark::kMillisecond);

// -- pictures the game does not load, beside its own -----------------------

// One colour, 8192x2048: a file of some tens of kilobytes that decodes to
// 64 MB, as a player's screenshot dropped into the game's folder might.
bool WriteStrayPicture(const fs::path& file)
{
    FILE* out = std::fopen(file.c_str(), "wb");
    if (out == nullptr) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    bool ok = info != nullptr;
    std::vector<png_byte> row(8192 * 3, 0x60);
    if (ok && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, out);
        png_set_IHDR(png, info, 8192, 2048, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < 2048; ++y) {
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
    } else {
        ok = false;
    }
    png_destroy_write_struct(&png, &info);
    return std::fclose(out) == 0 && ok;
}

// A data folder with the built assets (linked) and `strays` such pictures:
// one named Screenshot.png, which sorts before the game's num.png, the rest
// named by the time they were taken, as many screenshot tools do, which
// sorts them before every file of the game. No strays: the built folder
// itself.
fs::path DataWithStrays(int strays)
{
    if (strays == 0) {
        return MOONLINE_DATA_DIR;
    }
    const fs::path data = ScratchFolder() / ("data-" + std::to_string(strays));
    if (fs::exists(data)) {
        return data;
    }
    fs::create_directories(data);
    for (const auto& asset : fs::directory_iterator(MOONLINE_DATA_DIR)) {
        fs::create_symlink(asset.path(), data / asset.path().filename());
    }
    const fs::path first = data / "Screenshot.png";
    if (!WriteStrayPicture(first)) {
        return {};
    }
    for (int i = 2; i <= strays; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "2026-12-21 18.00.%02d.png", i);
        fs::copy_file(first, data / name);
    }
    return data;
}

// The start to the title and the peak memory of a short game with 0, 1 and
// 31 stray pictures in the data folder: they must cost nothing measurable.
void BM_StartToTitleBesideStrays(benchmark::State& state)
{
    if (!HasDisplay()) {
        state.SkipWithError("no display: set DISPLAY (e.g. run under Xvfb)");
        return;
    }
    const int strays = static_cast<int>(state.range(0));
    const fs::path data = DataWithStrays(strays);
    if (data.empty()) {
        state.SkipWithError("cannot write the stray pictures");
        return;
    }
    const std::string name = "start-strays-" + std::to_string(strays);
    std::vector<double> game;
    for (auto _ : state) {
        const double g = SecondsToFirstFrame("--time-game-start", name.c_str(), data);
        if (g < 0) {
            state.SkipWithError("the game did not start or end cleanly");
            return;
        }
        game.push_back(g);
        state.SetIterationTime(g);
    }
    std::sort(game.begin(), game.end());
    state.counters["title_ms"] = game[game.size() / 2] * 1e3;
    rusage usage{};
    if (!RunGameChild("--run-game", ("game-strays-" + std::to_string(strays)).c_str(), &usage, nullptr, data)) {
        state.SkipWithError("the game did not start or end cleanly");
        return;
    }
    state.counters["peak_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_StartToTitleBesideStrays)->Arg(0)->Arg(1)->Arg(31)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

// -- the processor time of a running game ----------------------------------

// Every PresentFrame of the game in the measuring child goes through here
// first (TimedPresents, the game's operations here), so that its times
// can be told apart: a second of them is enough for 60 frames.
constexpr std::size_t MaxPresents = 4096;
std::array<std::chrono::steady_clock::time_point, MaxPresents> presents;
std::atomic<std::size_t> presentCount{0};

double ProcessCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The thread that runs the game's frames (the process's first), whose
// processor time is told apart from the audio thread's and the driver's.
pthread_t mainThread;

double MainThreadCpuSeconds()
{
    clockid_t clock{};
    timespec used{};
    if (pthread_getcpuclockid(mainThread, &clock) != 0 || clock_gettime(clock, &used) != 0) {
        return 0.0;
    }
    return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
}

// Cores used by the whole process and by its main thread, frames a second
// and the 99th percentile of the time between presents (ms), over `seconds`
// from now.
struct Stretch {
    double cores = 0;
    double mainCores = 0;
    double fps = 0;
    double p99Ms = 0;
    double wakeUps = 0;  // the main thread's, a second
};

Stretch Measure(double seconds)
{
    const std::size_t firstPresent = presentCount.load();
    const double cpuBefore = ProcessCpuSeconds();
    const double mainBefore = MainThreadCpuSeconds();
    const double slept = MainThreadSleeps(getpid());
    const auto begin = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double cpuAfter = ProcessCpuSeconds();
    const double mainAfter = MainThreadCpuSeconds();
    const double sleptAfter = MainThreadSleeps(getpid());
    const auto end = std::chrono::steady_clock::now();
    const std::size_t lastPresent = std::min(presentCount.load(), MaxPresents);
    Stretch stretch;
    const double wall = std::chrono::duration<double>(end - begin).count();
    stretch.cores = (cpuAfter - cpuBefore) / wall;
    stretch.mainCores = (mainAfter - mainBefore) / wall;
    stretch.wakeUps = (sleptAfter - slept) / wall;
    std::vector<double> gaps;
    for (std::size_t i = firstPresent + 1; i < lastPresent; ++i) {
        gaps.push_back(std::chrono::duration<double, std::milli>(presents[i] - presents[i - 1]).count());
    }
    if (!gaps.empty()) {
        const double span = std::chrono::duration<double>(presents[lastPresent - 1] - presents[firstPresent]).count();
        stretch.fps = static_cast<double>(gaps.size()) / span;
        std::sort(gaps.begin(), gaps.end());
        stretch.p99Ms = gaps[std::min(gaps.size() - 1, gaps.size() * 99 / 100)];
    }
    return stretch;
}

// The child's side: the real game on its title screen, then in play, each
// measured for a few seconds; the figures go to cpu.txt in `folder`.
constexpr double StretchSeconds = 10.0;
// Play is shorter: with no key held the line runs on to the moon's edge.
constexpr double PlaySeconds = 3.0;

void WriteStretches(const Stretch& title, const Stretch& play)
{
    if (FILE* out = std::fopen("cpu.txt", "w")) {
        std::fprintf(out, "%f %f %f %f %f %f %f %f %f %f\n", title.cores, title.mainCores, title.fps, title.p99Ms,
                     play.cores, play.mainCores, play.fps, play.p99Ms, title.wakeUps, play.wakeUps);
        std::fclose(out);
    }
}

int RunGameMeasured(const char* folder)
{
    if (chdir(folder) != 0) {
        return 2;
    }
    mainThread = pthread_self();
    std::thread player([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        const Stretch title = Measure(StretchSeconds);
        if (std::system("xdotool key --delay 100 Return >/dev/null 2>&1") != 0) {
            std::fprintf(stderr, "no xdotool: the game stays on its title screen\n");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // No key held: the line runs on, and reaches the moon's edge later.
        const Stretch play = Measure(PlaySeconds);
        WriteStretches(title, play);
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    });
    player.detach();
    return WinMain() == 0 ? 0 : 1;
}

// The whole process's processor use, and its main thread's, while the game
// shows its title screen and while it plays (cores: 1.0 is one core kept
// busy), with the frame rate, the 99th percentile of the time from one
// present to the next and the main thread's wake-ups a second; and the
// bare surface window's beside them, standing beside the title and
// changing a pixel a frame beside play.
bool MeasureChild(const char* mode, const char* name, double (&figures)[10])
{
    rusage usage{};
    fs::path folder;
    const bool ran = RunGameChild(mode, name, &usage, &folder);
    std::ifstream in(folder / "cpu.txt");
    for (double& f : figures) {
        in >> f;
    }
    return ran && static_cast<bool>(in);
}

void BM_GameCpuUse(benchmark::State& state)
{
    if (!HasDisplay()) {
        state.SkipWithError("no display: set DISPLAY (e.g. run under Xvfb)");
        return;
    }
    for (auto _ : state) {
        double game[10] = {};
        if (!MeasureChild("--measure-game", "game-cpu", game)) {
            state.SkipWithError("the game did not start or end cleanly");
            break;
        }
        const FloorFigures still = MeasureFloor("still", StretchSeconds);
        const FloorFigures pixel = MeasureFloor("pixel", PlaySeconds);
        if (!still.ran || !pixel.ran) {
            state.SkipWithError("the bare surface window did not start or end cleanly");
            break;
        }
        state.counters["title_cores"] = game[0];
        state.counters["title_main_cores"] = game[1];
        state.counters["title_fps"] = game[2];
        state.counters["title_p99_ms"] = game[3];
        state.counters["play_cores"] = game[4];
        state.counters["play_main_cores"] = game[5];
        state.counters["play_fps"] = game[6];
        state.counters["play_p99_ms"] = game[7];
        state.counters["title_wakeups"] = game[8];
        state.counters["play_wakeups"] = game[9];
        state.counters["floor_still_cores"] = still.cores;
        state.counters["floor_still_wakeups"] = still.wakeUps;
        state.counters["floor_pixel_cores"] = pixel.cores;
        state.counters["floor_pixel_wakeups"] = pixel.wakeUps;
        state.counters["title_ratio"] = Over(game[0], still.cores);
        state.counters["play_ratio"] = Over(game[4], pixel.cores);
    }
}
BENCHMARK(BM_GameCpuUse)->Iterations(1)->Unit(benchmark::kMillisecond);

// -- a frame's draws and present ----------------------------------------------

// One frame through the real window at --scale N (the argument), its draws
// and its present: standing, the same frame every time (the title's), or
// in play, the background and the moon as ever and the line's head a pixel
// further each frame. The CPU column is this process's own; the X server's
// copy is in the time column.
void BM_Frame(benchmark::State& state, bool moving)
{
    if (!HasDisplay()) {
        state.SkipWithError("no display: set DISPLAY (e.g. run under Xvfb)");
        return;
    }
    const fs::path folder = ScratchFolder() / "frames";
    fs::create_directories(folder);
    if (!fs::exists(folder / "data")) {
        fs::create_directory_symlink(MOONLINE_DATA_DIR, folder / "data");
    }
    const fs::path old = fs::current_path();
    fs::current_path(folder);
    DisplayOptions options;
    options.scale = static_cast<int>(state.range(0));
    UseDisplayOptions(options);
    std::string why;
    if (SDL_Init(SDL_INIT_VIDEO) != 0 || !OpenWindow(&why)) {
        state.SkipWithError(("no window: " + why).c_str());
        SDL_Quit();
        fs::current_path(old);
        return;
    }
    const ImageHandle bg = LoadImageFile("data\\BG.png");
    const ImageHandle moon = LoadImageFile("data\\Moon.png");
    const ImageHandle dot = LoadImageFile("data\\Dot.png");
    TargetBackBuffer();
    int step = 0;
    for (auto _ : state) {
        SDL_PumpEvents();
        ClearBackBuffer();
        DrawImageAt(0, 0, bg, 0);
        DrawImageAt(100, 0, moon, 1);
        if (moving) {
            DrawImageAt(320, step % ScreenHeight, dot, 0);
        }
        PresentFrame();
        ++step;
    }
    ReleaseImages();
    DestroyWindow();
    SDL_Quit();
    fs::current_path(old);
}
BENCHMARK_CAPTURE(BM_Frame, standing, false)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Frame, play, true)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// The system's operations, with the game's presents timed on their way.
class TimedPresents final : public SystemOperations {
    void PresentFrame() override
    {
        const std::size_t i = presentCount.load();
        if (i < MaxPresents) {
            presents[i] = std::chrono::steady_clock::now();
        }
        presentCount.store(i + 1);
        SystemOperations::PresentFrame();
        if (timingGameStart) {
            timingGameStart = false;
            WriteFirstFrame(MonotonicSeconds());
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        }
    }
};

TimedPresents timedPresents;

}  // namespace

int main(int argc, char** argv)
{
    UsePlatformOperations(timedPresents);
    if (argc == 3 && std::strcmp(argv[1], "--run-game") == 0) {
        return RunGame(argv[2]);
    }
    if (argc == 3 && std::strcmp(argv[1], "--measure-game") == 0) {
        return RunGameMeasured(argv[2]);
    }
    if (argc == 3 && std::strcmp(argv[1], "--time-game-start") == 0) {
        return RunGameStart(argv[2]);
    }
    ChooseAudioDriver();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(ScratchFolder());
    return 0;
}
