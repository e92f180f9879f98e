// Lumo2: the one window the demo draws into, its GL context, and per-frame presenting.
//
// The picture is always 800x600: all drawing goes to an off-screen colour+depth+stencil
// buffer of that size (RGB, no alpha), which ClearFrame, glCopyTexSubImage2D and read-back
// see. Presenting scales it into the window keeping 4:3 with black bars. Where framebuffer
// objects are missing the demo draws straight into an 800x600 window instead.
// Does not: own fonts, textures or any scene state.
#pragma once

#include <cstdint>
#include <string>

struct SDL_Window;

// The window record. Handle/DC/RC are 0 when absent; Width/Height keep the requested
// size for the life of the program.
struct TGLWindow {
  SDL_Window* Handle = nullptr;
  void* DC = nullptr;  // no device contexts here; kept for the record's shape
  void* RC = nullptr;  // the SDL GL context
  const char* Title = nullptr;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Bits = 0;
};

constexpr float FarPlane = 100000.0f;  // far clipping distance of every perspective projection

extern TGLWindow GLWindow;       // copy of the record of the last SetupGLWindow
extern bool FullscreenActive;    // the fullscreen request of the last creation

// Using the window module from an in-process GL test (needs a display, e.g. Xvfb):
//   WindowOptions.Hidden = true; LoadGL(); SetupGLWindow(800, 600, 32, false, "test");
// leaves a current compatibility context with the 800x600 picture bound, exactly as the
// demo draws. tests/TestSupport's EnsureGLContext() does this once per test process.
// A failed creation shows its message (stderr only unless dialogs are on) and leaves
// RC null.

// Window options decided by the command line before SetupGLWindow.
struct TWindowOptions {
  bool ForceWindowed = false;  // --window: resizable 800x600 window instead of fullscreen
  bool Vsync = true;           // --no-vsync turns it off
  bool Hidden = false;         // offline modes (screenshot, capture, tests): never shown
};
extern TWindowOptions WindowOptions;

void LoadGL();    // brings SDL video (and events) up; GL itself is linked directly
void UnloadGL();  // closes the window and context, brings SDL video down; no GL call may follow
TGLWindow SetupGLWindow(int32_t width, int32_t height, int32_t bits, bool fullscreen,
                        const char* title);
bool OpenGLWindow(TGLWindow& window, int32_t width, int32_t height, bool fullscreen, int32_t bits);
void KillGLWindow(TGLWindow& window, bool fullscreen);
void ResizeScene(int32_t width, int32_t height);  // viewport + 45 degree projection
void InitGL();
// Handles every waiting event, then presents the frame. True when a quit was requested.
bool SwapAndPump(const TGLWindow& window);
// Clears colour and depth of the 800x600 picture; modelview becomes the identity.
void ClearFrame();
// True after LoadGL when SDL brought video up on its offscreen driver without being asked
// for it (SDL_VIDEODRIVER): there is no display, and nobody would see a live run.
bool NoDisplayFallback();
// True when drawing goes to the off-screen 800x600 picture (framebuffer objects present).
bool DrawingOffscreen();
// Reads the 800x600 picture back, top row first, RGB 8-bit (for screenshots and capture).
bool ReadFramePixels(uint8_t* rgb, int32_t width, int32_t height);
