#include "engine/LMO2Lights.h"

#include <GL/gl.h>

namespace {

// The light the other calls address; 0 (no light) until SelectLight.
GLenum currentLight = 0;
// Handed to glLightfv by address: each stays four consecutive floats.
GLfloat lightPosition[4] = {0.0f, 25.0f, 0.0f, 1.0f};
TColor4 ambientColor = {0.5f, 0.5f, 0.5f, 1.0f};
TColor4 diffuseColor = {1.0f, 1.0f, 1.0f, 1.0f};

}  // namespace

void SelectLight(uint32_t light) { currentLight = light; }

void SetLightPosition(TVec3 position) {
  lightPosition[0] = position.X;
  lightPosition[1] = position.Y;
  lightPosition[2] = position.Z;
  glLightfv(currentLight, GL_POSITION, lightPosition);
}

void SetLightColors(TColor4 ambient, TColor4 diffuse) {
  ambientColor = ambient;
  diffuseColor = diffuse;
  glLightfv(currentLight, GL_AMBIENT, &ambientColor.R);
  glLightfv(currentLight, GL_DIFFUSE, &diffuseColor.R);
}

void SetupLight() {
  glEnable(currentLight);
  SetLightPosition(MakeVec3(10, 10, 10));
  SetLightColors(MakeColor(1, 1, 1, 1), MakeColor(1, 1, 1, 1));
  glEnable(GL_LIGHTING);
  glEnable(GL_NORMALIZE);
}

const float* LightPosition() { return lightPosition; }
TColor4 LightAmbient() { return ambientColor; }
TColor4 LightDiffuse() { return diffuseColor; }
uint32_t CurrentLight() { return currentLight; }
