// scene_frames: how long each scene takes to show one frame, next to its floor.
//
//   build/bench-scene_frames [DATA_DIR] [FRAMES] [PART] [WxH]   (needs a display; Xvfb will do)
//
// PART (0 to 7) measures that sync part only, e.g. under perf; -1 all of them. WxH draws
// the picture as --resolution WxH does (default: the 800x600 picture).
//
// Starts the demo with its own start-up (StartDemo), then for each sync part draws FRAMES
// consecutive frames on the fixed 60 Hz clock (from the part's start) in a visible window
// (800x600, or WxH) without vsync with the demo's own frame steps (DrawDemoFrame: clear, scene,
// overlay pass; PresentDemoFrame: the presenting copy included), then glFinish so the
// software rasteriser's work lands in the frame it belongs to.
//
// The floor: right after each scene frame, a synthetic frame draws as many pixels as
// that scene frame did (counted by an occlusion query: every fragment of every pass,
// off-screen ones included) as plain full-screen, blended (source alpha, one), textured
// quads, with one ClearFrame and the same SwapAndPump. Two floors: a 512x512 texture
// sampled bilinearly (as the render texture is), and a mipmapped 1024x1024 one sampled
// trilinearly (as the full-screen TGA overlays are: they are minified to 800x600); the
// cost of a pixel depends mostly on its filtering. Interleaving the three frames keeps a
// busy machine's load from favouring any of them.
//
// Prints one tab-separated row per scene: wall-clock and process CPU times per frame
// (median and 99th percentile, ms; process CPU time counts the rasteriser's threads, the
// main thread's CPU time is the drivers' and the scene's own CPU work).
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/LMO2_2D.h"
#include "platform/Lumo2.h"
#include "runtime/Kivera_Invitro.h"
#include "time/Random.h"
#include "time/Sync.h"

namespace {
const char* const SceneNames[8] = {"Credits (part 0)", "Credits (part 1)", "Centrifuge",
                                   "Room",             "Glowball",         "Metafield",
                                   "Final (part 6)",   "Final (part 7)"};
// The picture's pixels, as the window module made it.
double PicturePixels() { return double(PictureWidth()) * double(PictureHeight()); }

struct TFrameTime {
  double wallMs = 0, cpuMs = 0, mainCpuMs = 0;
  uint64_t pixels = 0;
};

double CpuMs(clockid_t clock = CLOCK_PROCESS_CPUTIME_ID) {
  timespec now{};
  clock_gettime(clock, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double WallMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

GLuint pixelQuery = 0;

// Draws one frame with draw() (which clears) and presents it; counts its fragments.
template <typename TDraw>
TFrameTime TimeFrame(TDraw draw, bool present = true) {
  TFrameTime frame;
  const double wall = WallMs(), cpu = CpuMs(), mainCpu = CpuMs(CLOCK_THREAD_CPUTIME_ID);
  glBeginQuery(GL_SAMPLES_PASSED, pixelQuery);
  draw();
  glEndQuery(GL_SAMPLES_PASSED);
  if (present) PresentDemoFrame();
  glFinish();
  frame.wallMs = WallMs() - wall;
  frame.cpuMs = CpuMs() - cpu;
  frame.mainCpuMs = CpuMs(CLOCK_THREAD_CPUTIME_ID) - mainCpu;
  GLuint64 samples = 0;
  glGetQueryObjectui64v(pixelQuery, GL_QUERY_RESULT, &samples);
  frame.pixels = samples;
  return frame;
}

GLuint linearTexture = 0;   // 512x512, bilinear
GLuint mipmappedTexture = 0;  // 1024x1024, trilinear

GLuint CreateNoiseTexture(int size, bool mipmapped) {
  std::vector<uint8_t> texels(size_t(size) * size * 4);
  uint32_t state = 12345;
  for (uint8_t& texel : texels) {
    state = state * 1664525u + 1013904223u;
    texel = uint8_t(state >> 24);
  }
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                  mipmapped ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  if (mipmapped)
    gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, size, size, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  else
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  return texture;
}

// pixels as full-screen blended textured quads, the last one cut to the rows left over.
void DrawFloorPixels(uint64_t pixels, GLuint texture) {
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  const int32_t pictureWidth = PictureWidth();
  glOrtho(0, pictureWidth, 0, PictureHeight(), -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, texture);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  glColor4f(1, 1, 1, 0.1f);
  const uint64_t fullQuad = uint64_t(PicturePixels());
  glBegin(GL_QUADS);
  while (pixels > 0) {
    const uint64_t part = std::min(pixels, fullQuad);
    // Whole rows; the last partial row is rounded up (under 800 pixels of difference).
    const float rows = float((part + pictureWidth - 1) / pictureWidth);
    glTexCoord2f(0, 0);
    glVertex2f(0, 0);
    glTexCoord2f(1, 0);
    glVertex2f(float(pictureWidth), 0);
    glTexCoord2f(1, 1);
    glVertex2f(float(pictureWidth), rows);
    glTexCoord2f(0, 1);
    glVertex2f(0, rows);
    pixels -= part;
  }
  glEnd();
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopAttrib();
}

double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t index = std::min(values.size() - 1, size_t(fraction * double(values.size())));
  return values[index];
}

// Median and 99th percentile of one measure over the frames.
template <typename TMeasure>
void PrintTimes(const std::vector<TFrameTime>& frames, TMeasure measure) {
  std::vector<double> values;
  for (const TFrameTime& f : frames) values.push_back(measure(f));
  std::printf("\t%.3f\t%.3f", Percentile(values, 0.5), Percentile(values, 0.99));
}

double Screens(const std::vector<TFrameTime>& frames) {
  double pixels = 0;
  for (const TFrameTime& f : frames) pixels += double(f.pixels);
  return pixels / double(std::max<size_t>(1, frames.size())) / PicturePixels();
}

void PrintRow(const char* name, const std::vector<TFrameTime>& scene,
              const std::vector<TFrameTime>& linear, const std::vector<TFrameTime>& mipmapped) {
  std::printf("%s\t%zu\t%.2f\t%.2f", name, scene.size(), Screens(scene), Screens(linear));
  auto wall = [](const TFrameTime& f) { return f.wallMs; };
  auto cpu = [](const TFrameTime& f) { return f.cpuMs; };
  auto mainCpu = [](const TFrameTime& f) { return f.mainCpuMs; };
  PrintTimes(scene, wall);
  PrintTimes(scene, cpu);
  PrintTimes(scene, mainCpu);
  PrintTimes(linear, wall);
  PrintTimes(linear, cpu);
  PrintTimes(linear, mainCpu);
  PrintTimes(mipmapped, wall);
  PrintTimes(mipmapped, cpu);
  std::printf("\n");
  std::fflush(stdout);
}
}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 2 ? std::max(1, std::atoi(argv[2])) : 300;
  const int onlyPart = argc > 3 ? std::atoi(argv[3]) : -1;
  TWindowOptions window;
  if (argc > 4 && std::sscanf(argv[4], "%dx%d", &window.OutputWidth, &window.OutputHeight) != 2) {
    std::fprintf(stderr, "scene_frames: WxH expected, not %s\n", argv[4]);
    return 1;
  }
  window.ForceWindowed = true;
  window.Vsync = false;
  SetWindowOptions(window);
  SetFixedRandomSeed(1);
  TDemoSetup setup;
  setup.dataDir = argc > 1 ? argv[1] : "data";
  setup.dialogs = false;
  setup.music = false;
  if (StartDemo(setup) != 0) return 1;
  glGenQueries(1, &pixelQuery);
  linearTexture = CreateNoiseTexture(512, false);
  mipmappedTexture = CreateNoiseTexture(1024, true);

  std::printf(
      "scene\tframes\tscene_screens\tfloor_screens"
      "\tscene_wall\tp99\tscene_cpu\tp99\tscene_main_cpu\tp99"
      "\tlinear_wall\tp99\tlinear_cpu\tp99\tlinear_main_cpu\tp99"
      "\tmipmapped_wall\tp99\tmipmapped_cpu\tp99\n");
  const float step = 1.0f / 60;
  auto emptyFrame = [] {
    ClearFrame();
    BeginOverlayPass();  // no counter: the frame loop's pass without "-fps" draws nothing
    EndOverlayPass();
  };

  // What a frame costs with nothing drawn: the clear and the presenting copy alone.
  std::vector<TFrameTime> empty;
  for (int i = 0; i < frames; ++i) empty.push_back(TimeFrame(emptyFrame));
  PrintRow("empty frame (clear + present)", empty, empty, empty);
  std::vector<TFrameTime> unshown;
  for (int i = 0; i < frames; ++i) unshown.push_back(TimeFrame(emptyFrame, false));
  PrintRow("empty frame, not presented", unshown, unshown, unshown);

  for (int part = 0; part < 8; ++part) {
    if (onlyPart >= 0 && part != onlyPart) continue;
    const float start = part == 0 ? 0.1f : SyncTrack.Parts[part - 1];
    std::vector<TFrameTime> scene, linear, mipmapped;
    for (int i = 0; i < frames; ++i) {
      DemoTime = start + step * float(i + 1);
      if (DemoTime > SyncTrack.Parts[part]) break;  // a short part: measure what it has
      FrameDelta = step;
      UpdateDemoFrame();
      scene.push_back(TimeFrame(DrawDemoFrame));
      const uint64_t pixels = scene.back().pixels;
      linear.push_back(TimeFrame([&] {
        ClearFrame();
        DrawFloorPixels(pixels, linearTexture);
      }));
      mipmapped.push_back(TimeFrame([&] {
        ClearFrame();
        DrawFloorPixels(pixels, mipmappedTexture);
      }));
    }
    if (!scene.empty()) PrintRow(SceneNames[part], scene, linear, mipmapped);
  }
  glDeleteQueries(1, &pixelQuery);
  FinishDemo();
  return 0;
}
