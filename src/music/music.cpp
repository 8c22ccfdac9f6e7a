// TunePlayer: the tune's file loaded once for every system, and played on its
// host's output (tune_output.h).
#include "music.h"

#include <string>

// Both callers, Play and Update, come here only after Ready has returned true and with the
// schedule already laid out.
void TunePlayer::StartTune(const std::string& filePath)
{
    TuneOutput& output = host_.Output();
    if (!output.Available()) {
        host_.Log("music " + filePath + ": not played (" + output.Missing() + ")");
        return;
    }
    output.Play(&tuneFile_.schedule);
    host_.Log("music " + filePath + ": started");
}

void TunePlayer::Start()
{
    host_.Output().Open();
}

bool TunePlayer::End()
{
    TuneOutput& output = host_.Output();
    output.Close();
    tuneFile_ = {};
    waitingTune_.clear();
    // Asked after Close, because the answer describes the last Close.
    return !output.OpeningLeftAtWork();
}

void TunePlayer::Update()
{
    if (!host_.Output().Ready() || waitingTune_.empty()) {
        return;
    }
    StartTune(waitingTune_);
    // Cleared even if StartTune found no output, so the reason is logged once rather than every
    // frame.
    waitingTune_.clear();
}

bool TunePlayer::Available()
{
    TuneOutput& output = host_.Output();
    output.AwaitReady();
    // Starts a waiting tune now instead of at the next frame's Update.
    Update();
    return output.Available();
}

bool TunePlayer::Playing()
{
    TuneOutput& output = host_.Output();
    return !waitingTune_.empty() || (output.Ready() && output.Playing());
}

void TunePlayer::Play(const std::string& filePath)
{
    TuneOutput& output = host_.Output();
    // Asked once, so a tune that finds the output unready waits for Update even if the output
    // becomes ready during the load.
    const bool ready = output.Ready();
    // Dropped before loading overwrites tuneFile_; otherwise a failed load would leave Update
    // starting the old name with the wrong schedule.
    waitingTune_.clear();
    if (ready) {
        output.Stop();
    }

    std::string why;
    if (!host_.ReadFile(filePath, &tuneFile_.bytes, &why) || !LayOutTune(output.UnitsPerSecond(), &tuneFile_, &why)) {
        host_.Log("music " + filePath + ": not played (" + why + ")");
        return;
    }
    if (!ready) {
        waitingTune_ = filePath;
        host_.Log("music " + filePath + ": waits for the soundfont");
        return;
    }
    StartTune(filePath);
}

void TunePlayer::Halt()
{
    TuneOutput& output = host_.Output();
    const bool waited = !waitingTune_.empty();
    waitingTune_.clear();
    // A waiting tune was never handed over, so Stop is skipped.
    if (waited || (output.Ready() && output.Stop())) {
        host_.Log("music: halted");
    }
}
