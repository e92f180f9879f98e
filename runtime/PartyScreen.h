// PartyScreen: what a party's big screen needs from a live run — which monitor and which
// speakers, starting on the minute, and a log of an unattended night.
//
// The options --display, --audio-device, --list-audio-devices, --at and --log end up
// here; the command line only parses them.
// Does not: draw the demo, or decide the loop (Kivera_Invitro does).
#pragma once

#include <string>

#include "platform/Lumo2.h"

// A local time of day, HH:MM or HH:MM:SS.
struct TClockTime {
  int Hour = 0, Minute = 0, Second = 0;
};
bool ParseClockTime(const char* text, TClockTime& time);

// Whether failures may also open a message box that waits for OK: only where a person is
// at the desk — not with --no-dialogs, not offline, and not on a looping party screen.
bool MessageBoxesWanted(bool noDialogs, bool offline, bool loop);

// --list-audio-devices: one name a line on stdout; the exit code (0).
int ListAudioDevices();
// 0 when name is a device the audio driver offers (it is then the one opened), else 2
// after naming the devices there are.
int ChooseAudioDevice(const std::string& name);
// After LoadGL: 0 when WindowOptions.Display is a monitor there is, else 2 after naming
// the monitors there are.
int CheckDisplayChoice();

// A black picture in the window, nothing heard, until the wall clock reaches time; the
// time is named on stderr first. False when Escape or closing the window ends the wait.
bool WaitForClockTime(const TClockTime& time, const TGLWindow& window);

// --log FILE: 0, or 1 after naming why the file cannot be appended to.
int StartPartyLog(const std::string& path);
