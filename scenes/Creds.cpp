#include "scenes/Creds.h"

#include "platform/GLDraw.h"

#include <cmath>
#include <cstdint>

#include "engine/LMO2Materials.h"
#include "engine/LMO2Textures.h"
#include "engine/LMO2_2D.h"
#include "engine/LMO2Types.h"
#include "platform/Lumo2.h"
#include "time/Sync.h"

namespace {
// The scene's pictures; it keeps nothing else between frames.
struct TCreditsState {
  uint32_t credsTexture = 0;   // "overlays\creds.tga", part 0 background
  uint32_t greetsTexture = 0;  // "greets.jpg", part 0 scrolling picture
  uint32_t standTexture = 0;   // "overlays\stand.jpg", part 1
};
TCreditsState credits;
}  // namespace

void LoadCredits() {
  // Left on: the Glowball step switches it off before its own loads.
  SetTextureClamp(true);
  credits.credsTexture = GetTGATexture("overlays\\creds.tga");
  credits.greetsTexture = GetTexture("greets.jpg");
  credits.standTexture = GetTexture("overlays\\stand.jpg");
}

void DrawCredits() {
  const float t = DemoTime;
  if (SyncTrack.CurrentPart() == 0) {
    glClearColor(0, 0, 0, 1);
    ClearFrame();
    BeginOverlayPass();
    ResetOverlayPivot();
    const TColor4 white = MakeColor(1, 1, 1, 1);
    DrawRotatedOverlay(credits.credsTexture, white, 0, 0, 800, 600);
    // Each rotated overlay leaves its turn on the matrix, so the copies sit at the running
    // sums 0, 3, 9, 18, 30 and 45 degrees.
    const TColor4 faint = MakeColor(1, 1, 1, 0.4f + 0.3f * std::sin(t));
    for (int i = 0; i <= 5; ++i) {
      OverlayAngle = 3.0f * i;
      DrawRotatedOverlay(credits.greetsTexture, faint, GreetsLeftEdge(t), 100, 1024, 412);
    }
    OverlayAngle = 0;
    glLoadIdentity();  // drops the accumulated turns (and the pass's own translation)
    const TColor4 half = MakeColor(1, 1, 1, 0.5f);
    DrawRotatedOverlay(credits.greetsTexture, half, GreetsLeftEdge(t), 100, 1024, 412);
    EndOverlayPass();
  }
  if (SyncTrack.CurrentPart() == 1) {
    // Drawn over the frame the loop has cleared; the clear colour is left alone.
    BeginOverlayPass();
    DrawOverlay(credits.standTexture, 0, 0, 800, 600);
    EndOverlayPass();
  }
}
