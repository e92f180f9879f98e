#include "runtime/DemoScenes.h"

#include "time/Sync.h"
#include "scenes/Centrifuge3.h"
#include "scenes/Creds.h"
#include "scenes/Final.h"
#include "scenes/Glowball.h"
#include "scenes/Metafield.h"
#include "scenes/Room.h"
#include "scenes/SharedResources.h"

// The texture filter and clamp options are process-wide and each step sets them just
// before its own loads, so this order decides which picture gets which options.
const TSceneLoadStep SceneLoadSteps[SceneLoadStepCount] = {
    {"load shared resources", LoadSharedResources}, {"load Room", LoadRoom},
    {"load Centrifuge", LoadCentrifuge},           {"load Credits", LoadCredits},
    {"load Glowball", LoadGlowball},               {"load Final", LoadFinal},
    {"load Metafield", LoadMetafield},
};

namespace {
// One row per scene: the parts it plays in, its update (none: nothing carried between
// frames) and its drawing step.
struct TSceneRow {
  int first, last;
  void (*update)();
  void (*draw)();
};
const TSceneRow SceneRows[] = {
    {0, 1, nullptr, DrawCredits},
    {2, 2, UpdateCentrifuge, DrawCentrifuge},
    {3, 3, UpdateRoom, DrawRoom},
    {4, 4, UpdateGlowball, DrawGlowball},
    {5, 5, UpdateMetafield, DrawMetafield},
    {6, 7, nullptr, DrawFinal},
};
}  // namespace

void ResetDemoScenes() {
  ResetRoom();
  ResetCentrifuge();
  ResetGlowball();
  ResetMetafield();
}

void UpdateDemoScene() {
  for (const TSceneRow& row : SceneRows) {
    const int part = SyncTrack.CurrentPart();
    if (part >= row.first && part <= row.last && row.update) row.update();
  }
}

void DrawDemoScene() {
  // The part is asked anew for each row, in table order; DemoTime is fixed for the frame,
  // so exactly one row (none from part 8 on) matches.
  for (const TSceneRow& row : SceneRows) {
    const int part = SyncTrack.CurrentPart();
    if (part >= row.first && part <= row.last) row.draw();
  }
}

const char* const DemoDataFiles[DemoDataFileCount] = {
    "black.jpg",
    "born.jpg",
    "cen.jpg",
    "centrifuge.3ds",
    "flush.jpg",
    "geo.3ds",
    "glowball.3ds",
    "greets.jpg",
    "gridroom.3ds",
    "lava.jpg",
    "music.mp3",
    "music.snc",
    "overlays/centrifuge.tga",
    "overlays/creds.tga",
    "overlays/final.jpg",
    "overlays/metaballs.tga",
    "overlays/scene.tga",
    "overlays/stand.jpg",
    "redcross.jpg",
    "sb.jpg",
    "scene.jpg",
    "sky.jpg",
    "sparking.jpg",
    "white.jpg",
};
