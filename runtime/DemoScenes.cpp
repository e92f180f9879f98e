#include "runtime/DemoScenes.h"

#include "runtime/Sync.h"

// Scenes are wired in here as they are built; until then a part draws nothing and the
// frame stays black.

void LoadDemoScenes() {
  // Order: shared resources, Room, Centrifuge, Credits, Glowball, Final, Metafield.
}

void DrawDemoScene() {
  // The part is asked anew for each row, in table order; DemoTime is fixed for the frame,
  // so exactly one row (none from part 8 on) matches.
  const struct {
    int first, last;
    void (*draw)();
  } rows[] = {
      {0, 1, nullptr},  // Credits
      {2, 2, nullptr},  // Centrifuge
      {3, 3, nullptr},  // Room
      {4, 4, nullptr},  // Glowball
      {5, 5, nullptr},  // Metafield
      {6, 7, nullptr},  // Final
  };
  for (const auto& row : rows) {
    const int part = SyncTrack.CurrentPart();
    if (part >= row.first && part <= row.last && row.draw) row.draw();
  }
}
