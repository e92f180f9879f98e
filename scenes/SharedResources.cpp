#include "scenes/SharedResources.h"

#include <exception>

#include "engine/LMO2Classes.h"
#include "engine/LMO2Materials.h"
#include "engine/LMO2RenderTexture.h"
#include "engine/LMO2Textures.h"
#include "platform/Messages.h"

uint32_t WhiteTexture = 0;
uint32_t BlackTexture = 0;
uint32_t SparkTexture = 0;
uint32_t RenderTexture = 0;

void LoadSharedResources() {
  // Mode 2 is what every later TGA overlay gets, except the one the Room loads with mode 1.
  SetTextureFilter(2);
  WhiteTexture = GetTexture("white.jpg");
  BlackTexture = GetTexture("black.jpg");
  SparkTexture = GetTexture("sparking.jpg");
  RenderTexture = CreateRenderTexture(RenderTextureSize);
}

bool LoadSceneModel(TLMOBrush& brush, const std::string& fileName, int needed) {
  try {
    brush.LoadFromFile(fileName);
  } catch (const std::exception& error) {
    // A model that cannot be read must not end the demo: the scene draws without it.
    ShowMessage("Error", "Model \"" + fileName + "\" not loaded: " + error.what());
    return false;
  }
  if (brush.MeshCount >= needed) return true;
  ShowMessage("Error", "Model \"" + fileName + "\" has " + std::to_string(brush.MeshCount) +
                           " mesh(es), the scene draws " + std::to_string(needed) +
                           "; only those present are drawn.");
  return false;
}
