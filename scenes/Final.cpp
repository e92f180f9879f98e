#include "scenes/Final.h"

#include "platform/GLDraw.h"

#include <cmath>
#include <cstdint>

#include "engine/LMO2Materials.h"
#include "engine/LMO2_2D.h"
#include "engine/LMO2Types.h"
#include "platform/Lumo2.h"
#include "time/Sync.h"

namespace {
uint32_t FinalTexture = 0;  // "overlays\final.jpg"
}  // namespace

void LoadFinal() { FinalTexture = GetTexture("overlays\\final.jpg"); }

void DrawFinal() {
  const float t = DemoTime;
  glClearColor(0, 0, 0, 1);
  ClearFrame();
  // The end of part 6 is the start of part 7.
  const float d = FinalTimeToGo(t, SyncTrack.PartEnd(6));
  const float breath = std::sin(t);
  const TColor4 full = MakeColor(1, 1, 1, 0.2f);
  const TColor4 faint = MakeColor(1, 1, 1, 0.1f);
  BeginOverlayPass();
  // Both copies of a pass add the same turn, and nothing undoes it within the overlay
  // pass: the eighteen copies sit at 2a, 4a, 7a, 10a, ... 108a with a = -d.
  for (int i = 2; i <= 10; ++i) {
    ResetOverlayPivot();
    OverlayAngle = -d * i;
    DrawRotatedOverlay(FinalTexture, full, 0, 0, 800, 600);
    DrawRotatedOverlay(FinalTexture, faint, -4 - 4 * breath, -4 - 4 * breath, 808 + 8 * breath,
                       606 + 8 * breath);
  }
  EndOverlayPass();
}
