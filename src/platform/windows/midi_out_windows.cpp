// The system's MIDI output on Windows, through winmm's MIDI mapper.
#include "windows/midi_out_windows.h"

#include <windows.h>
#include <mmsystem.h>

namespace {

struct MidiOutState {
    HMIDIOUT device = nullptr;
    // The system timer asked to tick every millisecond (BeginFineTimer).
    bool finePeriod = false;
};

// No lock guards this: MidiOutput::Close ends the player before CloseMidiOut clears the device.
MidiOutState midiOut;

}  // namespace

bool OpenMidiOut(std::string* why)
{
    const UINT devices = midiOutGetNumDevs();
    if (devices == 0) {
        *why = "no MIDI output device";
        return false;
    }
    HMIDIOUT opened = nullptr;
    const MMRESULT result = midiOutOpen(&opened, MIDI_MAPPER, 0, 0, CALLBACK_NULL);
    if (result != MMSYSERR_NOERROR) {
        char text[MAXERRORLENGTH] = {};
        midiOutGetErrorTextA(result, text, sizeof text);
        *why = std::string("the MIDI output cannot be opened: ") + text;
        return false;
    }
    midiOut.device = opened;
    MIDIOUTCAPSA caps{};
    // This names device 0, though the mapper may send to another; if the query fails the name is
    // "?" and the output still counts as open.
    const std::string name = midiOutGetDevCapsA(0, &caps, sizeof caps) == MMSYSERR_NOERROR ? caps.szPname : "?";
    *why = "the MIDI mapper, " + std::to_string(devices) + (devices == 1 ? " device: " : " devices, the first: ") + name;
    return true;
}

void SendMidiShort(std::uint8_t status, std::uint8_t data1, std::uint8_t data2)
{
    if (midiOut.device != nullptr) {
        // The status goes in the lowest byte: 0x90, 0x3C, 0x64 is sent as 0x00643C90.
        midiOutShortMsg(midiOut.device, DWORD{status} | (DWORD{data1} << 8) | (DWORD{data2} << 16));
    }
}

void CloseMidiOut()
{
    if (midiOut.device != nullptr) {
        // The reset needs the handle still open; the null set afterwards turns later sends and a
        // second close into no-ops.
        midiOutReset(midiOut.device);
        midiOutClose(midiOut.device);
        midiOut.device = nullptr;
    }
}

void BeginFineTimer()
{
    if (!midiOut.finePeriod) {
        // True only when the request was granted, so EndFineTimer undoes exactly one successful
        // timeBeginPeriod, however often this is called.
        midiOut.finePeriod = timeBeginPeriod(1) == TIMERR_NOERROR;
    }
}

void EndFineTimer()
{
    if (midiOut.finePeriod) {
        timeEndPeriod(1);
        midiOut.finePeriod = false;
    }
}
