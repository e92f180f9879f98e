// Messages: the one place that shows user-facing failures.
//
// Every failure a user must see goes through ShowMessage with the caption and text
// exactly as the system words them. The text is always written to stderr as
// "Caption: Text". A modal box with an OK button is shown only in interactive mode,
// which the demo enables when a person can be at the screen; tools, tests and every
// non-interactive mode stay on stderr and never block.
// Does not: log, format, or decide whether a failure is fatal (callers do).
#pragma once

#include <functional>
#include <string>

// Interactive: show an SDL message box as well (needs SDL video usable). Off by default.
void SetMessageDialogs(bool enabled);
bool MessageDialogsEnabled();

// True when SDL video is up on a real display, where a box can reach a person (not the
// offscreen or dummy driver, not without a display).
bool DialogsPossible();

// Shows one message: stderr always, a modal box when dialogs are enabled.
void ShowMessage(const std::string& caption, const std::string& text);

// Tests: every message is also handed to the sink (until it is reset with nullptr).
using TMessageSink = std::function<void(const std::string& caption, const std::string& text)>;
void SetMessageSink(TMessageSink sink);

// Tests: silence the stderr copy (the sink still sees everything).
void SetMessageEcho(bool enabled);
