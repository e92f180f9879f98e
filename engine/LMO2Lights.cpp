#include "engine/LMO2Lights.h"

#include "platform/GLDraw.h"

namespace {

// Everything the unit keeps between calls.
struct TLightState {
  // The light the other calls address; 0 (no light) until SelectLight.
  GLenum current = 0;
  // Handed to glLightfv by address: each stays four consecutive floats.
  GLfloat position[4] = {0.0f, 25.0f, 0.0f, 1.0f};
  TColor4 ambient = {0.5f, 0.5f, 0.5f, 1.0f};
  TColor4 diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
};
TLightState lights;

}  // namespace

void SelectLight(uint32_t light) { lights.current = light; }

void SetLightPosition(TVec3 position) {
  lights.position[0] = position.X;
  lights.position[1] = position.Y;
  lights.position[2] = position.Z;
  glLightfv(lights.current, GL_POSITION, lights.position);
}

void SetLightColors(TColor4 ambient, TColor4 diffuse) {
  lights.ambient = ambient;
  lights.diffuse = diffuse;
  glLightfv(lights.current, GL_AMBIENT, &lights.ambient.R);
  glLightfv(lights.current, GL_DIFFUSE, &lights.diffuse.R);
}

void SetupLight() {
  glEnable(lights.current);
  SetLightPosition(MakeVec3(10, 10, 10));
  SetLightColors(MakeColor(1, 1, 1, 1), MakeColor(1, 1, 1, 1));
  glEnable(GL_LIGHTING);
  glEnable(GL_NORMALIZE);
}

const float* LightPosition() { return lights.position; }
TColor4 LightAmbient() { return lights.ambient; }
TColor4 LightDiffuse() { return lights.diffuse; }
uint32_t CurrentLight() { return lights.current; }
