// DemoScenes: the scenes as the frame loop sees them, a loading step and a drawing step.
//
// SceneLoadSteps are every scene's loading step, in the fixed order the texture options
// depend on; start-up runs each once. Each frame, UpdateDemoScene advances and
// DrawDemoScene draws the scene of the current sync part into the cleared frame: parts 0 and 1 Credits, 2 Centrifuge, 3 Room, 4 Glowball,
// 5 Metafield, 6 and 7 Final; part 8 and later draw nothing.
// Does not: clear, present, or draw the overlay pass (the frame step does).
#pragma once

struct TSceneLoadStep {
  const char* name;  // "load Room": how start-up reports the step
  void (*load)();    // throws std::runtime_error for a model that cannot be read
};
constexpr int SceneLoadStepCount = 7;
extern const TSceneLoadStep SceneLoadSteps[SceneLoadStepCount];

// Every file the scenes and the music read from the data directory, '/' between folders.
constexpr int DemoDataFileCount = 24;
extern const char* const DemoDataFiles[DemoDataFileCount];

// The state the scenes carry from frame to frame (cameras, balls, scroll, the random
// generator's seeding) back to what loading left.
void ResetDemoScenes();
// The current part's scene advances its state by one frame (DemoTime, FrameDelta, sync
// events, random draws), drawing nothing. Replaying these alone from the start reaches the
// state of any later frame exactly.
void UpdateDemoScene();
void DrawDemoScene();
