// Lumo2: the one window the demo draws into, its GL context, and per-frame presenting.
//
// Scenes and overlays work in a space of GLWindow.Width x GLWindow.Height (800x600). The
// picture is that space in pixels: 800x600 unless the window options ask for an output size,
// then the largest exact 4:3 size inside it (PictureScale() pixels per unit). All drawing
// goes to an off-screen colour+depth+stencil buffer of the picture's size (RGB, no alpha),
// which ClearFrame, glCopyTexSubImage2D and read-back see. Presenting scales it into the
// window keeping 4:3 with black bars; read-back gives the output size with the picture
// centred and black bars. Where framebuffer objects are missing the demo draws straight
// into an 800x600 window instead, and only the 800x600 picture can be made.
// Does not: own fonts, textures or any scene state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

extern TGLWindow GLWindow;  // the record of the last SetupGLWindow, the one window there is

// Using the window module from an in-process GL test (needs a display, e.g. Xvfb):
//   SetWindowOptions({.Hidden = true}); LoadGL(); SetupGLWindow(800, 600, 32, false, "test");
// leaves a current compatibility context with the 800x600 picture bound, exactly as the
// demo draws. tests/TestSupport's EnsureGLContext() does this once per test process.
// A failed creation shows its message (stderr only unless dialogs are on) and leaves
// RC null.

// Output sizes a command line may ask for, in pixels (inclusive).
constexpr int32_t MinOutputWidth = 320, MinOutputHeight = 240;
constexpr int32_t MaxOutputWidth = 7680, MaxOutputHeight = 4320;

// Window options decided by the command line before SetupGLWindow.
struct TWindowOptions {
  bool ForceWindowed = false;  // --window: resizable window of the output size, not fullscreen
  bool Vsync = true;           // --no-vsync turns it off
  bool Hidden = false;         // offline modes (screenshot, capture, tests): never shown
  // Output size in pixels; 0 x 0: the size SetupGLWindow is asked for (the 800x600 picture).
  int32_t OutputWidth = 0, OutputHeight = 0;
  bool NativeOutput = false;   // output size := the screen's (desktop mode of Display)
  int32_t Display = 0;         // --display: the monitor the window opens on (SDL's index)
};
// The options the next SetupGLWindow (and presenting) follow; the command line sets them.
void SetWindowOptions(const TWindowOptions& options);
const TWindowOptions& CurrentWindowOptions();

void LoadGL();    // brings SDL video (and events) up; GL itself is linked directly
// After LoadGL: each monitor as "N: name WxH", in SDL's order (empty without video).
std::vector<std::string> DisplayNames();
// While a fullscreen window is open the mouse cursor is hidden; while video is up the
// screensaver and display sleep are held off (SDL's default, which nothing here changes).
bool CursorHidden();
bool ScreenSaverHeld();
bool VideoAvailable();  // after LoadGL: SDL's video started (else its reason is on stderr)
std::string VideoDriverName();  // after LoadGL: "x11", "wayland", "offscreen", ...; "" without
void UnloadGL();  // closes the window and context, brings SDL video down; no GL call may follow
TGLWindow SetupGLWindow(int32_t width, int32_t height, int32_t bits, bool fullscreen,
                        const char* title);
bool OpenGLWindow(TGLWindow& window, int32_t width, int32_t height, bool fullscreen, int32_t bits);
void KillGLWindow(TGLWindow& window, bool fullscreen);
// Replaces the window's GL context with a new one that shares its textures and display lists,
// set up as OpenGLWindow leaves a context (picture, viewport and projection, InitGL). The
// driver's own state starts afresh with it, which no GL call resets (--loop). False, with the
// old context kept, when the driver cannot make one; false with failure set (why) when the
// off-screen picture cannot be made again, so nothing can be drawn as before.
bool RenewGLContext(TGLWindow& window, std::string& failure);
void ResizeScene(int32_t width, int32_t height);  // viewport + 45 degree projection
void InitGL();
// Handles every waiting event, then presents the frame. True when a quit was requested.
bool SwapAndPump(const TGLWindow& window);
// Clears colour and depth of the picture; modelview becomes the identity.
void ClearFrame();
// True after LoadGL when SDL brought video up on its offscreen driver without being asked
// for it (SDL_VIDEODRIVER): there is no display, and nobody would see a live run.
bool NoDisplayFallback();
// True when drawing goes to the off-screen picture (framebuffer objects present).
bool DrawingOffscreen();

// Where a picture sits in an output: pixels, bottom-left origin.
struct TPictureLayout {
  int32_t Width = 0, Height = 0;  // the picture: exact 4:3, Width = Height * 4 / 3
  int32_t Left = 0, Bottom = 0;   // its offset in the output; bars fill the rest
};
// The largest exact 4:3 picture inside width x height, centred (odd bars: the extra pixel
// goes right and top). An exact 4:3 output is filled completely.
TPictureLayout FitPicture(int32_t width, int32_t height);
// Empty when the driver can make a width x height picture with these limits
// (GL_MAX_RENDERBUFFER_SIZE, GL_MAX_VIEWPORT_DIMS), else the message that says why not.
std::string PictureLimitMessage(int32_t width, int32_t height, int32_t maxRenderbuffer,
                                int32_t maxViewportWidth, int32_t maxViewportHeight);

// The picture in pixels, and the output (window content, screenshot, video frame) it sits
// in; fixed by SetupGLWindow for the life of the program.
int32_t PictureWidth();
int32_t PictureHeight();
int32_t OutputWidth();
int32_t OutputHeight();
// Picture pixels per unit of the GLWindow.Width x Height space (1 for the 800x600 picture).
float PictureScale();
// glViewport over the whole picture.
void SetPictureViewport();
// Reads the output back (width x height must be OutputWidth() x OutputHeight()): the
// picture centred, black bars, top row first, RGB 8-bit (for screenshots and capture).
// bottomRowFirst leaves the rows as GL gives them, for a caller that turns them over off
// the drawing thread (a capture's writer).
bool ReadFramePixels(uint8_t* rgb, int32_t width, int32_t height, bool bottomRowFirst = false);
// Why the last ReadFramePixels failed, for its caller's message ("GL error 0x0505 (out of
// memory)"); empty after one that worked.
const std::string& ReadBackProblem();
