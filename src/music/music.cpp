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

}  // namespace

void StartMusic()
{
    SystemTuneOutput().Open();
}

void EndMusic()
{
    SystemTuneOutput().Close();
    tuneFile = {};
}

bool MusicAvailable()
{
    return SystemTuneOutput().Available();
}

bool MusicPlaying()
{
    return SystemTuneOutput().Playing();
}

void PlayMusicLooped(const char* path)
{
    TuneOutput& output = SystemTuneOutput();
    output.Stop();

    const std::string filePath = MapGamePath(path);
    std::string why;
    if (!LoadTuneFile(filePath, output.UnitsPerSecond(), &tuneFile, &why)) {
        LogLine("music %s: not played (%s)", filePath.c_str(), why.c_str());
        return;
    }
    if (!output.Available()) {
        LogLine("music %s: not played (%s)", filePath.c_str(), output.Missing());
        return;
    }
    output.Play(&tuneFile.schedule);
    LogLine("music %s: started", filePath.c_str());
}

void HaltMusic()
{
    if (SystemTuneOutput().Stop()) {
        LogLine("music: halted");
    }
}
