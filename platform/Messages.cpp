#include "platform/Messages.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

namespace {
struct TMessageState {
  bool dialogsEnabled = false;  // interactive boxes; only the demo turns this on
  bool echoEnabled = true;      // stderr copy of every message
  TMessageSink sink;            // test capture, empty in the program
};
TMessageState messages;
}  // namespace

void SetMessageDialogs(bool enabled) { messages.dialogsEnabled = enabled; }
bool MessageDialogsEnabled() { return messages.dialogsEnabled; }
void SetMessageSink(TMessageSink sink) { messages.sink = std::move(sink); }
void SetMessageEcho(bool enabled) { messages.echoEnabled = enabled; }

bool DialogsPossible() {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
}

void ShowMessage(const std::string& caption, const std::string& text) {
  if (messages.echoEnabled) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
  }
  if (messages.sink) messages.sink(caption, text);
  if (messages.dialogsEnabled) {
    // No owner window, like the rest of the program's boxes.
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption.c_str(), text.c_str(), nullptr);
  }
}
