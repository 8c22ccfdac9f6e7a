// Music: the tune's file loaded once for every system, and played on this
// system's output (tune_output.h).
#include "music.h"

#include <string>

#include "log.h"
#include "paths.h"
#include "platform.h"
#include "tune_file.h"
#include "tune_output.h"

namespace {

// The game thread's own: kept across tunes so that starting one reuses
// their capacity. Its `schedule` is where the next tune is laid out, and
// gets back the one the output played before.
TuneFile tuneFile;

// A tune started while the output was still being readied: read and laid
// out already, it starts as soon as the output is ready. Empty when none.
std::string waitingTune;

// Hands the tune laid out in tuneFile to the ready output.
void StartTune(TuneOutput& output, const std::string& filePath)
{
    if (!output.Available()) {
        LogLine("music %s: not played (%s)", filePath.c_str(), output.Missing());
        return;
    }
    output.Play(&tuneFile.schedule);
    LogLine("music %s: started", filePath.c_str());
}

}  // namespace

void StartMusic()
{
    SystemTuneOutput().Open();
}

bool EndMusic()
{
    TuneOutput& output = SystemTuneOutput();
    output.Close();
    tuneFile = {};
    waitingTune.clear();
    return !output.OpeningLeftAtWork();
}

void UpdateMusic()
{
    TuneOutput& output = SystemTuneOutput();
    if (!output.Ready() || waitingTune.empty()) {
        return;
    }
    StartTune(output, waitingTune);
    waitingTune.clear();
}

bool MusicAvailable()
{
    TuneOutput& output = SystemTuneOutput();
    output.AwaitReady();
    UpdateMusic();
    return output.Available();
}

bool MusicPlaying()
{
    TuneOutput& output = SystemTuneOutput();
    return !waitingTune.empty() || (output.Ready() && output.Playing());
}

void PlayMusicLooped(const char* path)
{
    TuneOutput& output = SystemTuneOutput();
    const bool ready = output.Ready();
    waitingTune.clear();
    if (ready) {
        output.Stop();
    }

    const std::string filePath = MapGamePath(path);
    std::string why;
    if (!LoadTuneFile(filePath, output.UnitsPerSecond(), &tuneFile, &why)) {
        LogLine("music %s: not played (%s)", filePath.c_str(), why.c_str());
        return;
    }
    if (!ready) {
        waitingTune = filePath;
        LogLine("music %s: waits for the soundfont", filePath.c_str());
        return;
    }
    StartTune(output, filePath);
}

void HaltMusic()
{
    TuneOutput& output = SystemTuneOutput();
    const bool waited = !waitingTune.empty();
    waitingTune.clear();
    if (waited || (output.Ready() && output.Stop())) {
        LogLine("music: halted");
    }
}
