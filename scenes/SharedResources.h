// SharedResources: the pictures and the render texture that several scenes use.
//
// "white.jpg" and "black.jpg" are sphere-map pictures (Centrifuge, Room); the square RGBA
// render texture (512x512 in the 800x600 picture, scaled with it) takes the off-screen
// passes of the Centrifuge and the Glowball, which draw into the lower-left
// RenderTextureSize pixels of the frame and copy them. Texture names are GL names;
// NoTexture where a picture failed to load.
// Does not: free anything (all live until the process ends).
#pragma once

#include <cstdint>
#include <string>

// Texels (picture pixels) per side of the render texture; set by LoadSharedResources.
extern int32_t RenderTextureSize;

extern uint32_t WhiteTexture;   // "white.jpg"
extern uint32_t BlackTexture;   // "black.jpg"
extern uint32_t SparkTexture;   // "sparking.jpg", loaded and kept, drawn by no scene
extern uint32_t RenderTexture;  // empty RGBA RenderTextureSize square, linear filtering
// "redcross.jpg": loaded by the Glowball loading step, drawn by Glowball and the Metafield floor
extern uint32_t RedCrossTexture;

// First of the scene loading steps: sets the TGA filter mode to 2 (mipmapped) and loads
// the three pictures (repeating coordinates), then creates the render texture. A render
// texture the driver cannot make throws std::runtime_error, and start-up ends on it.
void LoadSharedResources();

class TLMOBrush;

// Loads a scene's model into brush. A file that cannot be read throws std::runtime_error
// naming the file, and start-up ends on it. A file with fewer meshes than the scene draws
// (needed) gets one message naming it and start-up goes on: the scene draws the meshes
// that exist. True when all needed meshes are there.
bool LoadSceneModel(TLMOBrush& brush, const std::string& fileName, int needed);
