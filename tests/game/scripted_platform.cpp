/*
 * Stands in for the platform while the game runs: it answers the game's calls from a Script and
 * notes them in a Recording. RunGame sets the shared state below, runs WinMain to its end and lets
 * go of both objects. PumpMessages divides the run into frames: each call closes the frame before
 * it and either opens the next or reports the window closed. Time is simulated, moving only by the
 * script's amounts and by 1 ms for each reading.
 */
#include "scripted_platform.h"

#include <gtest/gtest.h>

#include "platform.h"

namespace {

// Both pointers are borrowed from RunGame's caller and are null outside a run.
const Script* script = nullptr;
Recording* recording = nullptr;
// Filled even when keepCalls is false, because onFrame still receives the frame's calls.
std::vector<Call> frameCalls;
uint32_t clockNow = 0;
int framesRun = 0;  // PumpMessages calls that answered 0
int clockReadsThisFrame = 0;

// Thrown out of a wait that has stalled, to end the run.
struct StalledWait {};
bool closed = false;
int nextHandle = 1;

void Record(const Call& call)
{
    if (script == nullptr) {
        return;  // a test driving game functions directly, outside RunGame
    }
    if (script->keepCalls) {
        recording->calls.push_back(call);
    }
    // The PumpMessages that opens a frame belongs to it, since framesRun is raised before the call
    // is recorded. The one that reports the close sets closed first, so it and the shutdown calls
    // are in no frame.
    if (framesRun > 0 && !closed) {
        frameCalls.push_back(call);
    }
}

void FinishFrame()
{
    if (framesRun == 0 || closed) {
        return;
    }
    // Runs after the frame's last call and before the next frame begins, so a change it makes to
    // the game state first shows in the next frame.
    if (script->onFrame) {
        script->onFrame(framesRun - 1, frameCalls);
    }
    if (script->keepCalls) {
        recording->frames.push_back(frameCalls);
    }
    frameCalls.clear();
    clockReadsThisFrame = 0;
}

bool IsMissing(const std::string& path)
{
    for (const std::string& missing : script->missingImages) {
        if (missing == path) {
            return true;
        }
    }
    return false;
}

int CurrentFrame()
{
    return framesRun - 1;
}

// The operations as the script plays them, chosen from the start (tests
// that drive the game's functions directly draw through it too) and again
// by RunGame.
class ScriptedOperations final : public PlatformOperations {
    void UseWindowedMode(int flag) override
    {
        Record({Op::UseWindowedMode, flag});
    }

    int StartPlatform() override
    {
        Call call{Op::StartPlatform};
        call.result = script->startResult;
        Record(call);
        return call.result;
    }

    int EndPlatform() override
    {
        Record({Op::EndPlatform});
        return 0;
    }

    ImageHandle LoadImageFile(const char* path) override
    {
        Call call{Op::LoadImageFile};
        call.path = path;
        // The null test comes first because IsMissing reads the script. A missing image uses up no
        // handle, so the images after it get lower numbers.
        call.result = script == nullptr || IsMissing(path) ? -1 : nextHandle++;
        if (call.result > 0) {
            recording->handles.emplace_back(path, call.result);
        }
        Record(call);
        return call.result;
    }

    int LoadImageTiles(const char* path, int count, int across, int down, int tileWidth,
                       int tileHeight, ImageHandle* handles) override
    {
        Call call{Op::LoadImageTiles, count, across, down, tileWidth};
        call.path = path;
        call.result = IsMissing(path) ? -1 : 0;
        // Added only after the lookup, since missingImages holds bare paths: "data\num.png" is
        // recorded as "data\num.png,11".
        call.path += "," + std::to_string(tileHeight);
        for (int i = 0; i < count; ++i) {
            // With nothing missing, ten tiles loaded first take handles 1 to 10 and the next image
            // gets 11.
            handles[i] = call.result == 0 ? nextHandle++ : -1;
            if (handles[i] > 0) {
                recording->handles.emplace_back("digit" + std::to_string(i), handles[i]);
            }
        }
        Record(call);
        return call.result;
    }

    void ReleaseImages() override
    {
        Record({Op::ReleaseImages});
    }

    void TargetBackBuffer() override
    {
        Record({Op::TargetBackBuffer});
    }

    void ClearBackBuffer() override
    {
        Record({Op::ClearBackBuffer});
        if (script != nullptr) {
            clockNow += static_cast<uint32_t>(script->workMs(CurrentFrame()));
        }
    }

    void DrawImageAt(int x, int y, ImageHandle image, int transparent) override
    {
        Record({Op::DrawImageAt, x, y, image, transparent});
    }

    void PresentFrame() override
    {
        Record({Op::PresentFrame});
    }

    int PumpMessages() override
    {
        // Must come before framesRun changes, as onFrame is given the number of the frame just
        // ended.
        FinishFrame();
        Call call{Op::PumpMessages};
        // With framesBeforeClose at 2, two calls answer 0 and the third answers -1. pumpMs gets
        // the number of the frame about to open.
        if (!closed && framesRun < script->framesBeforeClose) {
            clockNow += script->pumpMs(framesRun);
            ++framesRun;
        } else {
            closed = true;
            call.result = -1;
        }
        Record(call);
        return call.result;
    }

    int KeyHeld(int scanCode) override
    {
        // The script is asked once for each scan code, not once a frame, so a keys function that
        // keeps state advances at each query.
        const unsigned held = framesRun > 0 ? script->keys(CurrentFrame()) : 0u;
        unsigned bit = 0;
        switch (scanCode) {
        case 200: bit = KUp; break;
        case 205: bit = KRight; break;
        case 208: bit = KDown; break;
        case 203: bit = KLeft; break;
        case 28: bit = KReturn; break;
        default: break;
        }
        Call call{Op::KeyHeld, scanCode};
        call.result = (held & bit) != 0 ? 1 : 0;
        Record(call);
        return call.result;
    }

    void PlayMusicLooped(const char* path) override
    {
        Call call{Op::PlayMusicLooped};
        call.path = path;
        Record(call);
    }

    void HaltMusic() override
    {
        Record({Op::HaltMusic});
    }

    int LowLatencyFrames() override
    {
        return script != nullptr && script->lowLatency ? 1 : 0;
    }

    int ClockMs() override
    {
        Call call{Op::ClockMs};
        call.result = static_cast<int>(clockNow);
        // Lets a wait that polls the clock come to an end. The first reading of a run is
        // clockStart plus any time already added.
        clockNow += 1;
        // Start-up readings are not counted, as no frame is open yet.
        if (framesRun > 0 && ++clockReadsThisFrame > MaxClockReadsPerFrame) {
            throw StalledWait{};
        }
        Record(call);
        return call.result;
    }

    void ExpectImageFiles(const char* const* paths, int count) override
    {
        Record({Op::ExpectImageFiles, count});
        if (recording != nullptr) {
            recording->expectedImages.assign(paths, paths + count);
        }
    }

    void TellGameTurn(GameTurn turn, int score) override
    {
        Record({Op::TellGameTurn, static_cast<int>(turn), score});
    }
};

ScriptedOperations scripted;

const bool scriptedChosen = [] {
    UsePlatformOperations(scripted);
    return true;
}();

}  // namespace

const char* OpName(Op op)
{
    // Indexed by the value of Op, so the names must stay in the order of its enumerators.
    static const char* const names[] = {
        "UseWindowedMode", "StartPlatform",   "EndPlatform",  "LoadImageFile", "LoadImageTiles",
        "TargetBackBuffer", "ClearBackBuffer", "DrawImageAt",  "PresentFrame",  "PumpMessages",
        "KeyHeld",          "PlayMusicLooped", "HaltMusic",    "ClockMs",       "ReleaseImages",
        "TellGameTurn",     "ExpectImageFiles",
    };
    return names[static_cast<int>(op)];
}

int RunGame(const Script& s, Recording& r)
{
    script = &s;
    recording = &r;
    frameCalls.clear();
    clockNow = s.clockStart;
    framesRun = 0;
    closed = false;
    nextHandle = 1;
    clockReadsThisFrame = 0;
    UsePlatformOperations(scripted);
    // Stays -2 if the run is cut short by a stalled wait, which sets it apart from the 0 and -1
    // the tests expect of WinMain.
    int result = -2;
    try {
        result = WinMain();
    } catch (const StalledWait&) {
        ADD_FAILURE() << "frame " << CurrentFrame() << " read the clock " << MaxClockReadsPerFrame
                      << " times: its wait never ends";
    }
    script = nullptr;
    recording = nullptr;
    return result;
}

std::string ImageName(const Recording& r, int handle)
{
    for (const auto& [path, h] : r.handles) {
        // Missing images all share -1, so only positive handles can have a name.
        if (h == handle && handle > 0) {
            return path;
        }
    }
    return "";
}

std::vector<Draw> DrawsOf(const Recording& r, const std::vector<Call>& calls)
{
    std::vector<Draw> draws;
    for (const Call& call : calls) {
        if (call.op == Op::DrawImageAt) {
            draws.push_back({ImageName(r, call.c), call.a, call.b, call.d});
        }
    }
    return draws;
}
