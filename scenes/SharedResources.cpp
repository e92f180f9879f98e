#include "scenes/SharedResources.h"

#include <exception>
#include <stdexcept>

#include "engine/LMO2Brush.h"
#include "engine/LMO2Classes.h"
#include "engine/LMO2Materials.h"
#include "engine/LMO2RenderTexture.h"
#include "engine/LMO2Textures.h"
#include "platform/Messages.h"

uint32_t WhiteTexture = 0;
uint32_t BlackTexture = 0;
uint32_t SparkTexture = 0;
uint32_t RenderTexture = 0;
int32_t RenderTextureSize = 512;
uint32_t RedCrossTexture = 0;

void LoadSharedResources() {
  // Mode 2 is what every later TGA overlay gets, except the one the Room loads with mode 1.
  SetTextureFilter(2);
  WhiteTexture = GetTexture("white.jpg");
  BlackTexture = GetTexture("black.jpg");
  SparkTexture = GetTexture("sparking.jpg");
  RenderTextureSize = RenderTextureSizeFor(512);
  RenderTexture = CreateRenderTexture(RenderTextureSize);
  if (RenderTexture == 0) {
    const std::string side = std::to_string(RenderTextureSize);
    throw std::runtime_error("The driver cannot make a " + side + "x" + side +
                             " render texture for this picture size.");
  }
}

bool LoadSceneModel(TLMOBrush& brush, const std::string& fileName, int needed) {
  try {
    brush.LoadFromFile(fileName);
  } catch (const std::exception& error) {
    // Start-up ends on it, as on a missing sync track. The reader's own words do not
    // always name the file, so the message does.
    throw std::runtime_error("Model \"" + fileName + "\" not loaded: " + error.what());
  }
  if (brush.MeshCount >= needed) return true;
  ShowMessage("Error", "Model \"" + fileName + "\" has " + std::to_string(brush.MeshCount) +
                           " mesh(es), the scene draws " + std::to_string(needed) +
                           "; only those present are drawn.");
  return false;
}
