// DemoScenes: the scenes as the frame loop sees them, a loading step and a drawing step.
//
// LoadDemoScenes runs every scene's loading step once, in the fixed order the texture
// options depend on. DrawDemoScene draws the scene of the current sync part into the
// cleared frame: parts 0 and 1 Credits, 2 Centrifuge, 3 Room, 4 Glowball, 5 Metafield,
// 6 and 7 Final; part 8 and later draw nothing.
// Does not: clear, present, or draw the overlay pass (the frame loop does).
#pragma once

void LoadDemoScenes();
void DrawDemoScene();
