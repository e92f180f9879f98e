#include "platform/Lumo2.h"

// SDL for the window, context and events; GL is linked directly. Framebuffer-object entry
// points are looked up at run time because they are not part of GL 1.1.
#include <SDL.h>
#ifdef KIVERA_GLES2
#include "platform/GLDraw.h"
#else
#include <SDL_opengl.h>
#include <GL/glu.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/LMIKeyboard.h"
#include "platform/Messages.h"

TGLWindow GLWindow;

namespace {
TWindowOptions windowOptions;
bool fullscreenActive = false;  // the fullscreen request of the last creation

// "GL error 0x0505 (out of memory)"; 0x9242 is how a browser says its WebGL context was lost.
std::string GLErrorText(GLenum error) {
  const char* name = error == 0x0500   ? "invalid enum"
                     : error == 0x0501 ? "invalid value"
                     : error == 0x0502 ? "invalid operation"
                     : error == 0x0505 ? "out of memory"
                     : error == 0x0506 ? "invalid framebuffer operation"
                     : error == 0x0507 || error == 0x9242 ? "the GL context was lost"
                                                          : nullptr;
  char text[64];
  std::snprintf(text, sizeof text, "GL error 0x%04x%s%s%s", unsigned(error), name ? " (" : "",
                name ? name : "", name ? ")" : "");
  return text;
}

// The off-screen picture and how it reaches the window.
struct TPresentState {
  bool videoUp = false;        // LoadGL brought SDL video up
  TPictureLayout picture = {800, 600, 0, 0};  // in the output; fixed by OpenGLWindow
  int32_t outputWidth = 800, outputHeight = 600;
  int32_t spaceHeight = 600;   // the requested window height: units the picture scales
  bool useFramebuffer = false; // drawing goes to the picture's framebuffer object
  bool finishEachFrame = false;  // offscreen driver: its swap does not wait for drawing
  GLuint framebuffer = 0;
  GLuint colourBuffer = 0;       // RGB8: copies read alpha 1
  GLuint depthStencilBuffer = 0; // depth 24, stencil 8
  PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
  PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
  PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
  PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer = nullptr;
  PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus = nullptr;
  PFNGLGENRENDERBUFFERSPROC genRenderbuffers = nullptr;
  PFNGLBINDRENDERBUFFERPROC bindRenderbuffer = nullptr;
  PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers = nullptr;
  PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage = nullptr;
  PFNGLBLITFRAMEBUFFERPROC blitFramebuffer = nullptr;
  std::string readBackProblem;   // why the last ReadFramePixels failed
};
TPresentState present;

void ShowError(const char* text) { ShowMessage("Error", text); }

// "1024x768"
std::string SizeText(int32_t width, int32_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

std::string PictureSizeText(int32_t width, int32_t height) {
  return "A picture of " + SizeText(width, height) + " pixels";
}

// One line for the developer; the user-facing text stays the system's own.
void LogSdlError(const char* what) { std::fprintf(stderr, "Lumo2: %s: %s\n", what, SDL_GetError()); }

template <typename T>
bool LookUp(T& entry, const char* name) {
  entry = reinterpret_cast<T>(SDL_GL_GetProcAddress(name));
  return entry != nullptr;
}

bool HasFramebufferObjects() {
  int major = 0;
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  if (version) std::sscanf(version, "%d", &major);
  if (major < 3 && !SDL_GL_ExtensionSupported("GL_ARB_framebuffer_object")) return false;
  return LookUp(present.genFramebuffers, "glGenFramebuffers") &&
         LookUp(present.bindFramebuffer, "glBindFramebuffer") &&
         LookUp(present.deleteFramebuffers, "glDeleteFramebuffers") &&
         LookUp(present.framebufferRenderbuffer, "glFramebufferRenderbuffer") &&
         LookUp(present.checkFramebufferStatus, "glCheckFramebufferStatus") &&
         LookUp(present.genRenderbuffers, "glGenRenderbuffers") &&
         LookUp(present.bindRenderbuffer, "glBindRenderbuffer") &&
         LookUp(present.deleteRenderbuffers, "glDeleteRenderbuffers") &&
         LookUp(present.renderbufferStorage, "glRenderbufferStorage") &&
         LookUp(present.blitFramebuffer, "glBlitFramebuffer");
}

void DeletePicture() {
  if (!present.useFramebuffer) return;
  present.bindFramebuffer(GL_FRAMEBUFFER, 0);
  present.deleteFramebuffers(1, &present.framebuffer);
  present.deleteRenderbuffers(1, &present.colourBuffer);
  present.deleteRenderbuffers(1, &present.depthStencilBuffer);
  present.framebuffer = present.colourBuffer = present.depthStencilBuffer = 0;
  present.useFramebuffer = false;
}

// Creates the picture and leaves it bound for drawing and reading. False when framebuffer
// objects are missing or incomplete: the caller then draws into the window, unless failure
// says why a picture of this size cannot be made at all.
bool CreatePicture(std::string& failure) {
  const int32_t width = present.picture.Width, height = present.picture.Height;
  if (!HasFramebufferObjects()) return false;
  GLint maxRenderbuffer = 0, maxViewport[2] = {0, 0};
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxRenderbuffer);
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, maxViewport);
  failure = PictureLimitMessage(width, height, maxRenderbuffer, maxViewport[0], maxViewport[1]);
  if (!failure.empty()) return false;
  while (glGetError() != GL_NO_ERROR) {
  }
  present.genRenderbuffers(1, &present.colourBuffer);
  present.bindRenderbuffer(GL_RENDERBUFFER, present.colourBuffer);
  present.renderbufferStorage(GL_RENDERBUFFER, GL_RGB8, width, height);
  present.genRenderbuffers(1, &present.depthStencilBuffer);
  present.bindRenderbuffer(GL_RENDERBUFFER, present.depthStencilBuffer);
  present.renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
  present.bindRenderbuffer(GL_RENDERBUFFER, 0);
  // Out of memory here would otherwise only show as an incomplete buffer or a black frame.
  const bool stored = glGetError() == GL_NO_ERROR;
  present.genFramebuffers(1, &present.framebuffer);
  present.bindFramebuffer(GL_FRAMEBUFFER, present.framebuffer);
  present.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  present.colourBuffer);
  present.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                  present.depthStencilBuffer);
  present.useFramebuffer = true;
  if (!stored || present.checkFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    std::fprintf(stderr, "Lumo2: off-screen picture incomplete, drawing into the window\n");
    DeletePicture();
    if (!stored) failure = PictureSizeText(width, height) + " does not fit in the driver's memory.";
    return false;
  }
  return true;
}

// Scales the picture into the window keeping 4:3, black bars around it.
void PresentPicture(SDL_Window* window) {
  int drawableWidth = 0, drawableHeight = 0;
  SDL_GL_GetDrawableSize(window, &drawableWidth, &drawableHeight);
  const TPictureLayout target = FitPicture(drawableWidth, drawableHeight);

  // The scenes' scissor and colour mask must not clip the bars or the copy.
  const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
  GLboolean colourMask[4];
  glGetBooleanv(GL_COLOR_WRITEMASK, colourMask);
  GLfloat clearColour[4];
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

  present.bindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  present.bindFramebuffer(GL_READ_FRAMEBUFFER, present.framebuffer);
  // A window of the output's size gets the picture pixel for pixel.
  present.blitFramebuffer(0, 0, present.picture.Width, present.picture.Height, target.Left,
                          target.Bottom, target.Left + target.Width, target.Bottom + target.Height,
                          GL_COLOR_BUFFER_BIT, GL_LINEAR);
  SDL_GL_SwapWindow(window);
  present.bindFramebuffer(GL_FRAMEBUFFER, present.framebuffer);

  glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
  glColorMask(colourMask[0], colourMask[1], colourMask[2], colourMask[3]);
  if (scissor) glEnable(GL_SCISSOR_TEST);
}

// libwayland finds its socket through XDG_RUNTIME_DIR unless WAYLAND_SOCKET or an absolute
// WAYLAND_DISPLAY names it. Without them SDL's Wayland probe cannot connect, and libwayland
// says "error: XDG_RUNTIME_DIR is invalid or not set" on stderr while the run goes on well
// (a root shell, ssh, any offline run). The other drivers, in SDL's own order, are the same
// choice without that line.
void SkipUnreachableWayland() {
  if (SDL_GetHint(SDL_HINT_VIDEODRIVER) || SDL_getenv("WAYLAND_SOCKET")) return;
  const char* display = SDL_getenv("WAYLAND_DISPLAY");
  const char* runtimeDirectory = SDL_getenv("XDG_RUNTIME_DIR");
  if ((display && display[0] == '/') || (runtimeDirectory && runtimeDirectory[0] == '/')) return;
  std::string drivers;
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
    const char* name = SDL_GetVideoDriver(i);
    if (!name || std::strcmp(name, "wayland") == 0) continue;
    if (!drivers.empty()) drivers += ',';
    drivers += name;
  }
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, drivers.c_str(), SDL_HINT_DEFAULT);
}
}  // namespace

void LoadGL() {
  if (present.videoUp) return;
  SkipUnreachableWayland();
  present.videoUp = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
  if (!present.videoUp) LogSdlError("video");
}

bool VideoAvailable() { return present.videoUp; }

std::string VideoDriverName() {
  const char* driver = present.videoUp ? SDL_GetCurrentVideoDriver() : nullptr;
  return driver ? driver : "";
}

void UnloadGL() {
  if (!present.videoUp) return;
  // Context and window go before the display connection does, so no driver thread
  // outlives them into the process's exit.
  if (GLWindow.RC) {
    DeletePicture();
    SDL_GL_MakeCurrent(GLWindow.Handle, nullptr);
    SDL_GL_DeleteContext(GLWindow.RC);
  }
  if (GLWindow.Handle) SDL_DestroyWindow(GLWindow.Handle);
  GLWindow.RC = nullptr;
  GLWindow.Handle = nullptr;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  present.videoUp = false;
}

std::vector<std::string> DisplayNames() {
  std::vector<std::string> names;
  const int count = present.videoUp ? SDL_GetNumVideoDisplays() : 0;
  for (int i = 0; i < count; ++i) {
    SDL_Rect bounds{};
    SDL_GetDisplayBounds(i, &bounds);
    const char* name = SDL_GetDisplayName(i);
    names.push_back(std::to_string(i) + ": " + (name ? name : "display") + " " +
                    std::to_string(bounds.w) + "x" + std::to_string(bounds.h));
  }
  return names;
}

bool CursorHidden() { return present.videoUp && SDL_ShowCursor(SDL_QUERY) == SDL_DISABLE; }

bool ScreenSaverHeld() { return present.videoUp && !SDL_IsScreenSaverEnabled(); }

TGLWindow SetupGLWindow(int32_t width, int32_t height, int32_t bits, bool fullscreen,
                        const char* title) {
  TGLWindow window;
  window.Title = title;
  window.Width = width;
  window.Height = height;
  window.Bits = bits;
  OpenGLWindow(window, width, height, fullscreen, bits);
  GLWindow = window;
  return window;
}

bool OpenGLWindow(TGLWindow& window, int32_t width, int32_t height, bool fullscreen,
                  int32_t bits) {
  fullscreen = fullscreen && !windowOptions.ForceWindowed && !windowOptions.Hidden;
  fullscreenActive = fullscreen;
  auto fail = [&](const char* text) {
    KillGLWindow(window, fullscreenActive);
    ShowError(text);
    return false;
  };

  // The pixel-format request: double buffer, 24-bit depth, 1-bit stencil, colour without
  // alpha, in a compatibility context where GL 1.1 immediate mode and GLU work.
  const int channelBits = bits >= 24 ? 8 : 5;
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, channelBits);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, channelBits);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, channelBits);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 1);
#ifdef KIVERA_GLES2
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
#else
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
#endif

  // The output: asked for, the screen's, or the requested window size.
  int32_t outputWidth = width, outputHeight = height;
  if (windowOptions.NativeOutput) {
    SDL_DisplayMode mode;
    if (!present.videoUp || SDL_GetDesktopDisplayMode(windowOptions.Display, &mode) != 0 || mode.w <= 0 || mode.h <= 0) {
      LogSdlError("desktop mode");
      ShowError("Unable to tell the screen's size!");
      return false;
    }
    outputWidth = mode.w;
    outputHeight = mode.h;
  } else if (windowOptions.OutputWidth > 0 && windowOptions.OutputHeight > 0) {
    outputWidth = windowOptions.OutputWidth;
    outputHeight = windowOptions.OutputHeight;
  }
  present.outputWidth = outputWidth;
  present.outputHeight = outputHeight;
  present.picture = FitPicture(outputWidth, outputHeight);
  present.spaceHeight = height;
  const bool requestedPicture = present.picture.Width == width &&
                                present.picture.Height == height &&
                                outputWidth == width && outputHeight == height;
  // A hidden window is never looked at, so it stays small whatever the output.
  int32_t windowWidth = windowOptions.Hidden ? width : outputWidth;
  int32_t windowHeight = windowOptions.Hidden ? height : outputHeight;
  // A window larger than the screen's usable area would hang off it: the window shrinks to
  // fit (same shape), the picture keeps its size and is scaled into it.
  SDL_Rect usable{};
  if (!fullscreen && !windowOptions.Hidden && present.videoUp &&
      SDL_GetDisplayUsableBounds(windowOptions.Display, &usable) == 0 && usable.w > 0 &&
      usable.h > 0 && (windowWidth > usable.w || windowHeight > usable.h)) {
    const double scale = std::min(double(usable.w) / windowWidth, double(usable.h) / windowHeight);
    const int32_t fittedWidth = std::max<int32_t>(1, int32_t(windowWidth * scale));
    const int32_t fittedHeight = std::max<int32_t>(1, int32_t(windowHeight * scale));
    std::fprintf(stderr,
                 "Lumo2: a %dx%d window does not fit the screen's usable %dx%d; opened at %dx%d, "
                 "the picture scaled into it\n",
                 int(windowWidth), int(windowHeight), usable.w, usable.h, int(fittedWidth),
                 int(fittedHeight));
    windowWidth = fittedWidth;
    windowHeight = fittedHeight;
  }

  // Desktop fullscreen from creation on; the display mode is never changed.
  auto create = [&](bool asFullscreen) -> SDL_Window* {
    if (!present.videoUp) return nullptr;
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (asFullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (!asFullscreen && !windowOptions.Hidden) flags |= SDL_WINDOW_RESIZABLE;
    // Created at the desktop's bounds, so that it covers the screen even where no window
    // manager acts on the fullscreen request (bare X servers).
    const int centre = int(SDL_WINDOWPOS_CENTERED_DISPLAY(windowOptions.Display));
    const SDL_Rect centred = {centre, centre, windowWidth, windowHeight};
    SDL_Rect bounds = centred;
    if (asFullscreen && SDL_GetDisplayBounds(windowOptions.Display, &bounds) != 0) bounds = centred;
    SDL_Window* created = SDL_CreateWindow(window.Title ? window.Title : "", bounds.x, bounds.y,
                                           bounds.w, bounds.h, flags);
    if (!created) LogSdlError(asFullscreen ? "fullscreen window" : "window");
    return created;
  };
  window.Handle = create(fullscreen);
  if (!window.Handle && fullscreen) {
    ShowError("Unable to switch to fullscreen!");
    fullscreen = false;
    window.Handle = create(false);
  }
  if (!window.Handle) return fail("Unable to create window!");

  window.RC = SDL_GL_CreateContext(window.Handle);
  if (!window.RC) {
    LogSdlError("context");
    return fail("Unable to create an OpenGL rendering context");
  }
  if (SDL_GL_MakeCurrent(window.Handle, window.RC) != 0) {
    LogSdlError("make current");
    return fail("Unable to activate OpenGL rendering context");
  }
#ifdef KIVERA_GLES2
  if (!StartGLES2Draw()) return fail("Unable to create an OpenGL rendering context");
#endif

  const char* driver = SDL_GetCurrentVideoDriver();
  present.finishEachFrame = driver && std::strcmp(driver, "offscreen") == 0;
  std::string pictureFailure;
  const bool offscreenPicture = CreatePicture(pictureFailure);
  if (!pictureFailure.empty()) return fail(pictureFailure.c_str());
  if (!offscreenPicture && !requestedPicture) {
    const std::string text = PictureSizeText(present.picture.Width, present.picture.Height) +
                             " needs framebuffer objects, which the driver lacks.";
    return fail(text.c_str());
  }
  if (!offscreenPicture && fullscreen) {
    // Drawing goes straight into the window, so it must be exactly the picture's size.
    fullscreen = false;
    SDL_SetWindowFullscreen(window.Handle, 0);
    SDL_SetWindowSize(window.Handle, width, height);
  }
  if (!present.useFramebuffer) SDL_SetWindowResizable(window.Handle, SDL_FALSE);
  if (fullscreen) SDL_ShowCursor(SDL_DISABLE);

  // Refused under Xvfb and by some drivers; the demo then runs unsynchronised.
  SDL_GL_SetSwapInterval(windowOptions.Vsync ? 1 : 0);

  if (!windowOptions.Hidden) {
    SDL_ShowWindow(window.Handle);
    SDL_RaiseWindow(window.Handle);
  }
  ResizeScene(present.picture.Width, present.picture.Height);
  InitGL();
  return true;
}

bool RenewGLContext(TGLWindow& window, std::string& failure) {
  failure.clear();
  if (!window.RC) return false;
#ifdef __EMSCRIPTEN__
  // A canvas has one WebGL context: its state goes back to a new context's instead.
  StartGLES2Draw();
  ResizeScene(present.picture.Width, present.picture.Height);
  InitGL();
  return true;
#endif
  // Framebuffer objects belong to one context: the picture is made again in the new one.
  const bool hadPicture = present.useFramebuffer;
  DeletePicture();
  SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
  SDL_GLContext fresh = SDL_GL_CreateContext(window.Handle);
  SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
  std::string pictureFailure;
  // Without its picture the frame would go to the window: hidden, or of another size.
  auto pictureLost = [&] {
    failure = "the " + SizeText(present.picture.Width, present.picture.Height) +
              " picture cannot be made again in the GL context" +
              (pictureFailure.empty() ? "" : ": " + pictureFailure);
  };
  if (!fresh || SDL_GL_MakeCurrent(window.Handle, fresh) != 0) {
    LogSdlError("new context");
    if (fresh) SDL_GL_DeleteContext(fresh);
    SDL_GL_MakeCurrent(window.Handle, window.RC);
    if (!CreatePicture(pictureFailure) && hadPicture) pictureLost();
    return false;
  }
  SDL_GL_DeleteContext(window.RC);
  window.RC = fresh;
  GLWindow.RC = fresh;
#ifdef KIVERA_GLES2
  StartGLES2Draw();
#endif
  if (!CreatePicture(pictureFailure) && hadPicture) {
    pictureLost();
    return false;
  }
  SDL_GL_SetSwapInterval(windowOptions.Vsync ? 1 : 0);
  ResizeScene(present.picture.Width, present.picture.Height);
  InitGL();
  return true;
}

void KillGLWindow(TGLWindow& window, bool fullscreen) {
  // Every step is tried whatever the earlier ones gave.
  if (fullscreen) SDL_ShowCursor(SDL_ENABLE);
  if (window.RC) DeletePicture();
  if (present.videoUp && SDL_GL_MakeCurrent(window.Handle, nullptr) != 0)
    ShowError("Release of DC and RC failed!");
  if (window.RC) {
    SDL_GL_DeleteContext(window.RC);
  } else {
    ShowError("Release of rendering context failed!");
  }
  window.RC = nullptr;
  window.DC = nullptr;
  if (window.Handle) SDL_DestroyWindow(window.Handle);
  window.Handle = nullptr;
}

void ResizeScene(int32_t width, int32_t height) {
  if (height == 0) height = 1;
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(45.0, double(width) / double(height), 1.0, FarPlane);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

void InitGL() {
  glClearColor(0.2f, 0.2f, 0.4f, 0.0f);
  glShadeModel(GL_SMOOTH);
  glClearDepth(1.0);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glTexGenf(GL_S, GL_TEXTURE_GEN_MODE, GLfloat(GL_SPHERE_MAP));
  glTexGenf(GL_T, GL_TEXTURE_GEN_MODE, GLfloat(GL_SPHERE_MAP));
}

bool SwapAndPump(const TGLWindow& window) {
  glFlush();
  // Every waiting event is handled before presenting, so a busy queue (mouse movement)
  // never holds the picture back.
  bool quit = false;
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    switch (event.type) {
      case SDL_QUIT:
        quit = true;
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) quit = true;
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        RecordKeyEvent(int(event.key.keysym.scancode), event.type == SDL_KEYDOWN);
        break;
      default:
        break;
    }
  }
  if (windowOptions.Hidden) {
    // Nobody sees a hidden window: skip the copy, but keep the GL queue from growing.
    glFinish();
  } else if (window.Handle) {
    if (present.useFramebuffer)
      PresentPicture(window.Handle);
    else
      SDL_GL_SwapWindow(window.Handle);
  }
  if (present.finishEachFrame) glFinish();
  return quit;
}

void ClearFrame() {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

bool ReadFramePixels(uint8_t* rgb, int32_t width, int32_t height, bool bottomRowFirst) {
  present.readBackProblem.clear();
  if (!GLWindow.RC || !rgb) {
    present.readBackProblem = "no GL context";
    return false;
  }
  if (width != present.outputWidth || height != present.outputHeight) {
    present.readBackProblem = "the picture is " + SizeText(present.outputWidth, present.outputHeight) +
                              ", not " + SizeText(width, height);
    return false;
  }
  const TPictureLayout& picture = present.picture;
  if (picture.Width != width || picture.Height != height)
    std::fill(rgb, rgb + size_t(width) * size_t(height) * 3, uint8_t(0));
  GLint packAlignment = 4, packRowLength = 0;
  glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
  glGetIntegerv(GL_PACK_ROW_LENGTH, &packRowLength);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ROW_LENGTH, width);  // the picture's rows land inside the bars
  while (glGetError() != GL_NO_ERROR) {
  }
  glReadPixels(0, 0, picture.Width, picture.Height, GL_RGB, GL_UNSIGNED_BYTE,
               rgb + (size_t(picture.Bottom) * size_t(width) + size_t(picture.Left)) * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
  glPixelStorei(GL_PACK_ROW_LENGTH, packRowLength);
  if (const GLenum error = glGetError(); error != GL_NO_ERROR) {
    present.readBackProblem = GLErrorText(error);
    return false;
  }
  if (bottomRowFirst) return true;
  // GL rows run bottom-up; callers want the top row first.
  const size_t rowBytes = size_t(width) * 3;
  for (int32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
    uint8_t* topRow = rgb + size_t(top) * rowBytes;
    std::swap_ranges(topRow, topRow + rowBytes, rgb + size_t(bottom) * rowBytes);
  }
  return true;
}

const std::string& ReadBackProblem() { return present.readBackProblem; }

bool DrawingOffscreen() { return present.useFramebuffer; }

bool NoDisplayFallback() {
  // SDL takes its offscreen driver when no display answers; only a request by name counts.
  const char* driver = present.videoUp ? SDL_GetCurrentVideoDriver() : nullptr;
  const char* requested = SDL_getenv("SDL_VIDEODRIVER");
  return driver && std::strcmp(driver, "offscreen") == 0 &&
         !(requested && std::strstr(requested, "offscreen"));
}

TPictureLayout FitPicture(int32_t width, int32_t height) {
  // A whole number of 4:3 steps keeps the aspect exact, so the scenes' projection is
  // the same number at every size.
  const int32_t steps = std::max(0, std::min(width / 4, height / 3));
  TPictureLayout layout;
  layout.Width = steps * 4;
  layout.Height = steps * 3;
  layout.Left = (width - layout.Width) / 2;
  layout.Bottom = (height - layout.Height) / 2;
  return layout;
}

std::string PictureLimitMessage(int32_t width, int32_t height, int32_t maxRenderbuffer,
                                int32_t maxViewportWidth, int32_t maxViewportHeight) {
  const std::string picture = PictureSizeText(width, height) + " is too large for the driver";
  if (width > maxRenderbuffer || height > maxRenderbuffer)
    return picture + " (frame buffers up to " + std::to_string(maxRenderbuffer) +
           " pixels a side).";
  if (width > maxViewportWidth || height > maxViewportHeight)
    return picture + " (viewports up to " + SizeText(maxViewportWidth, maxViewportHeight) + ").";
  return {};
}

int32_t PictureWidth() { return present.picture.Width; }
int32_t PictureHeight() { return present.picture.Height; }
int32_t OutputWidth() { return present.outputWidth; }
int32_t OutputHeight() { return present.outputHeight; }

float PictureScale() {
  return present.spaceHeight > 0 ? float(present.picture.Height) / float(present.spaceHeight) : 1.0f;
}

void SetPictureViewport() { glViewport(0, 0, present.picture.Width, present.picture.Height); }

void SetWindowOptions(const TWindowOptions& options) { windowOptions = options; }

const TWindowOptions& CurrentWindowOptions() { return windowOptions; }
