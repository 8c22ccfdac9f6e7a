#include "music.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <SDL.h>
#include <fluidsynth.h>

#include "log.h"
#include "paths.h"
#include "platform.h"

namespace {

constexpr int SampleRate = 44100;
// 512 frames is under 12 ms of sound: short enough that PlayMusicLooped
// never waits long for the audio lock while a buffer is being rendered.
constexpr Uint16 BufferFrames = 512;
constexpr std::size_t MaxMidiFileSize = 4u << 20;
// FluidSynth's player holds at most this many tracks.
constexpr std::uint32_t MaxTracks = 128;

const char* const SoundFontCandidates[] = {
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
    "/usr/share/sounds/sf2/default-GM.sf2",
    "/usr/share/sounds/sf2/FluidR3_GM.sf2",
};

// What reaches the speakers. The synth renders all the time, so that the
// reverb of a halted tune dies away inside it; but only a playing tune is
// heard, and a halt fades the last buffer out to avoid a click.
enum class Output { Silent, Playing, FadeOut };

struct Music {
    bool audioSubsystem = false;
    SDL_AudioDeviceID device = 0;
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    // Touched by the audio callback as well: change only under the device lock.
    fluid_player_t* player = nullptr;
    Output output = Output::Silent;
    // Kept across tunes so that starting one reuses its capacity.
    std::vector<unsigned char> fileBytes;
};

Music music;

// Runs on SDL's audio thread, with the device lock held. Everything it needs
// exists before the device is unpaused; it allocates nothing.
void RenderAudio(void* /*userdata*/, Uint8* stream, int length)
{
    auto* out = reinterpret_cast<float*>(stream);
    const int frames = length / static_cast<int>(2 * sizeof(float));
    if (music.synth == nullptr || fluid_synth_write_float(music.synth, frames, out, 0, 2, out, 1, 2) != FLUID_OK ||
        music.output == Output::Silent) {
        std::memset(stream, 0, static_cast<std::size_t>(length));
        return;
    }
    if (music.output == Output::FadeOut) {
        for (int i = 0; i < frames; ++i) {
            const float gain = 1.0F - static_cast<float>(i + 1) / static_cast<float>(frames);
            out[2 * i] *= gain;
            out[2 * i + 1] *= gain;
        }
        music.output = Output::Silent;
    }
}

// FluidSynth's own complaints go to the log instead of the terminal; only
// the first few, since some of them can come once a buffer for ever.
constexpr int MaxFluidMessages = 20;
std::atomic<int> fluidMessages{0};

void LogFluidMessage(int level, const char* message, void* /*data*/)
{
    if (level > FLUID_WARN) {
        return;
    }
    const int count = ++fluidMessages;
    if (count <= MaxFluidMessages) {
        LogLine("fluidsynth: %s", message);
    } else if (count == MaxFluidMessages + 1) {
        LogLine("fluidsynth: further messages are not logged");
    }
}

void RouteFluidLog()
{
    fluidMessages = 0;
    for (const int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN}) {
        fluid_set_log_function(level, LogFluidMessage, nullptr);
    }
    for (const int level : {FLUID_INFO, FLUID_DBG}) {
        fluid_set_log_function(level, nullptr, nullptr);
    }
}

bool IsReadableFile(const char* path)
{
    struct stat info {};
    return stat(path, &info) == 0 && S_ISREG(info.st_mode) && access(path, R_OK) == 0;
}

void ReleaseSynth()
{
    if (music.synth != nullptr) {
        delete_fluid_synth(music.synth);
        music.synth = nullptr;
    }
    if (music.settings != nullptr) {
        delete_fluid_settings(music.settings);
        music.settings = nullptr;
    }
}

void ReleaseDevice()
{
    if (music.device != 0) {
        SDL_CloseAudioDevice(music.device);
        music.device = 0;
    }
    if (music.audioSubsystem) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        music.audioSubsystem = false;
    }
}

// Stops the player (under the device lock); true when one was playing.
bool StopPlayer()
{
    if (music.player == nullptr) {
        return false;
    }
    SDL_LockAudioDevice(music.device);
    fluid_player_stop(music.player);
    delete_fluid_player(music.player);
    music.player = nullptr;
    // Every voice off at once, controllers and programs back to their
    // defaults for the next tune; what rings on in the reverb is not heard.
    fluid_synth_all_sounds_off(music.synth, -1);
    fluid_synth_system_reset(music.synth);
    music.output = Output::FadeOut;
    SDL_UnlockAudioDevice(music.device);
    return true;
}

// A big-endian number of `count` bytes.
std::uint32_t ReadBigEndian(const unsigned char* p, int count)
{
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
        value = (value << 8) | p[i];
    }
    return value;
}

// Reads a variable-length quantity (at most four bytes) at *pos.
bool ReadVarLength(const unsigned char* data, std::size_t end, std::size_t* pos, std::uint32_t* value)
{
    *value = 0;
    for (int i = 0; i < 4; ++i) {
        if (*pos >= end) {
            return false;
        }
        const unsigned char byte = data[(*pos)++];
        *value = (*value << 7) | (byte & 0x7Fu);
        if ((byte & 0x80u) == 0) {
            return true;
        }
    }
    return false;
}

// The length the player insists on for a meta event's data, or -1 for any:
// end of track, tempo, SMPTE offset, time and key signature.
int MetaEventLength(unsigned char type)
{
    switch (type) {
    case 0x2F:
        return 0;
    case 0x51:
        return 3;
    case 0x54:
        return 5;
    case 0x58:
        return 4;
    case 0x59:
        return 2;
    default:
        return -1;
    }
}

// Walks the events of one track chunk, data[begin, end), and finds its
// length in ticks as the player sees it: the time of its last event that the
// player keeps (it drops names, markers and the like, with their times).
bool CheckTrackEvents(const unsigned char* data, std::size_t begin, std::size_t end, std::uint64_t* ticks,
                      std::string* why)
{
    std::size_t pos = begin;
    unsigned char runningStatus = 0;
    std::uint64_t now = 0;
    *ticks = 0;
    while (pos < end) {
        std::uint32_t delta = 0;
        if (!ReadVarLength(data, end, &pos, &delta)) {
            *why = "bad delta time";
            return false;
        }
        now += delta;
        if (pos >= end) {
            *why = "track ends inside an event";
            return false;
        }
        unsigned char status = data[pos];
        if (status & 0x80u) {
            ++pos;
        } else if (runningStatus != 0) {
            status = runningStatus;
        } else {
            *why = "data byte without a status";
            return false;
        }
        if (status == 0xFF) {  // meta event: type, length, data
            if (pos >= end) {
                *why = "track ends inside an event";
                return false;
            }
            const unsigned char type = data[pos++];
            std::uint32_t length = 0;
            if (!ReadVarLength(data, end, &pos, &length) || length > end - pos) {
                *why = "meta event runs past its track";
                return false;
            }
            const int expected = MetaEventLength(type);
            if (expected >= 0 && length != static_cast<std::uint32_t>(expected)) {
                *why = "meta event " + std::to_string(type) + " of the wrong length";
                return false;
            }
            if (type == 0x51 && ReadBigEndian(data + pos, 3) == 0) {
                *why = "a tempo of zero";
                return false;
            }
            pos += length;
            // Kept: text, lyric, end of track and tempo.
            if (type == 0x01 || type == 0x05 || type == 0x2F || type == 0x51) {
                *ticks = now;
            }
            if (type == 0x2F) {  // end of track: whatever follows is ignored
                return true;
            }
            runningStatus = 0;
        } else if (status == 0xF0) {  // system exclusive: length, data
            std::uint32_t length = 0;
            if (!ReadVarLength(data, end, &pos, &length) || length > end - pos) {
                *why = "system exclusive event runs past its track";
                return false;
            }
            pos += length;
            if (length > 0) {
                *ticks = now;
            }
            runningStatus = 0;
        } else if (status >= 0xF0) {
            // Escaped (F7) and other system messages: the player cannot read them.
            *why = "system message inside a track";
            return false;
        } else {
            runningStatus = status;
            const unsigned kind = status & 0xF0u;
            const std::size_t dataBytes = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
            if (dataBytes > end - pos) {
                *why = "track ends inside an event";
                return false;
            }
            for (std::size_t i = 0; i < dataBytes; ++i) {
                if (data[pos + i] & 0x80u) {
                    *why = "channel message with a status byte among its data";
                    return false;
                }
            }
            pos += dataBytes;
            *ticks = now;
        }
    }
    return true;  // a track without its end marker still plays
}

}  // namespace

std::string FindSoundFont(std::string* why)
{
    const char* chosen = std::getenv("MOONLINE_SOUNDFONT");
    if (chosen != nullptr && chosen[0] != '\0') {
        if (IsReadableFile(chosen)) {
            return chosen;
        }
        *why = std::string("MOONLINE_SOUNDFONT names ") + chosen + ", which is not a readable file";
        return {};
    }
    for (const char* candidate : SoundFontCandidates) {
        if (IsReadableFile(candidate)) {
            return candidate;
        }
    }
    *why = "none of /usr/share/sounds/sf2/{TimGM6mb,default-GM,FluidR3_GM}.sf2 is readable "
           "(set MOONLINE_SOUNDFONT to choose one)";
    return {};
}

bool ReadMidiFile(const std::string& path, std::vector<unsigned char>* bytes, std::string* why)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *why = errno == ENOENT ? "no such file" : std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    struct stat info {};
    bool ok = false;
    if (fstat(fd, &info) != 0) {
        *why = std::string("cannot read: ") + std::strerror(errno);
    } else if (!S_ISREG(info.st_mode)) {
        *why = "not a plain file";
    } else if (static_cast<std::size_t>(info.st_size) > MaxMidiFileSize) {
        *why = "too large for a tune";
    } else {
        bytes->resize(static_cast<std::size_t>(info.st_size));
        std::size_t done = 0;
        ok = true;
        while (done < bytes->size()) {
            const ssize_t got = read(fd, bytes->data() + done, bytes->size() - done);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                *why = got < 0 ? std::string("cannot read: ") + std::strerror(errno) : "file shrank while read";
                ok = false;
                break;
            }
            done += static_cast<std::size_t>(got);
        }
    }
    close(fd);
    return ok;
}

bool CheckMidiData(const unsigned char* data, std::size_t size, std::string* why)
{
    if (size == 0) {
        *why = "empty file";
        return false;
    }
    if (size < 14 || std::memcmp(data, "MThd", 4) != 0) {
        *why = "no MIDI header";
        return false;
    }
    const std::uint32_t headerLength = ReadBigEndian(data + 4, 4);
    if (headerLength != 6) {
        *why = "header of " + std::to_string(headerLength) + " bytes, not 6";
        return false;
    }
    const std::uint32_t format = ReadBigEndian(data + 8, 2);
    const std::uint32_t tracks = ReadBigEndian(data + 10, 2);
    const std::uint32_t division = ReadBigEndian(data + 12, 2);
    if (format > 1) {
        *why = "MIDI format " + std::to_string(format) + " is not played";
        return false;
    }
    if (tracks == 0) {
        *why = "no tracks";
        return false;
    }
    if (tracks > MaxTracks) {
        *why = std::to_string(tracks) + " tracks, more than the player takes";
        return false;
    }
    if ((division & 0x8000u) != 0 || division == 0) {
        *why = "timing not in ticks per quarter note";
        return false;
    }
    std::size_t pos = 8 + headerLength;
    std::uint32_t found = 0;
    std::uint64_t longestTrack = 0;
    while (found < tracks) {
        if (size - pos < 8) {
            *why = "file ends before track " + std::to_string(found + 1) + " of " + std::to_string(tracks);
            return false;
        }
        const std::uint32_t length = ReadBigEndian(data + pos + 4, 4);
        if (length > size - pos - 8) {
            *why = "chunk runs past the end of the file";
            return false;
        }
        const std::size_t begin = pos + 8;
        const std::size_t end = begin + length;
        if (std::any_of(data + pos, data + pos + 4, [](unsigned char c) { return c >= 0x80; })) {
            *why = "a chunk whose name is not text";
            return false;
        }
        // Chunks of other kinds are skipped, as the format asks.
        if (std::memcmp(data + pos, "MTrk", 4) == 0) {
            std::string trackWhy;
            std::uint64_t ticks = 0;
            if (!CheckTrackEvents(data, begin, end, &ticks, &trackWhy)) {
                *why = "track " + std::to_string(found + 1) + ": " + trackWhy;
                return false;
            }
            longestTrack = std::max(longestTrack, ticks);
            ++found;
        }
        pos = end;
    }
    // FluidSynth's player, looping a tune that lasts no time, would start it
    // again and again within one buffer for ever.
    if (longestTrack == 0) {
        *why = "the tune lasts no time";
        return false;
    }
    return true;
}

void StartMusic()
{
    RouteFluidLog();

    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        LogLine("audio: none (%s); the game runs silent", SDL_GetError());
        return;
    }
    music.audioSubsystem = true;
    LogLine("audio: driver %s", SDL_GetCurrentAudioDriver());

    SDL_AudioSpec wanted{};
    wanted.freq = SampleRate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 2;
    wanted.samples = BufferFrames;
    wanted.callback = RenderAudio;
    wanted.userdata = nullptr;
    // No changes allowed: the synth renders interleaved stereo floats at
    // SampleRate (floats: silence is exact zeros, no dither), and SDL
    // converts to whatever the device itself wants.
    SDL_AudioSpec obtained{};
    music.device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (music.device == 0) {
        LogLine("audio: no device on driver %s (%s); the game runs silent", SDL_GetCurrentAudioDriver(),
                SDL_GetError());
        ReleaseDevice();
        return;
    }
    LogLine("audio: device open, %d Hz, %d channels, %d frames a buffer", obtained.freq, obtained.channels,
            obtained.samples);

    // The device stays paused, and so silent, until the synth is ready.
    std::string why;
    const std::string soundFont = FindSoundFont(&why);
    if (soundFont.empty()) {
        LogLine("soundfont: none (%s); the game runs silent", why.c_str());
        ReleaseDevice();
        return;
    }
    music.settings = new_fluid_settings();
    if (music.settings != nullptr) {
        fluid_settings_setnum(music.settings, "synth.sample-rate", SampleRate);
        fluid_settings_setnum(music.settings, "synth.gain", 0.5);
        // The tune loops: no reset between its end and its new beginning, so
        // the last notes ring on into the first bar as in a written-out repeat.
        fluid_settings_setint(music.settings, "player.reset-synth", 0);
        music.synth = new_fluid_synth(music.settings);
    }
    if (music.synth == nullptr) {
        LogLine("soundfont %s: not loaded (no synth could be made); the game runs silent", soundFont.c_str());
        ReleaseSynth();
        ReleaseDevice();
        return;
    }
    if (fluid_synth_sfload(music.synth, soundFont.c_str(), 1) == FLUID_FAILED) {
        LogLine("soundfont %s: not loaded (not a usable soundfont); the game runs silent", soundFont.c_str());
        ReleaseSynth();
        ReleaseDevice();
        return;
    }
    LogLine("soundfont %s: loaded", soundFont.c_str());

    SDL_PauseAudioDevice(music.device, 0);
}

void EndMusic()
{
    StopPlayer();
    // Closing the device stops its thread; only then may the synth go.
    ReleaseDevice();
    ReleaseSynth();
    music.output = Output::Silent;
    music.fileBytes.clear();
    music.fileBytes.shrink_to_fit();
}

bool MusicAvailable()
{
    return music.synth != nullptr && music.device != 0;
}

bool MusicPlaying()
{
    return music.player != nullptr;
}

void PlayMusicLooped(const char* path)
{
    StopPlayer();

    const std::string filePath = MapGamePath(path);
    std::string why;
    if (!ReadMidiFile(filePath, &music.fileBytes, &why)) {
        LogLine("music %s: not played (%s)", filePath.c_str(), why.c_str());
        return;
    }
    if (!CheckMidiData(music.fileBytes.data(), music.fileBytes.size(), &why)) {
        LogLine("music %s: not played (not a standard MIDI file: %s)", filePath.c_str(), why.c_str());
        return;
    }
    if (!MusicAvailable()) {
        LogLine("music %s: not played (no sound)", filePath.c_str());
        return;
    }

    SDL_LockAudioDevice(music.device);
    fluid_player_t* player = new_fluid_player(music.synth);
    bool ok = player != nullptr && fluid_player_add_mem(player, music.fileBytes.data(), music.fileBytes.size()) == FLUID_OK;
    if (ok) {
        // -1: for ever; the tune starts again from its beginning whenever it ends.
        fluid_player_set_loop(player, -1);
        ok = fluid_player_play(player) == FLUID_OK;
    }
    if (ok) {
        music.player = player;
        music.output = Output::Playing;
    } else if (player != nullptr) {
        delete_fluid_player(player);
    }
    SDL_UnlockAudioDevice(music.device);

    if (ok) {
        LogLine("music %s: started", filePath.c_str());
    } else {
        LogLine("music %s: not played (the player could not start it)", filePath.c_str());
    }
}

void HaltMusic()
{
    if (StopPlayer()) {
        LogLine("music: halted");
    }
}
