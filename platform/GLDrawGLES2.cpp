// GL 1.1's fixed function pipeline, the part the demo uses, over OpenGL ES 2 (WebGL 1).
// Geometry is gathered on the CPU (immediate mode and client arrays alike) and drawn as
// triangles from one streamed buffer; lighting, colour material and sphere mapping follow
// GL 1.1's equations per vertex in the vertex shader, as the fixed function does, so the
// pictures match the desktop's to a level or two.
#define KIVERA_GLES2_DRAW_SOURCE
#include "platform/GLDraw.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

namespace {

// Must agree with the shader's arrays of eight and with GL_LIGHT0..GL_LIGHT7, which FixedCap and
// GLES2Lightfv index by subtraction.
constexpr int MaxLights = 8;
// A push beyond this depth is ignored rather than reported.
constexpr int MatrixStackDepth = 32;
constexpr double Pi = 3.14159265358979323846;

using TMatrix = std::array<float, 16>;  // column-major, as GL keeps it

// The interleaved layout streamed to the buffer; DrawTriangles points each attribute at offsetof
// these fields, so the fields and the attribute pointers change together.
struct TVertex {
  float position[3];
  float normal[3];
  float colour[4];
  float texCoord[2];
};

// Defaults are GL's for lights 1 to 7; ResetFixedState makes light 0 white. The default position,
// w 0, is a directional light along +z in eye space.
struct TLight {
  bool enabled = false;
  float position[4] = {0, 0, 1, 0};  // eye coordinates, transformed when set
  float ambient[4] = {0, 0, 0, 1};
  float diffuse[4] = {0, 0, 0, 1};
  float specular[4] = {0, 0, 0, 1};
};

// GL's default material; shininess 0 makes the shader use power 1 for the highlight.
struct TMaterial {
  float ambient[4] = {0.2f, 0.2f, 0.2f, 1};
  float diffuse[4] = {0.8f, 0.8f, 0.8f, 1};
  float specular[4] = {0, 0, 0, 1};
  float emission[4] = {0, 0, 0, 1};
  float shininess = 0;
};

// What glPushAttrib saves of the emulated part; the real ES state is saved beside it.
struct TFixedState {
  // The current colour, copied into every vertex made after it is set and into the raster colour
  // by GLES2RasterPos2f.
  float colour[4] = {1, 1, 1, 1};
  bool lighting = false;
  bool colourMaterial = false;
  bool normalize = false;
  bool texture2D = false;
  bool texGenS = false, texGenT = false;
  TLight lights[MaxLights];
  TMaterial material;
  // Added to each byte GLES2CallLists receives to find a list.
  GLuint listBase = 0;
};

// The emulated part is saved whole whatever the mask; the mask only decides what GLES2PopAttrib
// puts back.
struct TAttribEntry {
  GLbitfield mask;
  TFixedState fixed;
  GLboolean blend, depthTest, scissorTest;
  GLint blendSource, blendDestination, depthFunc, texture;
};

// One glyph of a display list: a bitmap as an alpha texture and how it moves the raster.
struct TListBitmap {
  // Zero for a glyph without pixels (a space): it still moves the raster but draws nothing.
  GLuint texture = 0;
  float width = 0, height = 0, xOrigin = 0, yOrigin = 0, xMove = 0, yMove = 0;
};

// Stride 0 means tightly packed floats of the given size. The pointer is client memory read only
// when GLES2DrawElements runs, so it must still be valid then.
struct TClientArray {
  bool enabled = false;
  GLint size = 0;
  GLsizei stride = 0;
  const float* pointer = nullptr;
};

// Uniform locations, filled by BuildShader after linking; a uniform the compiler drops reads -1,
// which glUniform calls ignore.
struct TShader {
  GLuint program = 0;
  GLint modelView, projection, normalMatrix, lighting, normalize, colourMaterial, sphereMap,
      lightOn, lightPosition, lightAmbient, lightDiffuse, lightSpecular, materialAmbient,
      materialDiffuse, materialSpecular, materialEmission, shininess, texturing, bitmap,
      rasterColour, sampler;
};

// Everything the unit keeps: the emulated GL state, the geometry being gathered, the
// shader and the buffer (shared by the contexts of one window).
struct TDrawState {
  // Set by StartGLES2Draw; DrawTriangles asserts it.
  bool started = false;
  TFixedState fixed;
  // Current normal and texture coordinate, copied into each vertex by CurrentVertex.
  float normal[3] = {0, 0, 1};
  float texCoord[2] = {0, 0};
  GLenum matrixMode = GL_MODELVIEW;
  // Never empty: ResetFixedState leaves one identity in each and GLES2PopMatrix stops at one, so
  // back() is valid.
  std::vector<TMatrix> modelView, projection;  // stacks, the top last
  std::vector<TAttribEntry> attribStack;
  // Set by GLES2Begin; GLES2End draws only GL_QUADS and GL_TRIANGLES.
  GLenum primitive = 0;
  bool inBegin = false;
  // gathered holds the vertices between Begin and End; triangles is scratch for expanded quads and
  // indexed draws, reused to keep its capacity.
  std::vector<TVertex> gathered;
  std::vector<TVertex> triangles;
  TClientArray vertexArray, normalArray, texCoordArray;
  // ES 2 has no pack row length, so it lives only here; packAlignment mirrors the real pack
  // alignment so GLES2ReadPixels can lay rows out itself.
  GLint packRowLength = 0, packAlignment = 4;
  float rasterPosition[2] = {0, 0};  // window coordinates
  // Captured by GLES2RasterPos2f, as GL captures the raster colour; glyphs are painted in it, not
  // in the current colour.
  float rasterColour[4] = {1, 1, 1, 1};
  // Only bitmaps are recorded in a list; a list name maps to its glyphs in call order.
  std::map<GLuint, std::vector<TListBitmap>> lists;
  // Starts at 1 so that 0 in compiling can mean no list is being compiled.
  GLuint nextList = 1;
  GLuint compiling = 0;
  bool scissorTest = false;
  // Updated only by GLES2Scissor; it matters only while scissorTest is on.
  bool scissorEmpty = false;  // the box has no pixel: nothing drawn can land
  TShader shader;
  GLuint buffer = 0;
};
// The single state every GLES2 function reads and writes; calls must come from the thread that
// owns the current context.
TDrawState draw;

TMatrix Identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

// Returns a times b with both column-major, so MultiplyCurrent post-multiplies as GL does and the
// newest transform reaches vertices first.
TMatrix Multiply(const TMatrix& a, const TMatrix& b) {
  TMatrix product{};
  for (int column = 0; column < 4; ++column)
    for (int row = 0; row < 4; ++row) {
      float sum = 0;
      // a[k * 4 + row] is a's element at row, column k; b[column * 4 + k] is b's at k, column.
      for (int k = 0; k < 4; ++k) sum += a[k * 4 + row] * b[column * 4 + k];
      product[column * 4 + row] = sum;
    }
  return product;
}

// Any mode but GL_PROJECTION, GL_TEXTURE included, selects the modelview stack.
std::vector<TMatrix>& CurrentStack() {
  return draw.matrixMode == GL_PROJECTION ? draw.projection : draw.modelView;
}

void MultiplyCurrent(const TMatrix& by) {
  TMatrix& top = CurrentStack().back();
  top = Multiply(top, by);
}

// out = m times the column vector in, with m column-major.
void Transform(const TMatrix& m, const float in[4], float out[4]) {
  for (int row = 0; row < 4; ++row)
    out[row] = m[row] * in[0] + m[4 + row] * in[1] + m[8 + row] * in[2] + m[12 + row] * in[3];
}

// The inverse transpose of the modelview's upper 3x3, as GL transforms normals.
std::array<float, 9> NormalMatrix(const TMatrix& m) {
  // a b c is the matrix's first row: m[4] is column 1, row 0.
  const float a = m[0], b = m[4], c = m[8], d = m[1], e = m[5], f = m[9], g = m[2], h = m[6],
              i = m[10];
  const float cofactor[9] = {e * i - f * h, -(d * i - f * g), d * h - e * g,
                             -(b * i - c * h), a * i - c * g, -(a * h - b * g),
                             b * f - c * e, -(a * f - c * d), a * e - b * d};
  const float determinant = a * cofactor[0] + b * cofactor[1] + c * cofactor[2];
  // A singular matrix gives an all-zero normal matrix, hence zero normals, which the shader leaves
  // unnormalised.
  const float scale = determinant != 0 ? 1.0f / determinant : 0.0f;
  // Rows of the cofactor matrix are the columns of the inverse transpose.
  std::array<float, 9> normal{};
  // Element (row, column) of the result is cofactor(row, column) / determinant, stored
  // column-major as glUniformMatrix3fv expects without transposing. A uniform scale of 2 gives
  // determinant 8, diagonal cofactors 4 and a diagonal of 0.5.
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column)
      normal[column * 3 + row] = cofactor[row * 3 + column] * scale;
  return normal;
}

// Per vertex it transforms, optionally normalises, replaces texture coordinates by GL's sphere map
// when asked, and lights with GL's equations for a viewer at infinity (the half vector adds +z),
// so specular appears only where the light faces the surface. Shininess 0 gives power 1 rather
// than pow(x, 0); alpha comes from the diffuse colour.
const char* const VertexShader = R"(
attribute vec3 a_position;
attribute vec3 a_normal;
attribute vec4 a_colour;
attribute vec2 a_texCoord;
uniform mat4 u_modelView;
uniform mat4 u_projection;
uniform mat3 u_normalMatrix;
uniform bool u_lighting;
uniform bool u_normalize;
uniform bool u_colourMaterial;
uniform bool u_sphereMap;
uniform float u_lightOn[8];
uniform vec4 u_lightPosition[8];
uniform vec4 u_lightAmbient[8];
uniform vec4 u_lightDiffuse[8];
uniform vec4 u_lightSpecular[8];
uniform vec4 u_materialAmbient;
uniform vec4 u_materialDiffuse;
uniform vec4 u_materialSpecular;
uniform vec4 u_materialEmission;
uniform float u_shininess;
varying vec4 v_colour;
varying vec2 v_texCoord;
void main() {
  vec4 eye = u_modelView * vec4(a_position, 1.0);
  gl_Position = u_projection * eye;
  vec3 normal = u_normalMatrix * a_normal;
  if (u_normalize && dot(normal, normal) > 0.0) normal = normalize(normal);
  v_texCoord = a_texCoord;
  if (u_sphereMap) {
    vec3 r = reflect(normalize(eye.xyz), normal);
    float m = 2.0 * sqrt(r.x * r.x + r.y * r.y + (r.z + 1.0) * (r.z + 1.0));
    v_texCoord = vec2(r.x / m + 0.5, r.y / m + 0.5);
  }
  if (!u_lighting) {
    v_colour = a_colour;
    return;
  }
  vec4 ambient = u_colourMaterial ? a_colour : u_materialAmbient;
  vec4 diffuse = u_colourMaterial ? a_colour : u_materialDiffuse;
  // The light model's ambient is GL's default, 0.2.
  vec3 colour = u_materialEmission.rgb + ambient.rgb * 0.2;
  for (int i = 0; i < 8; ++i) {
    if (u_lightOn[i] == 0.0) continue;
    vec4 position = u_lightPosition[i];
    vec3 toLight = normalize(position.w == 0.0 ? position.xyz : position.xyz / position.w - eye.xyz);
    float lambert = dot(normal, toLight);
    colour += ambient.rgb * u_lightAmbient[i].rgb + max(lambert, 0.0) * diffuse.rgb * u_lightDiffuse[i].rgb;
    if (lambert > 0.0) {
      float highlight = max(dot(normal, normalize(toLight + vec3(0.0, 0.0, 1.0))), 0.0);
      float power = u_shininess == 0.0 ? 1.0 : pow(highlight, u_shininess);
      colour += power * u_materialSpecular.rgb * u_lightSpecular[i].rgb;
    }
  }
  v_colour = vec4(clamp(colour, 0.0, 1.0), clamp(diffuse.a, 0.0, 1.0));
}
)";

// In bitmap mode a texel with alpha under 0.5 is discarded and the rest painted in the raster
// colour; otherwise the vertex colour is modulated by the texture when texturing is on.
const char* const FragmentShader = R"(
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
uniform sampler2D u_sampler;
uniform bool u_texturing;
uniform bool u_bitmap;
uniform vec4 u_rasterColour;
varying vec4 v_colour;
varying vec2 v_texCoord;
void main() {
  if (u_bitmap) {
    if (texture2D(u_sampler, v_texCoord).a < 0.5) discard;
    gl_FragColor = u_rasterColour;
    return;
  }
  vec4 colour = v_colour;
  if (u_texturing) colour *= texture2D(u_sampler, v_texCoord);
  gl_FragColor = colour;
}
)";

// Returns 0 and logs up to 1023 characters of the driver's message when compilation fails.
GLuint CompileShader(GLenum kind, const char* source) {
  const GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint compiled = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  if (!compiled) {
    char log[1024] = "";
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    std::fprintf(stderr, "GLDraw: shader refused: %s\n", log);
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

// Fixed before linking so DrawTriangles can point the attributes without querying the program.
enum { PositionAttribute = 0, NormalAttribute = 1, ColourAttribute = 2, TexCoordAttribute = 3 };

bool BuildShader() {
  const GLuint vertex = CompileShader(GL_VERTEX_SHADER, VertexShader);
  const GLuint fragment = CompileShader(GL_FRAGMENT_SHADER, FragmentShader);
  // s.program stays 0, so a later StartGLES2Draw tries to build again.
  if (!vertex || !fragment) return false;
  TShader& s = draw.shader;
  s.program = glCreateProgram();
  glAttachShader(s.program, vertex);
  glAttachShader(s.program, fragment);
  // Bindings take effect only at link time, so they must precede glLinkProgram.
  glBindAttribLocation(s.program, PositionAttribute, "a_position");
  glBindAttribLocation(s.program, NormalAttribute, "a_normal");
  glBindAttribLocation(s.program, ColourAttribute, "a_colour");
  glBindAttribLocation(s.program, TexCoordAttribute, "a_texCoord");
  glLinkProgram(s.program);
  // The program keeps its attached shaders; deleting them here only frees them once the program
  // goes.
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  GLint linked = GL_FALSE;
  glGetProgramiv(s.program, GL_LINK_STATUS, &linked);
  if (!linked) {
    char log[1024] = "";
    glGetProgramInfoLog(s.program, sizeof log, nullptr, log);
    std::fprintf(stderr, "GLDraw: shader program refused: %s\n", log);
    glDeleteProgram(s.program);
    s.program = 0;
    return false;
  }
  auto at = [&](const char* name) { return glGetUniformLocation(s.program, name); };
  s.modelView = at("u_modelView");
  s.projection = at("u_projection");
  s.normalMatrix = at("u_normalMatrix");
  s.lighting = at("u_lighting");
  s.normalize = at("u_normalize");
  s.colourMaterial = at("u_colourMaterial");
  s.sphereMap = at("u_sphereMap");
  s.lightOn = at("u_lightOn");
  s.lightPosition = at("u_lightPosition");
  s.lightAmbient = at("u_lightAmbient");
  s.lightDiffuse = at("u_lightDiffuse");
  s.lightSpecular = at("u_lightSpecular");
  s.materialAmbient = at("u_materialAmbient");
  s.materialDiffuse = at("u_materialDiffuse");
  s.materialSpecular = at("u_materialSpecular");
  s.materialEmission = at("u_materialEmission");
  s.shininess = at("u_shininess");
  s.texturing = at("u_texturing");
  s.bitmap = at("u_bitmap");
  s.rasterColour = at("u_rasterColour");
  s.sampler = at("u_sampler");
  return true;
}

// Resets what a fresh GL context would start with. Compiled lists, nextList, the raster position
// and colour, the shader and the buffer survive a restart; the scissor flags are reset by
// StartGLES2Draw.
void ResetFixedState() {
  draw.fixed = TFixedState();
  // Light 0 is white by default, the others dark.
  for (int channel = 0; channel < 3; ++channel) {
    draw.fixed.lights[0].diffuse[channel] = 1;
    draw.fixed.lights[0].specular[channel] = 1;
  }
  draw.normal[0] = draw.normal[1] = 0;
  draw.normal[2] = 1;
  draw.texCoord[0] = draw.texCoord[1] = 0;
  draw.matrixMode = GL_MODELVIEW;
  // One identity per stack keeps back() valid for the draws and for GLES2PopMatrix's floor of one.
  draw.modelView.assign(1, Identity());
  draw.projection.assign(1, Identity());
  draw.attribStack.clear();
  draw.inBegin = false;
  draw.gathered.clear();
  draw.vertexArray = draw.normalArray = draw.texCoordArray = TClientArray();
  draw.packRowLength = 0;
  draw.packAlignment = 4;
}

// Sends the emulated state the shader needs; bitmap draws glyphs in the raster colour.
void UploadState(bool bitmap) {
  const TShader& s = draw.shader;
  const TFixedState& f = draw.fixed;
  glUseProgram(s.program);
  glUniformMatrix4fv(s.modelView, 1, GL_FALSE, draw.modelView.back().data());
  glUniformMatrix4fv(s.projection, 1, GL_FALSE, draw.projection.back().data());
  glUniformMatrix3fv(s.normalMatrix, 1, GL_FALSE, NormalMatrix(draw.modelView.back()).data());
  // Glyphs are never lit or sphere-mapped: they keep the raster colour and their own texture
  // coordinates.
  glUniform1i(s.lighting, f.lighting && !bitmap);
  glUniform1i(s.normalize, f.normalize);
  glUniform1i(s.colourMaterial, f.colourMaterial);
  // Sphere mapping needs both S and T generation on; the mode given to GLES2TexGenf is not looked
  // at.
  glUniform1i(s.sphereMap, f.texGenS && f.texGenT && !bitmap);
  // Per-light fields are flattened into the order of the shader's vec4[8] and float[8] uniforms.
  float on[MaxLights], position[MaxLights * 4], ambient[MaxLights * 4], diffuse[MaxLights * 4],
      specular[MaxLights * 4];
  for (int i = 0; i < MaxLights; ++i) {
    on[i] = f.lights[i].enabled ? 1.0f : 0.0f;
    std::memcpy(position + i * 4, f.lights[i].position, sizeof(float) * 4);
    std::memcpy(ambient + i * 4, f.lights[i].ambient, sizeof(float) * 4);
    std::memcpy(diffuse + i * 4, f.lights[i].diffuse, sizeof(float) * 4);
    std::memcpy(specular + i * 4, f.lights[i].specular, sizeof(float) * 4);
  }
  glUniform1fv(s.lightOn, MaxLights, on);
  glUniform4fv(s.lightPosition, MaxLights, position);
  glUniform4fv(s.lightAmbient, MaxLights, ambient);
  glUniform4fv(s.lightDiffuse, MaxLights, diffuse);
  glUniform4fv(s.lightSpecular, MaxLights, specular);
  glUniform4fv(s.materialAmbient, 1, f.material.ambient);
  glUniform4fv(s.materialDiffuse, 1, f.material.diffuse);
  glUniform4fv(s.materialSpecular, 1, f.material.specular);
  glUniform4fv(s.materialEmission, 1, f.material.emission);
  glUniform1f(s.shininess, f.material.shininess);
  // A glyph's alpha lives in its texture, so bitmap mode samples even with GL_TEXTURE_2D off.
  glUniform1i(s.texturing, f.texture2D || bitmap);
  glUniform1i(s.bitmap, bitmap);
  glUniform4fv(s.rasterColour, 1, draw.rasterColour);
  // Everything samples unit 0, whatever texture is bound there.
  glUniform1i(s.sampler, 0);
}

// Each call replaces the buffer's whole content with GL_STREAM_DRAW and draws it as triangles with
// the texture bound on unit 0.
void DrawTriangles(const std::vector<TVertex>& vertices, bool bitmap = false) {
  assert(draw.started && "StartGLES2Draw before drawing");
  // With no program, after a failed start, drawing silently does nothing.
  if (vertices.empty() || !draw.shader.program) return;
  // A seek replays every frame's calls with the scissor box shut: the state they leave is
  // kept, the drawing (most of a frame's cost in a browser) would change no pixel.
  if (draw.scissorTest && draw.scissorEmpty) return;
  UploadState(bitmap);
  glBindBuffer(GL_ARRAY_BUFFER, draw.buffer);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(TVertex)), vertices.data(),
               GL_STREAM_DRAW);
  const GLsizei stride = sizeof(TVertex);
  glEnableVertexAttribArray(PositionAttribute);
  glEnableVertexAttribArray(NormalAttribute);
  glEnableVertexAttribArray(ColourAttribute);
  glEnableVertexAttribArray(TexCoordAttribute);
  glVertexAttribPointer(PositionAttribute, 3, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<const void*>(offsetof(TVertex, position)));
  glVertexAttribPointer(NormalAttribute, 3, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<const void*>(offsetof(TVertex, normal)));
  glVertexAttribPointer(ColourAttribute, 4, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<const void*>(offsetof(TVertex, colour)));
  glVertexAttribPointer(TexCoordAttribute, 2, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<const void*>(offsetof(TVertex, texCoord)));
  glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertices.size()));
}

// Colour material follows the current colour into the material, as GL's does, so the
// material keeps the last colour when colour material is switched off.
void FollowColour() {
  // Copies only ambient and diffuse, as GL's default colour material mode does. Runs on each
  // colour change, on enabling any emulated capability and after GLES2Materialfv.
  if (!draw.fixed.colourMaterial) return;
  std::memcpy(draw.fixed.material.ambient, draw.fixed.colour, sizeof(float) * 4);
  std::memcpy(draw.fixed.material.diffuse, draw.fixed.colour, sizeof(float) * 4);
}

// Returns the emulated flag for cap, or null when the capability belongs to ES and is passed
// through. GL_LIGHT0 + 3, for example, gives lights[3].enabled; GL_TEXTURE_2D is emulated because
// ES 2 has no enable for it.
bool* FixedCap(GLenum cap) {
  TFixedState& f = draw.fixed;
  if (cap >= GL_LIGHT0 && cap <= GL_LIGHT7) return &f.lights[cap - GL_LIGHT0].enabled;
  switch (cap) {
    case GL_LIGHTING: return &f.lighting;
    case GL_COLOR_MATERIAL: return &f.colourMaterial;
    case GL_NORMALIZE: return &f.normalize;
    case GL_TEXTURE_2D: return &f.texture2D;
    case GL_TEXTURE_GEN_S: return &f.texGenS;
    case GL_TEXTURE_GEN_T: return &f.texGenT;
    default: return nullptr;
  }
}

// Snapshots the current normal, colour and texture coordinate at the moment of the call.
TVertex CurrentVertex(float x, float y, float z) {
  TVertex vertex;
  vertex.position[0] = x;
  vertex.position[1] = y;
  vertex.position[2] = z;
  std::memcpy(vertex.normal, draw.normal, sizeof vertex.normal);
  std::memcpy(vertex.colour, draw.fixed.colour, sizeof vertex.colour);
  std::memcpy(vertex.texCoord, draw.texCoord, sizeof vertex.texCoord);
  return vertex;
}

// Strides are in bytes and elements are read as floats. Size 3 with stride 0 gives 12 bytes, so
// index 5 starts at byte 60.
const float* ArrayElement(const TClientArray& array, GLuint index) {
  const GLsizei stride = array.stride ? array.stride : GLsizei(array.size * sizeof(float));
  return reinterpret_cast<const float*>(reinterpret_cast<const char*>(array.pointer) +
                                        size_t(index) * size_t(stride));
}

// Pixels of a box-filtered copy at a power-of-two size, as GLU scales a picture that is not.
std::vector<GLubyte> ScaleToPowerOfTwo(const GLubyte* pixels, int width, int height,
                                       int channels, int newWidth, int newHeight) {
  // Each target pixel is the rounded average of a source box at least one pixel wide and high.
  // Width 6 scaled to 4 gives columns [0,1), [1,3), [3,4) and [4,6).
  std::vector<GLubyte> scaled(size_t(newWidth) * newHeight * channels);
  for (int y = 0; y < newHeight; ++y)
    for (int x = 0; x < newWidth; ++x) {
      const int x0 = x * width / newWidth, x1 = std::max(x0 + 1, (x + 1) * width / newWidth);
      const int y0 = y * height / newHeight, y1 = std::max(y0 + 1, (y + 1) * height / newHeight);
      for (int c = 0; c < channels; ++c) {
        unsigned sum = 0;
        for (int sy = y0; sy < y1; ++sy)
          for (int sx = x0; sx < x1; ++sx) sum += pixels[(size_t(sy) * width + sx) * channels + c];
        const unsigned count = unsigned((x1 - x0) * (y1 - y0));
        // Adding half the count rounds to nearest instead of down.
        scaled[(size_t(y) * newWidth + x) * channels + c] = GLubyte((sum + count / 2) / count);
      }
    }
  return scaled;
}

// The largest power of two not above size, 1 for sizes up to 1; 600 gives 512, so pictures are
// shrunk, never enlarged.
int LowerPowerOfTwo(int size) {
  int power = 1;
  while (power * 2 <= size) power *= 2;
  return power;
}

}  // namespace

// Builds the shader once and keeps it across calls; every call resets the emulated state and the
// ES state it relies on, and must follow making the context current.
bool StartGLES2Draw() {
  if (!draw.shader.program && !BuildShader()) return false;
  // A shared context sees the same buffer; a new one that does not gets its own.
  if (!draw.buffer || !glIsBuffer(draw.buffer)) glGenBuffers(1, &draw.buffer);
  ResetFixedState();
  // The ES state the emulation passes through, as a new context has it (a canvas's one
  // WebGL context is reused when the demo starts again).
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_SCISSOR_TEST);
  draw.scissorTest = draw.scissorEmpty = false;
  glDisable(GL_CULL_FACE);
  glBlendFunc(GL_ONE, GL_ZERO);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearColor(0, 0, 0, 0);
  glClearDepthf(1);
  glBindTexture(GL_TEXTURE_2D, 0);
  // GL's default 4; GLES2Bitmap and GLES2ReadPixels read these back to lay out rows.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  // Set only once the state is in place, so the assertion in DrawTriangles catches draws before a
  // successful start.
  draw.started = true;
  return true;
}

// Drops anything gathered before, so a Begin without its End loses those vertices.
void GLES2Begin(GLenum mode) {
  draw.primitive = mode;
  draw.inBegin = true;
  draw.gathered.clear();
}

// Any mode other than quads or triangles gathers vertices and draws nothing.
void GLES2End() {
  draw.inBegin = false;
  if (draw.primitive == GL_QUADS) {
    // Each quad as two triangles from its first corner, as Mesa splits them.
    draw.triangles.clear();
    // An incomplete last quad is ignored: ten vertices draw quads at 0 and 4 and drop vertices 8
    // and 9.
    for (size_t quad = 0; quad + 3 < draw.gathered.size(); quad += 4) {
      const TVertex* v = &draw.gathered[quad];
      // Triangles 0-1-3 and 1-2-3 split the quad along the diagonal from corner 1 to 3 and keep
      // its winding.
      for (int corner : {0, 1, 3, 1, 2, 3}) draw.triangles.push_back(v[corner]);
    }
    DrawTriangles(draw.triangles);
  } else if (draw.primitive == GL_TRIANGLES) {
    // Truncates to whole triangles: seven vertices draw six.
    draw.gathered.resize(draw.gathered.size() / 3 * 3);
    DrawTriangles(draw.gathered);
  }
  draw.gathered.clear();
}

// A vertex outside Begin and End is ignored; the normal, colour and texture coordinate must be set
// before it.
void GLES2Vertex3f(GLfloat x, GLfloat y, GLfloat z) {
  if (draw.inBegin) draw.gathered.push_back(CurrentVertex(x, y, z));
}

void GLES2Normal3f(GLfloat x, GLfloat y, GLfloat z) {
  draw.normal[0] = x;
  draw.normal[1] = y;
  draw.normal[2] = z;
}

void GLES2TexCoord2f(GLfloat s, GLfloat t) {
  draw.texCoord[0] = s;
  draw.texCoord[1] = t;
}

// Also pushes the colour into the material while colour material is on.
void GLES2Color4f(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
  float* colour = draw.fixed.colour;
  colour[0] = red;
  colour[1] = green;
  colour[2] = blue;
  colour[3] = alpha;
  FollowColour();
}

void GLES2Color3f(GLfloat red, GLfloat green, GLfloat blue) { GLES2Color4f(red, green, blue, 1); }

// FollowColour after any emulated enable makes enabling GL_COLOR_MATERIAL take the current colour
// at once. Other capabilities go to ES, with the scissor test also tracked so DrawTriangles can
// skip shut boxes.
void GLES2Enable(GLenum cap) {
  if (bool* flag = FixedCap(cap)) {
    *flag = true;
    FollowColour();
  } else {
    if (cap == GL_SCISSOR_TEST) draw.scissorTest = true;
    glEnable(cap);
  }
}

// Disabling colour material leaves the material at the last colour it followed.
void GLES2Disable(GLenum cap) {
  if (bool* flag = FixedCap(cap)) {
    *flag = false;
  } else {
    if (cap == GL_SCISSOR_TEST) draw.scissorTest = false;
    glDisable(cap);
  }
}

// A box with width or height 0 or below holds no pixel; with the test on, DrawTriangles then
// returns before any GL call.
void GLES2Scissor(GLint x, GLint y, GLsizei width, GLsizei height) {
  draw.scissorEmpty = width <= 0 || height <= 0;
  glScissor(x, y, width, height);
}

GLboolean GLES2IsEnabled(GLenum cap) {
  if (const bool* flag = FixedCap(cap)) return *flag ? GL_TRUE : GL_FALSE;
  return glIsEnabled(cap);
}

// The mode is stored as given; CurrentStack decides which stack it means.
void GLES2MatrixMode(GLenum mode) { draw.matrixMode = mode; }

void GLES2LoadIdentity() { CurrentStack().back() = Identity(); }

// Beyond MatrixStackDepth the push is dropped, and GLES2PopMatrix stops at one entry, so an
// unbalanced pop keeps the base matrix.
void GLES2PushMatrix() {
  std::vector<TMatrix>& stack = CurrentStack();
  if (stack.size() < MatrixStackDepth) stack.push_back(stack.back());
}

void GLES2PopMatrix() {
  std::vector<TMatrix>& stack = CurrentStack();
  if (stack.size() > 1) stack.pop_back();
}

// Column-major: the translation fills the fourth column, elements 12 to 14.
void GLES2Translatef(GLfloat x, GLfloat y, GLfloat z) {
  TMatrix by = Identity();
  by[12] = x;
  by[13] = y;
  by[14] = z;
  MultiplyCurrent(by);
}

// A zero axis leaves the matrix alone; the axis is normalised first. The literal lists columns: 90
// degrees about z gives c 0, s 1 and a first column of (0, 1, 0), turning x into y.
void GLES2Rotatef(GLfloat degrees, GLfloat x, GLfloat y, GLfloat z) {
  const float length = std::sqrt(x * x + y * y + z * z);
  if (length == 0) return;
  x /= length;
  y /= length;
  z /= length;
  const float radians = degrees * float(Pi / 180.0);
  const float c = std::cos(radians), s = std::sin(radians), t = 1 - c;
  const TMatrix by = {t * x * x + c,     t * x * y + s * z, t * x * z - s * y, 0,
                      t * x * y - s * z, t * y * y + c,     t * y * z + s * x, 0,
                      t * x * z + s * y, t * y * z - s * x, t * z * z + c,     0,
                      0,                 0,                 0,                 1};
  MultiplyCurrent(by);
}

// GL's orthographic matrix, post-multiplied. Left 0 and right 640 give by[0] = 2/640 and by[12] =
// -1, so x 0 maps to -1 and 640 to 1.
void GLES2Ortho(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear,
                GLdouble zFar) {
  TMatrix by = Identity();
  by[0] = float(2 / (right - left));
  by[5] = float(2 / (top - bottom));
  by[10] = float(-2 / (zFar - zNear));
  by[12] = float(-(right + left) / (right - left));
  by[13] = float(-(top + bottom) / (top - bottom));
  by[14] = float(-(zFar + zNear) / (zFar - zNear));
  MultiplyCurrent(by);
}

// Degenerate parameters leave the matrix unchanged. The cotangent is of half the field of view: 90
// degrees gives 1, so by[5] = 1 and by[0] = 1 / aspect; by[11] = -1 moves -z into w.
void GLES2Perspective(GLdouble fovyDegrees, GLdouble aspect, GLdouble zNear, GLdouble zFar) {
  const double radians = fovyDegrees / 2 * Pi / 180;
  const double depth = zFar - zNear, sine = std::sin(radians);
  if (depth == 0 || sine == 0 || aspect == 0) return;
  const double cotangent = std::cos(radians) / sine;
  TMatrix by{};
  by[0] = float(cotangent / aspect);
  by[5] = float(cotangent);
  by[10] = float(-(zFar + zNear) / depth);
  by[11] = -1;
  by[14] = float(-2 * zNear * zFar / depth);
  MultiplyCurrent(by);
}

// Rotates the world into the camera's axes, then translates by -eye; post-multiplication makes the
// translation reach vertices first.
void GLES2LookAt(GLdouble eyeX, GLdouble eyeY, GLdouble eyeZ, GLdouble centreX, GLdouble centreY,
                 GLdouble centreZ, GLdouble upX, GLdouble upY, GLdouble upZ) {
  auto normalise = [](float v[3]) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length == 0) return;
    for (int i = 0; i < 3; ++i) v[i] /= length;
  };
  auto cross = [](const float a[3], const float b[3], float out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
  };
  float forward[3] = {float(centreX - eyeX), float(centreY - eyeY), float(centreZ - eyeZ)};
  float up[3] = {float(upX), float(upY), float(upZ)}, side[3], upright[3];
  // up is rebuilt as side cross forward, so it need not be perpendicular to the view; an up
  // parallel to it gives a zero side, which normalise leaves zero.
  normalise(forward);
  cross(forward, up, side);
  normalise(side);
  cross(side, forward, upright);
  TMatrix by = Identity();
  // side, upright and -forward become the rotation's rows, each spread over the columns.
  for (int i = 0; i < 3; ++i) {
    by[i * 4 + 0] = side[i];
    by[i * 4 + 1] = upright[i];
    by[i * 4 + 2] = -forward[i];
  }
  MultiplyCurrent(by);
  GLES2Translatef(float(-eyeX), float(-eyeY), float(-eyeZ));
}

// Lights outside GL_LIGHT0..GL_LIGHT7 and a null array are ignored, as are names other than these
// four. The position is transformed by the modelview at the time of the call, as GL does, so it
// must follow the camera transform.
void GLES2Lightfv(GLenum light, GLenum name, const GLfloat* values) {
  if (light < GL_LIGHT0 || light > GL_LIGHT7 || !values) return;
  TLight& target = draw.fixed.lights[light - GL_LIGHT0];
  switch (name) {
    case GL_POSITION: Transform(draw.modelView.back(), values, target.position); break;
    case GL_AMBIENT: std::memcpy(target.ambient, values, sizeof target.ambient); break;
    case GL_DIFFUSE: std::memcpy(target.diffuse, values, sizeof target.diffuse); break;
    case GL_SPECULAR: std::memcpy(target.specular, values, sizeof target.specular); break;
    default: break;
  }
}

// The face is not looked at: front and back share one material.
void GLES2Materialfv(GLenum face, GLenum name, const GLfloat* values) {
  TMaterial& material = draw.fixed.material;
  if (!values) return;
  switch (name) {
    case GL_AMBIENT: std::memcpy(material.ambient, values, sizeof material.ambient); break;
    case GL_DIFFUSE: std::memcpy(material.diffuse, values, sizeof material.diffuse); break;
    case GL_SPECULAR: std::memcpy(material.specular, values, sizeof material.specular); break;
    case GL_EMISSION: std::memcpy(material.emission, values, sizeof material.emission); break;
    case GL_SHININESS: material.shininess = values[0]; break;
    default: break;
  }
  // Colour material still owns ambient and diffuse while it is on.
  FollowColour();
}

// Only shininess is handled; other names are ignored.
void GLES2Materialf(GLenum face, GLenum name, GLfloat value) {
  if (name == GL_SHININESS) draw.fixed.material.shininess = value;
}

// Only these three arrays are known; colour arrays are not gathered, the current colour is used.
void GLES2EnableClientState(GLenum array) {
  if (array == GL_VERTEX_ARRAY) draw.vertexArray.enabled = true;
  if (array == GL_NORMAL_ARRAY) draw.normalArray.enabled = true;
  if (array == GL_TEXTURE_COORD_ARRAY) draw.texCoordArray.enabled = true;
}

void GLES2DisableClientState(GLenum array) {
  if (array == GL_VERTEX_ARRAY) draw.vertexArray.enabled = false;
  if (array == GL_NORMAL_ARRAY) draw.normalArray.enabled = false;
  if (array == GL_TEXTURE_COORD_ARRAY) draw.texCoordArray.enabled = false;
}

// The type is not looked at: data is read as floats. The enabled flag is kept.
void GLES2VertexPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) {
  draw.vertexArray = {draw.vertexArray.enabled, size, stride, static_cast<const float*>(pointer)};
}

void GLES2NormalPointer(GLenum type, GLsizei stride, const void* pointer) {
  // Normals are read as three floats.
  draw.normalArray = {draw.normalArray.enabled, 3, stride, static_cast<const float*>(pointer)};
}

void GLES2TexCoordPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) {
  draw.texCoordArray = {draw.texCoordArray.enabled, size, stride,
                        static_cast<const float*>(pointer)};
}

// Only GL_TRIANGLES with the vertex array on are drawn. Each index is expanded into a full vertex
// on the CPU, so a vertex shared by several triangles is copied for each use.
void GLES2DrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
  if (mode != GL_TRIANGLES || !draw.vertexArray.enabled || !draw.vertexArray.pointer) return;
  draw.triangles.clear();
  draw.triangles.reserve(size_t(count));
  // count is truncated to whole triangles.
  for (GLsizei i = 0; i < count / 3 * 3; ++i) {
    GLuint index = 0;
    // Unsigned int and unsigned short indices are read as such; any other type is read as bytes.
    if (type == GL_UNSIGNED_INT) index = static_cast<const GLuint*>(indices)[i];
    else if (type == GL_UNSIGNED_SHORT) index = static_cast<const GLushort*>(indices)[i];
    else index = static_cast<const GLubyte*>(indices)[i];
    const float* p = ArrayElement(draw.vertexArray, index);
    // A two-component array gives z 0; colour comes from the current colour, normal and texture
    // coordinate from their arrays when enabled.
    TVertex vertex = CurrentVertex(p[0], p[1], draw.vertexArray.size > 2 ? p[2] : 0.0f);
    if (draw.normalArray.enabled && draw.normalArray.pointer)
      std::memcpy(vertex.normal, ArrayElement(draw.normalArray, index), sizeof vertex.normal);
    if (draw.texCoordArray.enabled && draw.texCoordArray.pointer)
      std::memcpy(vertex.texCoord, ArrayElement(draw.texCoordArray, index), sizeof vertex.texCoord);
    draw.triangles.push_back(vertex);
  }
  DrawTriangles(draw.triangles);
}

// Modulate is the only environment, and sphere mapping the only generation mode.
void GLES2TexEnvi(GLenum, GLenum, GLint) {}
// Sphere mapping comes from the two enables alone.
void GLES2TexGenf(GLenum, GLenum, GLfloat) {}
// Varyings interpolate, so shading is smooth whatever the mode.
void GLES2ShadeModel(GLenum) {}
// ES interpolates with perspective correction anyway.
void GLES2Hint(GLenum, GLenum) {}

// ES 2 takes a float depth.
void GLES2ClearDepth(GLdouble depth) { glClearDepthf(GLfloat(depth)); }

// ES 2 has no GL_CLAMP; edge clamping stands in for it and other values pass through.
void GLES2TexParameteri(GLenum target, GLenum name, GLint value) {
  glTexParameteri(target, name, value == GL_CLAMP ? GL_CLAMP_TO_EDGE : value);
}

void GLES2TexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width,
                     GLsizei height, GLint border, GLenum format, GLenum type, const void* pixels) {
  // ES 2 wants the internal format equal to the format, so 3 or GL_RGB gives RGB and anything else
  // RGBA; the caller's format argument is replaced, so its pixels must match.
  GLenum esFormat = internalFormat == 3 || internalFormat == GL_RGB ? GL_RGB : GL_RGBA;
  // A texture that only receives copies of the picture is RGB like the picture: ES copies
  // only what the frame buffer has, and sampling reads alpha 1 as the desktop's copies do.
  if (!pixels) esFormat = GL_RGB;
  glTexImage2D(target, level, GLint(esFormat), width, height, border, esFormat, type, pixels);
}

// Returns GL_INVALID_VALUE for empty, null or non-byte input and 0 otherwise; internalFormat is
// not looked at. WebGL 1 builds mipmaps only for power-of-two sizes, hence the shrink.
GLint GLES2Build2DMipmaps(GLenum target, GLint internalFormat, GLsizei width, GLsizei height,
                          GLenum format, GLenum type, const void* pixels) {
  if (width <= 0 || height <= 0 || !pixels || type != GL_UNSIGNED_BYTE) return GL_INVALID_VALUE;
  // GL_RGBA has four channels; any other format is read as three.
  const int channels = format == GL_RGBA ? 4 : 3;
  const int powerWidth = LowerPowerOfTwo(width), powerHeight = LowerPowerOfTwo(height);
  std::vector<GLubyte> scaled;
  const GLubyte* source = static_cast<const GLubyte*>(pixels);
  if (powerWidth != width || powerHeight != height) {
    scaled = ScaleToPowerOfTwo(source, width, height, channels, powerWidth, powerHeight);
    source = scaled.data();
  }
  const GLenum esFormat = channels == 4 ? GL_RGBA : GL_RGB;
  glTexImage2D(target, 0, GLint(esFormat), powerWidth, powerHeight, 0, esFormat, type, source);
  // Derives every smaller level from level 0.
  glGenerateMipmap(target);
  return 0;
}

// Answers the emulated row length; everything else asks ES.
void GLES2GetIntegerv(GLenum name, GLint* values) {
  if (name == GL_PACK_ROW_LENGTH)
    *values = draw.packRowLength;
  else
    glGetIntegerv(name, values);
}

// The row length is kept only here; the pack alignment is both recorded and given to ES.
void GLES2PixelStorei(GLenum name, GLint value) {
  if (name == GL_PACK_ROW_LENGTH) {
    draw.packRowLength = value;
    return;
  }
  if (name == GL_PACK_ALIGNMENT) draw.packAlignment = value;
  glPixelStorei(name, value);
}

// Reads into a tightly packed RGBA buffer, then copies each pixel into the caller's layout. Width
// 5, RGB, alignment 4, row length 0: rows of 15 bytes padded to 16. Any format but GL_RGBA writes
// three channels, and any type but unsigned byte writes nothing.
void GLES2ReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                     void* pixels) {
  if (width <= 0 || height <= 0 || type != GL_UNSIGNED_BYTE) return;
  // ES reads RGBA only; rows are laid out as the pack state asks.
  std::vector<GLubyte> rgba(size_t(width) * height * 4);
  GLint alignment = 4;
  glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
  // The temporary buffer has 4-byte pixels, so alignment 4 adds no padding; the caller's alignment
  // is restored right after.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glPixelStorei(GL_PACK_ALIGNMENT, alignment);
  const int channels = format == GL_RGBA ? 4 : 3;
  const size_t rowPixels = size_t(draw.packRowLength > 0 ? draw.packRowLength : width);
  const size_t packAlignment = size_t(std::max(1, draw.packAlignment));
  const size_t rowBytes = (rowPixels * channels + packAlignment - 1) / packAlignment * packAlignment;
  GLubyte* out = static_cast<GLubyte*>(pixels);
  for (GLsizei row = 0; row < height; ++row)
    for (GLsizei column = 0; column < width; ++column)
      std::memcpy(out + row * rowBytes + size_t(column) * channels,
                  &rgba[(size_t(row) * width + column) * 4], size_t(channels));
}

// No depth limit: the stack grows with each push.
void GLES2PushAttrib(GLbitfield mask) {
  TAttribEntry entry{};
  entry.mask = mask;
  entry.fixed = draw.fixed;
  entry.blend = glIsEnabled(GL_BLEND);
  entry.depthTest = glIsEnabled(GL_DEPTH_TEST);
  entry.scissorTest = glIsEnabled(GL_SCISSOR_TEST);
  // Only the RGB factors are saved; GLES2PopAttrib sets both RGB and alpha factors from them.
  glGetIntegerv(GL_BLEND_SRC_RGB, &entry.blendSource);
  glGetIntegerv(GL_BLEND_DST_RGB, &entry.blendDestination);
  glGetIntegerv(GL_DEPTH_FUNC, &entry.depthFunc);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &entry.texture);
  draw.attribStack.push_back(entry);
}

// An empty stack is ignored. GL_ALL_ATTRIB_BITS restores the whole emulated state and the saved ES
// state; otherwise the lighting bit restores lighting, colour material, material and lights, the
// list bit the list base, and other bits nothing.
void GLES2PopAttrib() {
  if (draw.attribStack.empty()) return;
  const TAttribEntry entry = draw.attribStack.back();
  draw.attribStack.pop_back();
  if (entry.mask == GL_ALL_ATTRIB_BITS) {
    draw.fixed = entry.fixed;
    auto set = [](GLenum cap, GLboolean on) { on ? glEnable(cap) : glDisable(cap); };
    set(GL_BLEND, entry.blend);
    set(GL_DEPTH_TEST, entry.depthTest);
    set(GL_SCISSOR_TEST, entry.scissorTest);
    // Keeps the tracked flag in step with the real enable; the box itself is not saved.
    draw.scissorTest = entry.scissorTest;
    glBlendFunc(GLenum(entry.blendSource), GLenum(entry.blendDestination));
    glDepthFunc(GLenum(entry.depthFunc));
    glBindTexture(GL_TEXTURE_2D, GLuint(entry.texture));
    return;
  }
  if (entry.mask & GL_LIGHTING_BIT) {
    TFixedState& f = draw.fixed;
    f.lighting = entry.fixed.lighting;
    f.colourMaterial = entry.fixed.colourMaterial;
    f.material = entry.fixed.material;
    std::copy(std::begin(entry.fixed.lights), std::end(entry.fixed.lights), std::begin(f.lights));
  }
  if (entry.mask & GL_LIST_BIT) draw.fixed.listBase = entry.fixed.listBase;
}

// Names are consecutive and never reused; a range of 0 or below reserves nothing.
// GLES2GenLists(96) first returns 1, and the next call starts at 97.
GLuint GLES2GenLists(GLsizei range) {
  const GLuint first = draw.nextList;
  draw.nextList += GLuint(std::max(range, 0));
  return first;
}

// The mode is not looked at; recording replaces what the list held.
void GLES2NewList(GLuint list, GLenum) {
  draw.compiling = list;
  draw.lists[list].clear();
}

void GLES2EndList() { draw.compiling = 0; }

void GLES2ListBase(GLuint base) { draw.fixed.listBase = base; }

// Outside a list the bitmap is not drawn: the raster only moves by xMove and yMove. Inside one it
// is recorded as a glyph, with a texture only when it has pixels.
void GLES2Bitmap(GLsizei width, GLsizei height, GLfloat xOrigin, GLfloat yOrigin, GLfloat xMove,
                 GLfloat yMove, const GLubyte* bitmap) {
  if (!draw.compiling) {
    draw.rasterPosition[0] += xMove;
    draw.rasterPosition[1] += yMove;
    return;
  }
  TListBitmap glyph;
  glyph.width = float(width);
  glyph.height = float(height);
  glyph.xOrigin = xOrigin;
  glyph.yOrigin = yOrigin;
  glyph.xMove = xMove;
  glyph.yMove = yMove;
  if (width > 0 && height > 0 && bitmap) {
    // Rows of 1-bit pixels, most significant bit first, packed to the unpack alignment.
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    // Bytes of bits per row, padded to the unpack alignment: width 10 needs 2 bytes, padded to 4
    // at alignment 4.
    const size_t rowBytes =
        (size_t(width + 7) / 8 + size_t(alignment) - 1) / size_t(alignment) * size_t(alignment);
    std::vector<GLubyte> alpha(size_t(width) * height);
    for (GLsizei row = 0; row < height; ++row)
      for (GLsizei column = 0; column < width; ++column)
        alpha[size_t(row) * width + column] =
            (bitmap[row * rowBytes + column / 8] >> (7 - column % 8)) & 1 ? 255 : 0;
    // The caller's binding is restored after the upload.
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGenTextures(1, &glyph.texture);
    glBindTexture(GL_TEXTURE_2D, glyph.texture);
    // One byte per alpha pixel, so rows of any width are tightly packed; the previous alignment is
    // restored after.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, width, height, 0, GL_ALPHA, GL_UNSIGNED_BYTE,
                 alpha.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    // Nearest filtering keeps texels one to one with pixels; with no mipmaps and edge clamping,
    // non-power-of-two glyphs are allowed under WebGL 1.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, GLuint(bound));
  }
  draw.lists[draw.compiling].push_back(glyph);
}

// Object to eye to clip to window coordinates through the viewport, as GL places the raster;
// nothing is clipped. Viewport (0, 0, 800, 600) with x/w 0 gives window x 400.
void GLES2RasterPos2f(GLfloat x, GLfloat y) {
  const float object[4] = {x, y, 0, 1};
  float eye[4], clip[4];
  Transform(draw.modelView.back(), object, eye);
  Transform(draw.projection.back(), eye, clip);
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  // A w of 0 is taken as 1 to avoid dividing by zero.
  const float w = clip[3] != 0 ? clip[3] : 1;
  draw.rasterPosition[0] = viewport[0] + (clip[0] / w + 1) * 0.5f * viewport[2];
  draw.rasterPosition[1] = viewport[1] + (clip[1] / w + 1) * 0.5f * viewport[3];
  std::memcpy(draw.rasterColour, draw.fixed.colour, sizeof draw.rasterColour);
}

// Only byte lists are drawn. Each byte plus the list base names a list; unknown names are skipped.
// The matrices become an orthographic projection over the viewport for the duration, then the
// stacks, mode and texture binding are put back.
void GLES2CallLists(GLsizei count, GLenum type, const void* lists) {
  if (type != GL_UNSIGNED_BYTE || count <= 0) return;
  // Glyphs are drawn in window coordinates: a projection over the viewport, no modelview.
  GLint viewport[4] = {0, 0, 1, 1};
  glGetIntegerv(GL_VIEWPORT, viewport);
  // Whole stacks are copied so that pushes made by the caller survive.
  const std::vector<TMatrix> modelView = draw.modelView, projection = draw.projection;
  const GLenum matrixMode = draw.matrixMode;
  draw.modelView.assign(1, Identity());
  draw.projection.assign(1, Identity());
  draw.matrixMode = GL_PROJECTION;
  // Goes through GLES2Ortho onto the projection stack, since matrixMode was just set to it.
  GLES2Ortho(viewport[0], viewport[0] + viewport[2], viewport[1], viewport[1] + viewport[3], -1, 1);
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  for (GLsizei i = 0; i < count; ++i) {
    const auto found = draw.lists.find(draw.fixed.listBase + static_cast<const GLubyte*>(lists)[i]);
    if (found == draw.lists.end()) continue;
    for (const TListBitmap& glyph : found->second) {
      if (glyph.texture) {
        // Flooring puts the quad on whole pixels so nearest sampling maps each bit to one pixel.
        const float left = std::floor(draw.rasterPosition[0] - glyph.xOrigin);
        const float bottom = std::floor(draw.rasterPosition[1] - glyph.yOrigin);
        // Each corner is x, y, s, t; t 0 at the bottom meets bitmap row 0, which is the glyph's
        // bottom row.
        const float corners[4][4] = {{left, bottom, 0, 0},
                                     {left + glyph.width, bottom, 1, 0},
                                     {left + glyph.width, bottom + glyph.height, 1, 1},
                                     {left, bottom + glyph.height, 0, 1}};
        std::vector<TVertex> quad;
        for (int corner : {0, 1, 2, 0, 2, 3}) {
          // The current colour goes into the vertex, but the fragment shader paints bitmaps in the
          // raster colour.
          TVertex vertex = CurrentVertex(corners[corner][0], corners[corner][1], 0);
          vertex.texCoord[0] = corners[corner][2];
          vertex.texCoord[1] = corners[corner][3];
          quad.push_back(vertex);
        }
        glBindTexture(GL_TEXTURE_2D, glyph.texture);
        DrawTriangles(quad, true);
      }
      // The advance applies to every glyph, with or without pixels, so spaces still move the text
      // on.
      draw.rasterPosition[0] += glyph.xMove;
      draw.rasterPosition[1] += glyph.yMove;
    }
  }
  glBindTexture(GL_TEXTURE_2D, GLuint(bound));
  draw.modelView = modelView;
  draw.projection = projection;
  draw.matrixMode = matrixMode;
}
