// scene_frames: how long each scene takes to show one 800x600 frame, next to its floor.
//
//   build/bench-scene_frames [DATA_DIR] [FRAMES] [PART]   (needs a display; Xvfb will do)
//
// PART (0 to 7) measures that sync part only, e.g. under perf.
//
// Loads every scene as the demo does, then for each sync part draws FRAMES consecutive
// frames on the fixed 60 Hz clock (from the part's start) in a visible 800x600 window
// without vsync, exactly as the frame loop does: ClearFrame, the scene, the overlay pass,
// SwapAndPump (the presenting copy included), then glFinish so the software rasteriser's
// work lands in the frame it belongs to.
//
// The floor: right after each scene frame, a synthetic frame draws as many pixels as
// that scene frame did (counted by an occlusion query: every fragment of every pass,
// off-screen ones included) as plain full-screen, blended (source alpha, one), textured
// quads from a 512x512 linear texture, with one ClearFrame and the same SwapAndPump.
// Interleaving the two keeps a busy machine's load from favouring either side.
//
// Prints one tab-separated row per scene: wall-clock and process CPU times per frame
// (median and 99th percentile, ms; CPU time counts the rasteriser's threads too).
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/LMO2_2D.h"
#include "platform/Lumo2.h"
#include "runtime/DemoScenes.h"
#include "runtime/Random.h"
#include "runtime/Sync.h"

namespace {
const char* const SceneNames[8] = {"Credits (part 0)", "Credits (part 1)", "Centrifuge",
                                   "Room",             "Glowball",         "Metafield",
                                   "Final (part 6)",   "Final (part 7)"};
constexpr int PictureWidth = 800, PictureHeight = 600;
constexpr double PicturePixels = double(PictureWidth) * PictureHeight;

struct TFrameTime {
  double wallMs = 0, cpuMs = 0;
  uint64_t pixels = 0;
};

double CpuMs() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double WallMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

GLuint pixelQuery = 0;
GLuint floorTexture = 0;

// Draws one frame with draw() between ClearFrame and the present; counts its fragments.
template <typename TDraw>
TFrameTime TimeFrame(const TGLWindow& window, TDraw draw) {
  TFrameTime frame;
  const double wall = WallMs(), cpu = CpuMs();
  glBeginQuery(GL_SAMPLES_PASSED, pixelQuery);
  ClearFrame();
  draw();
  glEndQuery(GL_SAMPLES_PASSED);
  SwapAndPump(window);
  glFinish();
  frame.wallMs = WallMs() - wall;
  frame.cpuMs = CpuMs() - cpu;
  GLuint64 samples = 0;
  glGetQueryObjectui64v(pixelQuery, GL_QUERY_RESULT, &samples);
  frame.pixels = samples;
  return frame;
}

void CreateFloorTexture() {
  std::vector<uint8_t> texels(512 * 512 * 4);
  uint32_t state = 12345;
  for (uint8_t& texel : texels) {
    state = state * 1664525u + 1013904223u;
    texel = uint8_t(state >> 24);
  }
  glGenTextures(1, &floorTexture);
  glBindTexture(GL_TEXTURE_2D, floorTexture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 512, 512, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
}

// pixels as full-screen blended textured quads, the last one cut to the rows left over.
void DrawFloorPixels(uint64_t pixels) {
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, PictureWidth, 0, PictureHeight, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, floorTexture);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  glColor4f(1, 1, 1, 0.1f);
  const uint64_t fullQuad = uint64_t(PicturePixels);
  glBegin(GL_QUADS);
  while (pixels > 0) {
    const uint64_t part = std::min(pixels, fullQuad);
    // Whole rows; the last partial row is rounded up (under 800 pixels of difference).
    const float rows = float((part + PictureWidth - 1) / PictureWidth);
    glTexCoord2f(0, 0);
    glVertex2f(0, 0);
    glTexCoord2f(1, 0);
    glVertex2f(PictureWidth, 0);
    glTexCoord2f(1, 1);
    glVertex2f(PictureWidth, rows);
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

void PrintRow(const char* name, const std::vector<TFrameTime>& scene,
              const std::vector<TFrameTime>& floor) {
  std::vector<double> sceneWall, sceneCpu, floorWall, floorCpu;
  double scenePixels = 0, floorPixels = 0;
  for (const TFrameTime& f : scene) {
    sceneWall.push_back(f.wallMs);
    sceneCpu.push_back(f.cpuMs);
    scenePixels += double(f.pixels);
  }
  for (const TFrameTime& f : floor) {
    floorWall.push_back(f.wallMs);
    floorCpu.push_back(f.cpuMs);
    floorPixels += double(f.pixels);
  }
  const double frames = double(std::max<size_t>(1, scene.size()));
  std::printf("%s\t%zu\t%.2f\t%.2f\t%.3f\t%.3f\t%.3f\t%.3f\t%.3f\t%.3f\t%.3f\t%.3f\n", name,
              scene.size(), scenePixels / frames / PicturePixels,
              floorPixels / frames / PicturePixels, Percentile(sceneWall, 0.5),
              Percentile(sceneWall, 0.99), Percentile(floorWall, 0.5), Percentile(floorWall, 0.99),
              Percentile(sceneCpu, 0.5), Percentile(sceneCpu, 0.99), Percentile(floorCpu, 0.5),
              Percentile(floorCpu, 0.99));
  std::fflush(stdout);
}
}  // namespace

int main(int argc, char** argv) {
  const char* dataDir = argc > 1 ? argv[1] : "data";
  const int frames = argc > 2 ? std::max(1, std::atoi(argv[2])) : 300;
  const int onlyPart = argc > 3 ? std::atoi(argv[3]) : -1;
  if (chdir(dataDir) != 0) {
    std::fprintf(stderr, "scene_frames: no directory %s\n", dataDir);
    return 1;
  }
  WindowOptions.ForceWindowed = true;
  WindowOptions.Vsync = false;
  LoadGL();
  const TGLWindow window = SetupGLWindow(PictureWidth, PictureHeight, 32, true, "scene_frames");
  if (!window.RC) return 1;
  glClearColor(0, 0, 0, 1);
  SetFont(BuildFont("Times new roman", 12, false));
  SetFixedRandomSeed(1);
  LoadDemoScenes();
  SyncTrack.LoadFromFile("music.snc");
  SyncTrack.Restart();
  glGenQueries(1, &pixelQuery);
  CreateFloorTexture();

  std::printf(
      "scene\tframes\tscene_screens\tfloor_screens\tscene_wall_median\tscene_wall_p99\t"
      "floor_wall_median\tfloor_wall_p99\tscene_cpu_median\tscene_cpu_p99\tfloor_cpu_median\t"
      "floor_cpu_p99\n");
  const float step = 1.0f / 60;
  auto overlayPass = [] {
    BeginOverlayPass();  // no counter: the frame loop's pass without "-fps" draws nothing
    EndOverlayPass();
  };

  // What a frame costs with nothing drawn: the clear and the presenting copy alone.
  std::vector<TFrameTime> empty;
  for (int i = 0; i < frames; ++i) empty.push_back(TimeFrame(window, overlayPass));
  PrintRow("empty frame (clear + present)", empty, empty);

  for (int part = 0; part < 8; ++part) {
    if (onlyPart >= 0 && part != onlyPart) continue;
    const float start = part == 0 ? 0.1f : SyncTrack.Parts[part - 1];
    std::vector<TFrameTime> scene, floor;
    for (int i = 0; i < frames; ++i) {
      DemoTime = start + step * float(i + 1);
      if (DemoTime > SyncTrack.Parts[part]) break;  // a short part: measure what it has
      FrameDelta = step;
      scene.push_back(TimeFrame(window, [&] {
        DrawDemoScene();
        overlayPass();
      }));
      const uint64_t pixels = scene.back().pixels;
      floor.push_back(TimeFrame(window, [&] { DrawFloorPixels(pixels); }));
    }
    if (!scene.empty()) PrintRow(SceneNames[part], scene, floor);
  }
  glDeleteQueries(1, &pixelQuery);
  UnloadGL();
  return 0;
}
