// Textures, registry, render-state recipes, lights and render-to-texture in a real GL
// context: the switches, colours and matrices they leave, and pixels read back.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

#include "engine/LMO2Lights.h"
#include "engine/LMO2Materials.h"
#include "engine/LMO2RenderTexture.h"
#include "engine/LMO2Textures.h"
#include "platform/Lumo2.h"
#include "tests/RestoreGLDefaults.h"
#include "tests/TestSupport.h"

namespace {

// Reads from whichever texture is bound to GL_TEXTURE_2D, so the checks that call it straight
// after a create function see the texture that function left bound.
GLint TexParameter(GLenum name) {
  GLint value = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
  return value;
}

// Starts at 0 so a query GL refuses still returns a defined value.
GLint Integer(GLenum name) {
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value;
}

// GL_CURRENT_COLOR is the colour that the last glColor call set, so this shows what a recipe
// wrote, whether or not anything was drawn.
TColor4 CurrentColour() {
  GLfloat c[4];
  glGetFloatv(GL_CURRENT_COLOR, c);
  return MakeColor(c[0], c[1], c[2], c[3]);
}

// Each channel may differ by up to 1e-6, because colours come back from GL as floats.
void ExpectColour(const TColor4& actual, float r, float g, float b, float a) {
  EXPECT_NEAR(actual.R, r, 1e-6);
  EXPECT_NEAR(actual.G, g, 1e-6);
  EXPECT_NEAR(actual.B, b, 1e-6);
  EXPECT_NEAR(actual.A, a, 1e-6);
}

// Builds an uncompressed true-colour TGA with the standard 18-byte header: type 2 at byte 2, width
// and height at bytes 12 and 14, and 24 bits per pixel at byte 16. Only the low byte of each size
// is written, so this suits sizes under 256. The pixel bytes follow in BGR order.
std::vector<uint8_t> TgaFile(uint16_t width, uint16_t height, const std::vector<uint8_t>& bgr) {
  std::vector<uint8_t> bytes(18, 0);
  bytes[2] = 2;
  bytes[12] = uint8_t(width);
  bytes[14] = uint8_t(height);
  bytes[16] = 24;
  for (uint8_t b : bgr) bytes.push_back(b);
  return bytes;
}

// Every switch the recipes touch, to compare before and after a call.
struct TSwitches {
  bool texture2D, blend, genS, genT, lighting, depthTest;
  // The defaulted comparison checks all six switches, so one EXPECT_EQ catches a change to any of
  // them.
  bool operator==(const TSwitches&) const = default;
};
// glIsEnabled returns a GLboolean, which is compared with GL_TRUE to give a plain bool for each
// switch.
TSwitches Switches() {
  return {glIsEnabled(GL_TEXTURE_2D) == GL_TRUE,    glIsEnabled(GL_BLEND) == GL_TRUE,
          glIsEnabled(GL_TEXTURE_GEN_S) == GL_TRUE, glIsEnabled(GL_TEXTURE_GEN_T) == GL_TRUE,
          glIsEnabled(GL_LIGHTING) == GL_TRUE,      glIsEnabled(GL_DEPTH_TEST) == GL_TRUE};
}

// ---- texture creation ----

TEST(TextureCreation, FiltersWrapAndEnvironmentFollowTheOptionsAsEachUnitReadsThem) {
  NEED_GL();
  // The pixels are all zero because only the texture parameters are checked here, not the image.
  const uint8_t pixels[4 * 4 * 3] = {};
  // Only CreateTGATexture follows the filter option. For example, option 2 gives a linear magnify
  // filter and a trilinear minify filter, while option 7 matches no case and keeps GL's defaults.
  struct TCase {
    uint8_t filter;
    GLint tgaMag, tgaMin;
  } cases[] = {{0, GL_NEAREST, GL_NEAREST},
               {1, GL_LINEAR, GL_LINEAR},
               {2, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR},
               {7, GL_LINEAR, GL_NEAREST_MIPMAP_LINEAR}};  // GL's defaults
  for (const TCase& c : cases) {
    SetTextureFilter(c.filter);
    // The environment mode is set to GL_REPLACE before each create call, so finding GL_MODULATE
    // afterwards shows that the create call set it.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    CreateTexture(4, 4, GL_RGB, pixels);
    // CreateTexture ignores the filter option: every case expects linear magnification and
    // nearest-mipmap minification.
    EXPECT_EQ(TexParameter(GL_TEXTURE_MAG_FILTER), GL_LINEAR) << int(c.filter);
    EXPECT_EQ(TexParameter(GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_NEAREST) << int(c.filter);
    GLint env = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &env);
    EXPECT_EQ(env, GL_MODULATE);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    CreateTGATexture(4, 4, GL_RGB, pixels);
    EXPECT_EQ(TexParameter(GL_TEXTURE_MAG_FILTER), c.tgaMag) << int(c.filter);
    EXPECT_EQ(TexParameter(GL_TEXTURE_MIN_FILTER), c.tgaMin) << int(c.filter);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &env);
    EXPECT_EQ(env, GL_MODULATE);
  }
  // Puts the filter option back to 2, the value the other tests also restore, because the option
  // lives on for the whole process.
  SetTextureFilter(2);

  for (bool clamp : {true, false}) {
    SetTextureClamp(clamp);
    const GLint expected = clamp ? GL_CLAMP : GL_REPEAT;
    // Both creators share one signature, so they can be stepped through as function pointers.
    for (auto create : {CreateTexture, CreateTGATexture}) {
      create(4, 4, GL_RGB, pixels);
      EXPECT_EQ(TexParameter(GL_TEXTURE_WRAP_S), expected);
      EXPECT_EQ(TexParameter(GL_TEXTURE_WRAP_T), expected);
    }
  }
  // Clamping is also process-wide, so it is switched off again for later tests.
  SetTextureClamp(false);
  // No GL error flag should remain after all the create calls above.
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(TextureCreation, OddWidthRowsArePackedAndMipmapsAreBuilt) {
  NEED_GL();
  // 2x2 RGB: 6-byte rows, which the default unpack alignment of 4 would misread.
  const uint8_t rgb[12] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
  for (auto create : {CreateTexture, CreateTGATexture}) {
    const uint32_t texture = create(2, 2, GL_RGB, rgb);
    glBindTexture(GL_TEXTURE_2D, texture);
    uint8_t back[12] = {};
    // Pack alignment 1 lets the 6-byte rows come back without padding. It is then restored to 4,
    // because GL state outlives this test.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, back);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    EXPECT_EQ(std::memcmp(back, rgb, sizeof rgb), 0);
    GLint level1Width = 0;
    // A width of 1 at level 1 shows that a mipmap chain was built: the 2-wide base halves to 1.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &level1Width);
    EXPECT_EQ(level1Width, 1);
    EXPECT_EQ(Integer(GL_UNPACK_ALIGNMENT), 4);  // put back for everyone else
  }
  // A 2x1 RGBA image has 8-byte rows, so the default alignment of 4 reads it correctly without any
  // change.
  const uint8_t rgba[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  glBindTexture(GL_TEXTURE_2D, CreateTexture(2, 1, GL_RGBA, rgba));
  GLint internalFormat = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internalFormat);
  EXPECT_EQ(internalFormat, GL_RGBA);
  uint8_t back[8] = {};
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back);
  EXPECT_EQ(std::memcmp(back, rgba, sizeof rgba), 0);
}

// With option 1, the overlay loader gives GL_LINEAR minification, which matches CreateTGATexture's
// table above. The general loader keeps its fixed nearest-mipmap filter.
TEST(TextureCreation, FilterOneAppliesToTheOverlayReaderOnly) {
  NEED_GL();
  TTempDir dir;
  WriteBytes(dir / "pic.tga", TgaFile(2, 2, std::vector<uint8_t>(12, 9)));
  SetTextureFilter(1);
  uint32_t overlay = NoTexture, general = NoTexture;
  EXPECT_TRUE(LoadTGAFile(dir / "pic.tga", overlay));
  EXPECT_EQ(TexParameter(GL_TEXTURE_MIN_FILTER), GL_LINEAR);
  LoadTexture(dir / "pic.tga", general, false);
  EXPECT_EQ(TexParameter(GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_NEAREST);
  SetTextureFilter(2);
  // Both loads succeed and give separate texture names.
  EXPECT_NE(overlay, NoTexture);
  EXPECT_NE(general, NoTexture);
  EXPECT_NE(overlay, general);
}

// ---- registry ----

TEST(TextureRegistryGL, EachNameIsLoadedOnceAndCapitalsAreAnotherName) {
  NEED_GL();
  TTempDir dir;
  // Identical JPEG bytes are written under two names that differ only in letter case.
  const std::vector<uint8_t> jpeg = ReadBytes(TestDataDir() + "/jpeg/hopper.jpg");
  WriteBytes(dir / "white.jpg", jpeg);
  WriteBytes(dir / "WHITE.JPG", jpeg);
  const std::string lower = dir / "white.jpg", upper = dir / "WHITE.JPG";
  // The registry is shared across the process, so the test counts only the entries it adds.
  const size_t before = TextureRegistry().size();
  const uint32_t first = GetTexture(lower);
  EXPECT_NE(first, NoTexture);
  EXPECT_TRUE(glIsTexture(first));
  // A second lookup by the same name returns the stored name rather than loading again.
  EXPECT_EQ(GetTexture(lower), first);
  const uint32_t capitals = GetTexture(upper);
  EXPECT_NE(capitals, first);
  // Two new entries: one for the lower-case path and one for the capitals.
  EXPECT_EQ(TextureRegistry().size(), before + 2);
  // The TGA lookup reads the same registry, so it finds the texture that GetTexture already stored
  // under this name.
  EXPECT_EQ(GetTGATexture(lower), first);
}

// ---- render-state recipes ----

TEST(RenderState, ResetAndBindLeaveExactlyTheirSwitches) {
  NEED_GL();
  glEnable(GL_TEXTURE_GEN_S);
  glEnable(GL_TEXTURE_GEN_T);
  glEnable(GL_BLEND);
  glEnable(GL_TEXTURE_2D);
  // A non-white colour makes the reset's write of opaque white visible.
  glColor4f(0.1f, 0.2f, 0.3f, 0.4f);
  ResetRenderState();
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_T));
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  ExpectColour(CurrentColour(), 1, 1, 1, 1);

  const uint8_t pixel[4] = {1, 2, 3, 4};
  const uint32_t texture = CreateTexture(1, 1, GL_RGBA, pixel);
  // Unbinding first means the later binding check can only pass if BindTexture bound the texture
  // itself.
  glBindTexture(GL_TEXTURE_2D, 0);
  // These are switches that BindTexture is expected to turn off, along with setting the colour to
  // white.
  glEnable(GL_BLEND);
  glEnable(GL_TEXTURE_GEN_S);
  glColor4f(0, 0, 0, 0);
  BindTexture(texture);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
  EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), GLint(texture));
  ExpectColour(CurrentColour(), 1, 1, 1, 1);

  EnableSphereMap();
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_S) && glIsEnabled(GL_TEXTURE_GEN_T));
  GLint mode = 0;
  glGetTexGeniv(GL_S, GL_TEXTURE_GEN_MODE, &mode);
  EXPECT_EQ(mode, GL_SPHERE_MAP);  // set once when GL starts
  DisableSphereMap();
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S) || glIsEnabled(GL_TEXTURE_GEN_T));
}

TEST(RenderState, ResetMaterialSetsTheLightingDefaults) {
  NEED_GL();
  const GLfloat odd[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  // Non-default specular, emission and shininess values make the reset observable. The expected
  // values below are GL's initial material values.
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, odd);
  glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, odd);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 50);
  ResetMaterial();
  struct TCase {
    GLenum name;
    float expected[4];
  } cases[] = {{GL_AMBIENT, {0.2f, 0.2f, 0.2f, 1}},
               {GL_DIFFUSE, {0.8f, 0.8f, 0.8f, 1}},
               {GL_SPECULAR, {0, 0, 0, 1}},
               {GL_EMISSION, {0, 0, 0, 1}}};
  // Both faces are checked, because the odd values above were set on both faces.
  for (GLenum face : {GL_FRONT, GL_BACK})
    for (const TCase& c : cases) {
      GLfloat value[4];
      glGetMaterialfv(face, c.name, value);
      for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(value[i], c.expected[i]) << c.name;
    }
  GLfloat shininess = -1;
  glGetMaterialfv(GL_BACK, GL_SHININESS, &shininess);
  EXPECT_EQ(shininess, 0.0f);
}

TEST(RenderState, MaterialApplyByMode) {
  NEED_GL();
  const uint8_t pixel[4] = {1, 2, 3, 4};
  const uint32_t texture = CreateTexture(1, 1, GL_RGBA, pixel);

  // A default Material switches texturing and blending off and leaves the colour at 0,0,0,0.
  Material plain;
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  plain.Apply();
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  ExpectColour(CurrentColour(), 0, 0, 0, 0);

  // In mode 0, Blend gives additive ONE/ONE blending and takes the current colour from BlendColor.
  plain.Blend = true;
  plain.BlendColor = MakeColor(0.25f, 0.5f, 0.75f, 1);
  plain.Apply();
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  EXPECT_EQ(Integer(GL_BLEND_SRC), GL_ONE);
  EXPECT_EQ(Integer(GL_BLEND_DST), GL_ONE);
  ExpectColour(CurrentColour(), 0.25f, 0.5f, 0.75f, 1);

  // Mode 1 binds the texture, sets the colour to white and switches sphere mapping on when
  // SphereMap is set. Blending stays off because Blend is false.
  Material textured;
  textured.Mode = 1;
  textured.Texture = texture;
  textured.SphereMap = true;
  textured.Apply();
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_S) && glIsEnabled(GL_TEXTURE_GEN_T));
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), GLint(texture));
  ExpectColour(CurrentColour(), 1, 1, 1, 1);

  textured.SphereMap = false;
  textured.Blend = true;
  textured.BlendColor = MakeColor(1, 0, 0, 0.5f);
  // AlphaBlend picks between SRC_ALPHA / ONE_MINUS_SRC_ALPHA and SRC_COLOR / DST_COLOR. Either
  // way, the colour comes from BlendColor.
  for (bool alpha : {true, false}) {
    textured.AlphaBlend = alpha;
    textured.Apply();
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(Integer(GL_BLEND_SRC), alpha ? GL_SRC_ALPHA : GL_SRC_COLOR);
    EXPECT_EQ(Integer(GL_BLEND_DST), alpha ? GL_ONE_MINUS_SRC_ALPHA : GL_DST_COLOR);
    ExpectColour(CurrentColour(), 1, 0, 0, 0.5f);
  }

  // Mode 2 changes nothing, even with Blend set: switches, binding, blend function and colour all
  // stay as they were.
  Material inert;
  inert.Mode = 2;
  inert.Blend = true;
  glColor4f(0.1f, 0.2f, 0.3f, 0.4f);
  // A blend function that no recipe uses shows whether Apply rewrote it.
  glBlendFunc(GL_ZERO, GL_SRC_COLOR);
  const TSwitches before = Switches();
  const GLint boundBefore = Integer(GL_TEXTURE_BINDING_2D);
  inert.Apply();
  EXPECT_EQ(Switches(), before);
  EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), boundBefore);
  EXPECT_EQ(Integer(GL_BLEND_SRC), GL_ZERO);
  ExpectColour(CurrentColour(), 0.1f, 0.2f, 0.3f, 0.4f);
}

// ---- lights ----

TEST(Lights, SetupLightBeforeAnySelectAddressesNoLightButStillSwitchesLightingOn) {
  NEED_GL();
  // The selected light is process-wide, so this check only holds before any SelectLight call.
  if (CurrentLight() != 0) GTEST_SKIP() << "a light was selected earlier in this process";
  glDisable(GL_LIGHTING);
  glDisable(GL_NORMALIZE);
  // Drains the error queue so that the next glGetError reports only what SetupLight raised.
  while (glGetError() != GL_NO_ERROR) {
  }
  SetupLight();
  // With no light selected, SetupLight passes 0 as the light enum, which GL rejects with
  // GL_INVALID_ENUM. Lighting and normalising are still switched on.
  EXPECT_EQ(glGetError(), GLenum(GL_INVALID_ENUM));
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  EXPECT_TRUE(glIsEnabled(GL_NORMALIZE));
  // Drains the error again so later tests do not pick it up.
  while (glGetError() != GL_NO_ERROR) {
  }
}

TEST(Lights, SetupLightGivesAWhitePositionalLightAndMovingItKeepsTheColours) {
  NEED_GL();
  // GL transforms a light position by the modelview matrix current at the call, so an identity
  // matrix makes the stored position equal the given one.
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_LIGHT0);
  glDisable(GL_LIGHTING);
  glDisable(GL_NORMALIZE);
  SelectLight(GL_LIGHT0);
  SetupLight();
  EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  EXPECT_TRUE(glIsEnabled(GL_NORMALIZE));
  auto light = [](GLenum name) {
    GLfloat v[4];
    glGetLightfv(GL_LIGHT0, name, v);
    return std::vector<float>(v, v + 4);
  };
  // The default position has w = 1, which makes it a positional light at 10,10,10 rather than a
  // direction.
  EXPECT_EQ(light(GL_POSITION), (std::vector<float>{10, 10, 10, 1}));
  EXPECT_EQ(light(GL_AMBIENT), (std::vector<float>{1, 1, 1, 1}));
  EXPECT_EQ(light(GL_DIFFUSE), (std::vector<float>{1, 1, 1, 1}));

  SetLightPosition(MakeVec3(0, 70, 20));
  EXPECT_EQ(light(GL_POSITION), (std::vector<float>{0, 70, 20, 1}));
  EXPECT_EQ(light(GL_AMBIENT), (std::vector<float>{1, 1, 1, 1}));

  // The position is fixed by the modelview matrix current at the call.
  glTranslatef(5, 0, 0);
  SetLightPosition(MakeVec3(1, 2, 3));
  // With the translation of 5 in x, the stored x becomes 1 + 5 = 6.
  EXPECT_EQ(light(GL_POSITION), (std::vector<float>{6, 2, 3, 1}));
  glLoadIdentity();

  // The second colour becomes the diffuse colour. The stored position stays unchanged.
  SetLightColors(MakeColor(0.5f, 0.5f, 0.5f, 1), MakeColor(0.25f, 0, 0, 1));
  EXPECT_EQ(light(GL_DIFFUSE), (std::vector<float>{0.25f, 0, 0, 1}));
  EXPECT_EQ(light(GL_POSITION), (std::vector<float>{6, 2, 3, 1}));
  // Lighting is switched off so later tests do not draw lit.
  glDisable(GL_LIGHTING);
}

// ---- render-to-texture ----

TEST(RenderTexture, NormalToTexCoordMapsXAndYIntoZeroToOne) {
  struct TCase {
    TVec3 normal;
    float u, v;
  } cases[] = {
      {{0, 0, 1}, 0.5f, 0.5f}, {{1, 0, 0}, 1, 0.5f}, {{0, -1, 0}, 0.5f, 0}, {{-1, 1, 7}, 0, 1}};
  for (const TCase& c : cases) {
    const TTexCoord t = NormalToTexCoord(c.normal);
    EXPECT_EQ(t.U, c.u);
    EXPECT_EQ(t.V, c.v);
  }
}

TEST(RenderTexture, CopiesTheLowerLeftSquareAndRestoresTheFullViewport) {
  NEED_GL();
  const int size = 512;
  // The parameters are read straight away, because CreateRenderTexture leaves the new texture
  // bound.
  const uint32_t texture = CreateRenderTexture(size);
  EXPECT_EQ(TexParameter(GL_TEXTURE_MIN_FILTER), GL_LINEAR);
  EXPECT_EQ(TexParameter(GL_TEXTURE_MAG_FILTER), GL_LINEAR);
  GLint width = 0, format = 0, level1Width = -1;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &level1Width);
  EXPECT_EQ(width, size);
  EXPECT_EQ(format, 4);  // four components, as asked
  EXPECT_EQ(level1Width, 0);  // no mipmaps

  // An odd starting viewport shows that SetRenderViewport replaces it with the square at the
  // origin.
  glViewport(10, 20, 30, 40);
  SetRenderViewport(size);
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{0, 0, size, size}));

  // Red everywhere, green over the left half of the square.
  glClearColor(1, 0, 0, 1);
  ClearFrame();
  glEnable(GL_SCISSOR_TEST);
  // The scissor box is the left half of the square, from x 0 to 255, so only that half turns
  // green.
  glScissor(0, 0, size / 2, size);
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  // Unbinding first lets the next check show that CopyToTexture binds the texture.
  glBindTexture(GL_TEXTURE_2D, 0);
  CopyToTexture(texture, size);
  EXPECT_EQ(Integer(GL_TEXTURE_BINDING_2D), GLint(texture));
  glGetIntegerv(GL_VIEWPORT, viewport);
  // After the copy, the viewport covers the whole window again.
  EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4),
            (std::vector<GLint>{0, 0, GLWindow.Width, GLWindow.Height}));

  std::vector<uint8_t> texels(size_t(size) * size * 4);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  auto texel = [&](int x, int y) { return &texels[size_t(y * size + x) * 4]; };
  // Texel (10, 500) lies in the left half, near the top of the square, so it is green. Texel (400,
  // 5) lies in the right half, so it is red. Together they show that the whole 512 square was
  // copied.
  EXPECT_EQ(texel(10, 500)[1], 255);
  EXPECT_EQ(texel(10, 500)[0], 0);
  EXPECT_EQ(texel(400, 5)[0], 255);
  EXPECT_EQ(texel(400, 5)[1], 0);

  // Without mipmaps the texture is still complete: drawn with it, the copy shows.
  glClearColor(0, 0, 0, 1);
  ClearFrame();
  BindTexture(texture);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // This orthographic projection maps the unit quad over the full 800x600 frame that is read back
  // below.
  glOrtho(0, 1, 0, 1, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glDisable(GL_DEPTH_TEST);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex2f(0, 0);
  glTexCoord2f(1, 0);
  glVertex2f(1, 0);
  glTexCoord2f(1, 1);
  glVertex2f(1, 1);
  glTexCoord2f(0, 1);
  glVertex2f(0, 1);
  glEnd();
  std::vector<uint8_t> rgb(800 * 600 * 3);
  // ASSERT stops the test if the frame could not be read, so the pixel checks never run on unread
  // bytes.
  ASSERT_TRUE(ReadFramePixels(rgb.data(), 800, 600));
  // Pixel x = 100 maps to u = 100/800 = 0.125, which is in the green half. Pixel x = 700 maps to u
  // = 0.875, which is red. Both are sampled on the middle row, y = 300.
  const uint8_t* left = &rgb[(300 * 800 + 100) * 3];
  const uint8_t* right = &rgb[(300 * 800 + 700) * 3];
  EXPECT_EQ(left[0], 0);
  EXPECT_EQ(left[1], 255);
  EXPECT_EQ(right[0], 255);
  EXPECT_EQ(right[1], 0);
}

TEST(RenderTexture, ClearStencilValueIsZero) {
  NEED_GL();
  // A stencil clear value of 5 is set first, so a reading of 0 shows that ClearStencilValue wrote
  // it.
  glClearStencil(5);
  ClearStencilValue();
  EXPECT_EQ(Integer(GL_STENCIL_CLEAR_VALUE), 0);
}

}  // namespace
