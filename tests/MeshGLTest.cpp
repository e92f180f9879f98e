// Mesh drawing in a real GL context: immediate mode and vertex arrays give the same
// picture, the deform brush draws its frame's positions, and client state is left off.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <vector>

#include "engine/LMO2Brush.h"
#include "engine/LMO2Classes.h"
#include "engine/LMO2Deform.h"
#include "engine/LMO2Materials.h"
#include "platform/Lumo2.h"
#include "runtime/FrameCapture.h"
#include "tests/RestoreGLDefaults.h"
#include "tests/TestSupport.h"

namespace {

// Reads the 800 by 600 frame as packed RGB, three bytes per pixel. A failed read is recorded as a
// test failure, but the buffer is still returned.
std::vector<uint8_t> ReadFrame() {
  std::vector<uint8_t> rgb(800 * 600 * 3);
  EXPECT_TRUE(ReadFramePixels(rgb.data(), 800, 600));
  return rgb;
}

size_t LitPixels(const std::vector<uint8_t>& rgb) {
  size_t lit = 0;
  // A pixel counts as lit when any channel is nonzero, so the black clear colour counts as unlit.
  for (size_t i = 0; i < rgb.size(); i += 3) lit += rgb[i] + rgb[i + 1] + rgb[i + 2] > 0;
  return lit;
}

// Mean x of lit pixels, in pixels from the left.
double LitCentreX(const std::vector<uint8_t>& rgb) {
  double sum = 0;
  size_t count = 0;
  for (size_t i = 0; i < rgb.size(); i += 3)
    if (rgb[i] + rgb[i + 1] + rgb[i + 2] > 0) {
      sum += double((i / 3) % 800);
      ++count;
    }
  // The column is the pixel index modulo 800. The function returns -1 when nothing is lit, which
  // fails the range checks that use it.
  return count ? sum / double(count) : -1;
}

// A lit white model seen from a camera that frames the brush's first mesh.
void BeginScene(const TMeshData& mesh) {
  // The camera is set from the first mesh's box only. It looks at the centre of the box from
  // offsets of 0.9, 0.7 and 1.6 times the box's largest side.
  TVec3 lo = mesh.Vertices[0], hi = lo;
  for (const TVec3& v : mesh.Vertices) {
    lo = MakeVec3(std::min(lo.X, v.X), std::min(lo.Y, v.Y), std::min(lo.Z, v.Z));
    hi = MakeVec3(std::max(hi.X, v.X), std::max(hi.Y, v.Y), std::max(hi.Z, v.Z));
  }
  const float cx = (lo.X + hi.X) / 2, cy = (lo.Y + hi.Y) / 2, cz = (lo.Z + hi.Z) / 2;
  const float size = std::max({hi.X - lo.X, hi.Y - lo.Y, hi.Z - lo.Z});
  glClearColor(0, 0, 0, 1);
  ClearFrame();
  gluLookAt(cx + size * 0.9, cy + size * 0.7, cz + size * 1.6, cx, cy, cz, 0, 1, 0);
  ResetRenderState();
  const GLfloat position[4] = {1, 2, 3, 0};
  // The position is set after gluLookAt, so GL transforms it by the view. With w = 0 the light is
  // directional.
  glLightfv(GL_LIGHT0, GL_POSITION, position);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  glEnable(GL_NORMALIZE);
  glColor3f(1, 1, 1);
}
}  // namespace

TEST(MeshGL, ImmediateAndVertexArrayDrawingGiveTheSamePicture) {
  NEED_GL();
  TLMOBrush brush;
  brush.LoadFromFile(TestDataDir() + "/3ds/teapot.3ds");
  ASSERT_GT(brush.MeshCount, 0);

  BeginScene(*brush.Meshes[0]);
  for (auto& mesh : brush.Meshes) mesh->DrawArrays();
  const std::vector<uint8_t> arrays = ReadFrame();
  WritePng(BuildDir() + "/mesh-teapot-arrays.png", arrays.data(), 800, 600);
  // DrawArrays must switch its client arrays off again before it returns.
  EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
  EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));

  BeginScene(*brush.Meshes[0]);
  // The qualified call runs TMeshDataN::Draw without virtual dispatch, so any override in the
  // derived mesh is skipped.
  for (auto& mesh : brush.Meshes) mesh->TMeshDataN::Draw();
  const std::vector<uint8_t> immediate = ReadFrame();
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

  const size_t lit = LitPixels(arrays);
  EXPECT_GT(lit, 20000u) << "the teapot covers a good part of the picture";
  EXPECT_LT(lit, 800u * 600u / 2);
  size_t different = 0;
  // A byte counts as different when it moves by more than 2. Fewer than 1 in 1000 bytes may
  // differ.
  for (size_t i = 0; i < arrays.size(); ++i) different += std::abs(int(arrays[i]) - int(immediate[i])) > 2;
  EXPECT_LT(different, arrays.size() / 1000) << "same triangles, same normals, same picture";
}

TEST(MeshGL, AMeshWithoutFacesDrawsNothing) {
  NEED_GL();
  TMeshDataNM mesh;
  mesh.AddVertex(MakeVec3(0, 0, -5), MakeTexCoord(0, 0));
  glClearColor(0, 0, 0, 1);
  ClearFrame();
  glColor3f(1, 1, 1);
  mesh.DrawArrays();
  mesh.Draw();
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_EQ(LitPixels(ReadFrame()), 0u);
}

TEST(MeshGL, DeformBrushDrawsTheFramePositions) {
  NEED_GL();
  TTempDir dir;
  // Two frames, counted by the first argument. Both are filled from the rest shape below.
  TLMODeformBrush deform(2, 0);
  deform.LoadFromFile(TestDataDir() + "/3ds/icosphere.3ds");
  deform.SelectMesh(0);
  deform.ResetFrame(0);
  deform.ResetFrame(1);
  TMeshDataNM& mesh = deform.Mesh();
  float width = 0;
  for (const TVec3& v : mesh.Vertices) width = std::max(width, std::abs(v.X));
  // Frame 1: the sphere moved right along the camera's X axis (looking down -Z).
  for (TVec3& v : deform.Frames[1]) v.X += width * 1.5f;

  auto draw = [&](int frame) {
    glClearColor(0, 0, 0, 1);
    ClearFrame();
    // The camera sits eight half-widths out on +Z and looks at the origin. The rest sphere centres
    // on column 400, and the moved one lands to the right of it.
    gluLookAt(0, 0, width * 8, 0, 0, 0, 0, 1, 0);
    ResetRenderState();
    glColor3f(1, 1, 1);
    deform.Draw(frame);
    return ReadFrame();
  };
  const std::vector<uint8_t> rest = draw(0), moved = draw(1);
  WritePng(BuildDir() + "/mesh-deform-frame1.png", moved.data(), 800, 600);
  EXPECT_NEAR(LitCentreX(rest), 400, 5);
  EXPECT_GT(LitCentreX(moved), 450);
  // The sphere moves sideways at the same depth, so its lit area stays within 10 percent.
  EXPECT_NEAR(double(LitPixels(rest)), double(LitPixels(moved)), double(LitPixels(rest)) * 0.1);
  EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
