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

void DrawDemoScene() {
  // The part is asked anew for each row, in table order; DemoTime is fixed for the frame,
  // so exactly one row (none from part 8 on) matches.
  const struct {
    int first, last;
    void (*draw)();
  } rows[] = {
      {0, 1, DrawCredits},     {2, 2, DrawCentrifuge}, {3, 3, DrawRoom},
      {4, 4, DrawGlowball},    {5, 5, DrawMetafield},  {6, 7, DrawFinal},
  };
  for (const auto& row : rows) {
    const int part = SyncTrack.CurrentPart();
    if (part >= row.first && part <= row.last) row.draw();
  }
}
