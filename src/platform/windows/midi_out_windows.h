// The system's MIDI output on Windows: winmm's MIDI mapper, which sends to
// the device the user has chosen. Short channel messages only.
#pragma once

#include <cstdint>
#include <string>

// Opens the output. False, with the reason in *why, when the system has no
// MIDI output device or it cannot be opened; *why names the device on success.
bool OpenMidiOut(std::string* why);
// Sends one channel message; nothing when the output is not open.
void SendMidiShort(std::uint8_t status, std::uint8_t data1, std::uint8_t data2);
// Cuts every sound at once (the device's own reset) and closes the output.
void CloseMidiOut();

// Asks for the system's 1 ms timer resolution while music may play, so
// that the music thread's short sleeps are short; undone by EndFineTimer.
void BeginFineTimer();
void EndFineTimer();
