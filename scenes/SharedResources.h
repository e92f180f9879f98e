// SharedResources: the pictures and the render texture that several scenes use.
//
// "white.jpg" and "black.jpg" are sphere-map pictures (Centrifuge, Room); the 512x512 RGBA
// render texture takes the off-screen passes of the Centrifuge and the Glowball, which
// draw into the lower-left 512x512 pixels of the frame and copy them. Texture names are
// GL names; NoTexture where a picture failed to load.
// Does not: free anything (all live until the process ends).
#pragma once

#include <cstdint>
#include <string>

constexpr int RenderTextureSize = 512;  // texels per side; fits inside the 800x600 frame

extern uint32_t WhiteTexture;   // "white.jpg"
extern uint32_t BlackTexture;   // "black.jpg"
extern uint32_t SparkTexture;   // "sparking.jpg", loaded and kept, drawn by no scene
extern uint32_t RenderTexture;  // empty RGBA 512x512, linear filtering

// First of the scene loading steps: sets the TGA filter mode to 2 (mipmapped) and loads
// the three pictures (repeating coordinates), then creates the render texture.
void LoadSharedResources();

// A scene loading step calls this after loading a model: when the model has fewer meshes
// than the scene draws, one message names the file (the scene then draws what exists).
// True when all needed meshes are there.
bool CheckModelMeshes(const std::string& fileName, int meshCount, int needed);
