/*
 * Float picture tools for the data generator. Signed-distance helpers and AddShape build coverage
 * masks, BlurMask softens them, and TCanvas paints masks or per-pixel shaders onto a premultiplied
 * RGBA buffer. Resample scales a finished canvas by area, and ToImage turns it into 8-bit pixels,
 * optionally dithered with Hash01 noise, the same hash behind ValueNoise and FractalNoise. TFont
 * keeps a font file in memory for FreeType and renders UTF-8 text into masks. Measure and Draw
 * share the same advance, kerning and tracking rules, so alignment matches what is drawn.
 * FindFontFile locates a font file through fontconfig.
 */
#include "tools/datagen/Canvas.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <stdexcept>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "platform/Files.h"

TRgb Rgb(float r, float g, float b) { return {r, g, b}; }
TRgb Mix(TRgb a, TRgb b, float t) {
  return {a.R + (b.R - a.R) * t, a.G + (b.G - a.G) * t, a.B + (b.B - a.B) * t};
}
TRgb Scale(TRgb c, float s) { return {c.R * s, c.G * s, c.B * s}; }
TRgb Plus(TRgb a, TRgb b) { return {a.R + b.R, a.G + b.G, a.B + b.B}; }

namespace {
// One box pass along rows (step 1) or columns (step Width), with clamped edges.
void BoxPass(std::vector<float>& values, std::vector<float>& scratch, int count, int lines,
             size_t step, size_t lineStep, int radius) {
  // Radius 2 averages 5 samples, so each one weighs 1/5.
  const float scale = 1.0f / float(2 * radius + 1);
  for (int line = 0; line < lines; ++line) {
    float* base = values.data() + size_t(line) * lineStep;
    // The line is copied first because base is overwritten in place while the window still needs
    // the old values ahead of it.
    for (int i = 0; i < count; ++i) scratch[size_t(i)] = base[size_t(i) * step];
    // Indices past either end read the end sample, so edges extend rather than fade toward zero.
    auto at = [&](int i) { return scratch[size_t(std::clamp(i, 0, count - 1))]; };
    float sum = 0;
    for (int i = -radius; i <= radius; ++i) sum += at(i);
    for (int i = 0; i < count; ++i) {
      base[size_t(i) * step] = sum * scale;
      // Slides the window one sample by adding the sample that enters on the right and dropping
      // the one that leaves on the left; with radius 1, the sum for i = 1 then covers samples 0, 1
      // and 2.
      sum += at(i + radius + 1) - at(i - radius);
    }
  }
}

uint32_t HashInts(uint32_t a, uint32_t b, uint32_t c) {
  // Combines the three inputs, then alternates xor-shifts and multiplies to spread each input's
  // bits across the whole word.
  uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ (c + 0x165667B1u) * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return h;
}

int Wrap(int value, int period) {
  if (period <= 0) return value;
  // C++ % keeps the sign of value, so Wrap(-1, 4) first gives -1 and returns 3; a period of 0 or
  // less means no tiling.
  const int r = value % period;
  return r < 0 ? r + period : r;
}

// UTF-8 to code points; malformed bytes become U+FFFD.
std::vector<uint32_t> DecodeUtf8(const std::string& text) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte gives the number of continuation bytes: 0xxxxxxx none, 110xxxxx one, 1110xxxx
    // two, 11110xxx three; anything else, such as a stray continuation byte, gives -1.
    const int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    // A sequence cut off by the end of the text also becomes U+FFFD; only one byte is skipped, so
    // the bytes after it are decoded afresh.
    if (extra < 0 || i + size_t(extra) >= text.size()) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // Keeps the payload bits of the lead byte: 0x3F >> 1 = 0x1F for two bytes, 0x0F for three,
    // 0x07 for four.
    uint32_t code = extra == 0 ? c : c & (0x3Fu >> extra);
    for (int k = 1; k <= extra; ++k)
      code = code << 6 | (static_cast<unsigned char>(text[i + size_t(k)]) & 0x3Fu);
    out.push_back(code);
    i += size_t(extra) + 1;
  }
  return out;
}
}  // namespace

void BlurMask(TMask& mask, int radius) {
  if (radius <= 0 || mask.Value.empty()) return;
  // Only the region around what is drawn can change: blur that, padded by the blur's reach.
  int x0 = mask.Width, y0 = mask.Height, x1 = -1, y1 = -1;
  for (int y = 0; y < mask.Height; ++y)
    for (int x = 0; x < mask.Width; ++x)
      if (mask.At(x, y) != 0) {
        x0 = std::min(x0, x), x1 = std::max(x1, x);
        y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
  // An all-zero mask leaves x1 at -1, so there is nothing to blur.
  if (x1 < 0) return;
  // Each of the three passes per axis spreads a value by radius pixels, so the padding of 3 *
  // radius plus one covers the blur's reach; radius 2 pads by 7.
  const int reach = 3 * radius + 1;
  x0 = std::max(0, x0 - reach), y0 = std::max(0, y0 - reach);
  x1 = std::min(mask.Width - 1, x1 + reach), y1 = std::min(mask.Height - 1, y1 + reach);
  // The padding exceeds the reach, so the region's border pixels stay zero and its clamped edges
  // read the same zeros the full mask has there; where the region meets the mask's border, that
  // border clamps as before.
  TMask region(x1 - x0 + 1, y1 - y0 + 1);
  for (int y = 0; y < region.Height; ++y)
    for (int x = 0; x < region.Width; ++x) region.At(x, y) = mask.At(x0 + x, y0 + y);
  // One scratch buffer serves both row and column passes, so it takes the longer side.
  std::vector<float> scratch(size_t(std::max(region.Width, region.Height)));
  for (int pass = 0; pass < 3; ++pass) {
    // For rows, samples lie 1 apart and lines Width apart; the column call swaps the two strides.
    BoxPass(region.Value, scratch, region.Width, region.Height, 1, size_t(region.Width), radius);
    BoxPass(region.Value, scratch, region.Height, region.Width, size_t(region.Width), 1, radius);
  }
  for (int y = 0; y < region.Height; ++y)
    for (int x = 0; x < region.Width; ++x) mask.At(x0 + x, y0 + y) = region.At(x, y);
}

void AddShape(TMask& mask, const std::function<float(float, float)>& signedDistance) {
  for (int y = 0; y < mask.Height; ++y)
    for (int x = 0; x < mask.Width; ++x) {
      // Distances are taken at pixel centres.
      const float d = signedDistance(float(x) + 0.5f, float(y) + 0.5f);
      // Distance -0.5 gives full coverage, 0 (the edge itself) gives 0.5, and +0.5 gives none.
      const float coverage = std::clamp(0.5f - d, 0.0f, 1.0f);
      float& value = mask.At(x, y);
      // Taking the maximum makes overlapping shapes form a union instead of adding up.
      value = std::max(value, coverage);
    }
}

float BoxDistance(float x, float y, float x0, float y0, float x1, float y1) {
  const float cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f;
  const float hx = (x1 - x0) * 0.5f, hy = (y1 - y0) * 0.5f;
  // dx and dy measure how far the point lies beyond each half-size; both are negative inside.
  const float dx = std::fabs(x - cx) - hx, dy = std::fabs(y - cy) - hy;
  const float outside = std::hypot(std::max(dx, 0.0f), std::max(dy, 0.0f));
  // Outside, this is the Euclidean distance to the nearest edge or corner; inside, it is the
  // nearest edge as a negative number. For box 0..10, point (5, 5) gives -5 and point (13, 14)
  // gives hypot(3, 4) = 5.
  return outside + std::min(std::max(dx, dy), 0.0f);
}

float CircleDistance(float x, float y, float cx, float cy, float radius) {
  return std::hypot(x - cx, y - cy) - radius;
}

float SegmentDistance(float x, float y, float ax, float ay, float bx, float by, float halfWidth) {
  const float px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
  const float lengthSquared = dx * dx + dy * dy;
  // t projects the point onto the segment, clamped to its ends; a zero-length segment is measured
  // from point a alone.
  const float t = lengthSquared > 0 ? std::clamp((px * dx + py * dy) / lengthSquared, 0.0f, 1.0f) : 0.0f;
  // Subtracting halfWidth turns the line into a capsule that is twice that thick.
  return std::hypot(px - dx * t, py - dy * t) - halfWidth;
}

// The zero-filled Data is what lets Resample accumulate weights with +=.
TCanvas::TCanvas(int width, int height)
    : Width(width), Height(height), Data(size_t(width) * size_t(height) * 4, 0.0f) {}

void TCanvas::Shade(const std::function<TRgb(float, float)>& shader) {
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x) {
      const TRgb c = shader(float(x) + 0.5f, float(y) + 0.5f);
      float* p = At(x, y);
      p[0] = c.R;
      p[1] = c.G;
      p[2] = c.B;
      p[3] = 1.0f;
    }
}

void TCanvas::Over(const TMask& mask, TRgb colour, float opacity) {
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x) {
      // Mask or opacity values above 1 are capped at full coverage.
      const float a = std::clamp(mask.At(x, y) * opacity, 0.0f, 1.0f);
      if (a <= 0) continue;
      float* p = At(x, y);
      // Colour is straight, so multiplying it by a makes it premultiplied before the existing
      // pixel is weighted by 1 - a.
      p[0] = colour.R * a + p[0] * (1 - a);
      p[1] = colour.G * a + p[1] * (1 - a);
      p[2] = colour.B * a + p[2] * (1 - a);
      p[3] = a + p[3] * (1 - a);
    }
}

void TCanvas::Add(const TMask& mask, TRgb colour, float strength) {
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x) {
      const float v = mask.At(x, y) * strength;
      if (v == 0) continue;
      float* p = At(x, y);
      // Results may exceed 1; ToImage clips them.
      p[0] += colour.R * v;
      p[1] += colour.G * v;
      p[2] += colour.B * v;
    }
}

void TCanvas::OverShade(const std::function<TRgb(float, float)>& colour,
                        const std::function<float(float, float)>& opacity) {
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x) {
      const float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
      // Opacity is evaluated first, so the colour shader runs only where something shows.
      const float a = std::clamp(opacity(fx, fy), 0.0f, 1.0f);
      if (a <= 0) continue;
      const TRgb c = colour(fx, fy);
      float* p = At(x, y);
      p[0] = c.R * a + p[0] * (1 - a);
      p[1] = c.G * a + p[1] * (1 - a);
      p[2] = c.B * a + p[2] * (1 - a);
      p[3] = a + p[3] * (1 - a);
    }
}

TCanvas Resample(const TCanvas& source, int width, int height) {
  // Separable: each output cell averages the source interval it covers, partial pixels weighted.
  auto weights = [](int sourceSize, int targetSize) {
    std::vector<std::vector<std::pair<int, float>>> table(static_cast<size_t>(targetSize));
    // step is the number of source pixels per output cell.
    const double step = double(sourceSize) / double(targetSize);
    for (int i = 0; i < targetSize; ++i) {
      const double a = i * step, b = (i + 1) * step;
      for (int s = int(std::floor(a)); s < int(std::ceil(b)) && s < sourceSize; ++s) {
        // With source 3 and target 2, step is 1.5: cell 0 covers [0, 1.5), giving pixel 0 a weight
        // of 1/1.5 = 0.667 and pixel 1 a weight of 0.5/1.5 = 0.333.
        const double overlap = std::min(b, double(s + 1)) - std::max(a, double(s));
        // Dividing by step makes each cell's weights sum to 1; the 1e-9 floor drops slivers that
        // rounding leaves at exact boundaries.
        if (overlap > 1e-9) table[size_t(i)].push_back({s, float(overlap / step)});
      }
    }
    return table;
  };
  const auto columns = weights(source.Width, width);
  const auto rows = weights(source.Height, height);
  // The horizontal pass works at full source height, and the vertical pass then reduces its rows.
  TCanvas horizontal(width, source.Height);
  for (int y = 0; y < source.Height; ++y)
    for (int x = 0; x < width; ++x) {
      float* out = horizontal.At(x, y);
      for (const auto& [s, w] : columns[size_t(x)]) {
        const float* in = source.At(s, y);
        for (int c = 0; c < 4; ++c) out[c] += in[c] * w;
      }
    }
  TCanvas result(width, height);
  for (int y = 0; y < height; ++y)
    for (const auto& [s, w] : rows[size_t(y)])
      for (int x = 0; x < width; ++x) {
        const float* in = horizontal.At(x, s);
        float* out = result.At(x, y);
        for (int c = 0; c < 4; ++c) out[c] += in[c] * w;
      }
  return result;
}

TImage ToImage(const TCanvas& canvas, int channels, bool dither) {
  TImage image;
  image.Width = canvas.Width;
  image.Height = canvas.Height;
  image.Channels = channels;
  image.Pixels.resize(size_t(canvas.Width) * size_t(canvas.Height) * size_t(channels));
  auto byte = [](float v, float noise) {
    // The value is rounded, then clamped, so 1.2 becomes 306 and then 255.
    return uint8_t(std::clamp(std::lround(v * 255.0f + noise), 0L, 255L));
  };
  for (int y = 0; y < canvas.Height; ++y)
    for (int x = 0; x < canvas.Width; ++x) {
      const float* p = canvas.At(x, y);
      const float alpha = std::clamp(p[3], 0.0f, 1.0f);
      uint8_t* q = &image.Pixels[(size_t(y) * size_t(canvas.Width) + size_t(x)) * size_t(channels)];
      // Opaque output keeps the light as painted; with alpha, colour is un-premultiplied.
      const float unpremultiply = channels == 4 ? (alpha > 1e-6f ? 1.0f / alpha : 0.0f) : 1.0f;
      // Noise lies in [-0.5, 0.5) and is fixed by the pixel's coordinates; transparent pixels get
      // none, so they stay 0.
      const float noise = dither && alpha > 0 ? Hash01(uint32_t(x), uint32_t(y), 0xD1u) - 0.5f : 0.0f;
      for (int c = 0; c < 3; ++c) q[c] = byte(p[c] * unpremultiply, noise);
      if (channels == 4) q[3] = byte(alpha, 0.0f);
    }
  return image;
}

float Hash01(uint32_t a, uint32_t b, uint32_t c) {
  // The top 24 bits times 2^-24 are exact in a float, so the largest result is (2^24 - 1) / 2^24,
  // just below 1.
  return float(HashInts(a, b, c) >> 8) * (1.0f / 16777216.0f);
}

float ValueNoise(float x, float y, uint32_t seed, int periodX, int periodY) {
  const float fx = std::floor(x), fy = std::floor(y);
  const int ix = int(fx), iy = int(fy);
  const float tx = x - fx, ty = y - fy;
  // The smoothstep 3t² - 2t³ has zero slope at lattice points, so cells join without creases; t =
  // 0.5 still gives 0.5.
  const float sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
  auto corner = [&](int cx, int cy) {
    // With periodX 4, corner 4 reads the same hash as corner 0, which makes the noise tile.
    return Hash01(uint32_t(Wrap(cx, periodX)), uint32_t(Wrap(cy, periodY)), seed);
  };
  const float a = corner(ix, iy), b = corner(ix + 1, iy);
  const float c = corner(ix, iy + 1), d = corner(ix + 1, iy + 1);
  const float top = a + (b - a) * sx, bottom = c + (d - c) * sx;
  return top + (bottom - top) * sy;
}

float FractalNoise(float x, float y, uint32_t seed, int octaves, int periodX, int periodY) {
  float sum = 0, amplitude = 1, total = 0;
  int frequency = 1;
  for (int i = 0; i < octaves; ++i) {
    // Octave i has frequency 2^i and amplitude 0.5^i; the seed offset gives each octave its own
    // lattice, and the period is scaled by the frequency so every octave repeats at the same
    // distance in x and y.
    sum += ValueNoise(x * float(frequency), y * float(frequency), seed + uint32_t(i) * 101u,
                      periodX * frequency, periodY * frequency) * amplitude;
    total += amplitude;
    amplitude *= 0.5f;
    frequency *= 2;
  }
  // Dividing by the amplitude total keeps the result in [0, 1]; three octaves have a total of
  // 1.75.
  return sum / total;
}

struct TFont::TImpl {
  FT_Library Library = nullptr;
  FT_Face Face = nullptr;
  // FreeType reads from this buffer without copying it, so Bytes must stay unchanged while Face
  // lives.
  std::vector<uint8_t> Bytes;  // the whole file: FreeType reads the face from here
  std::string Path;
};

TFont::TFont(const std::string& path) : impl_(new TImpl) {
  impl_->Path = path;
  // Read here, bounded and only from a regular file: FreeType opening the path itself would
  // wait on a FIFO for ever.
  std::string problem;
  if (!ReadFileBytes(path, impl_->Bytes, MaxFontFileBytes))
    problem = errno == EFBIG ? "larger than " + std::to_string(MaxFontFileBytes >> 20) + " MiB" : FileErrorText(errno);
  else if (FT_Init_FreeType(&impl_->Library) != 0 ||
           FT_New_Memory_Face(impl_->Library, impl_->Bytes.data(), FT_Long(impl_->Bytes.size()), 0, &impl_->Face) != 0)
    problem = "not a font file FreeType can read";
  // A constructor that throws never runs the destructor, so the library and the TImpl are freed
  // here.
  if (!problem.empty()) {
    if (impl_->Library) FT_Done_FreeType(impl_->Library);
    delete impl_;
    throw std::runtime_error(problem);
  }
}

const std::string& TFont::Path() const { return impl_->Path; }

std::vector<uint32_t> TFont::MissingCharacters(const std::string& text) const {
  std::vector<uint32_t> missing;
  // Glyph index 0 means no glyph; the linear search keeps each code once, in order of first
  // appearance.
  for (uint32_t code : DecodeUtf8(text))
    if (FT_Get_Char_Index(impl_->Face, code) == 0 && std::find(missing.begin(), missing.end(), code) == missing.end())
      missing.push_back(code);
  return missing;
}

TFont::~TFont() {
  // The face is released before the library that owns it.
  FT_Done_Face(impl_->Face);
  FT_Done_FreeType(impl_->Library);
  delete impl_;
}

float TFont::Measure(const std::string& text, float size, float tracking) const {
  FT_Face face = impl_->Face;
  // Sizes are 26.6 fixed point, so 12.5 becomes 800; at 72 dpi one point is one pixel.
  FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(size * 64)), 72, 72);
  // Clears any offset on the shared face, so the loaded advances carry no shift.
  FT_Set_Transform(face, nullptr, nullptr);
  const std::vector<uint32_t> codes = DecodeUtf8(text);
  float width = 0;
  FT_UInt previous = 0;
  for (size_t i = 0; i < codes.size(); ++i) {
    const FT_UInt glyph = FT_Get_Char_Index(face, codes[i]);
    // Kerning applies only between two glyphs the face has.
    if (previous && glyph && FT_HAS_KERNING(face)) {
      FT_Vector kern;
      FT_Get_Kerning(face, previous, glyph, FT_KERNING_UNFITTED, &kern);
      width += float(kern.x) / 64.0f;
    }
    // No hinting and unfitted kerning keep fractional widths, matching Draw's fractional pen; a
    // missing glyph still counts with its box's advance.
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING) == 0) width += float(face->glyph->advance.x) / 64.0f;
    // Tracking goes between letters only: 5 letters with tracking 2 add 8.
    if (i + 1 < codes.size()) width += tracking;
    previous = glyph;
  }
  return width;
}

void TFont::Draw(TMask& mask, const std::string& text, float size, float x, float y, TAlign align,
                 float tracking) const {
  const float width = Measure(text, size, tracking);
  // Centred text of width 40 at x = 100 starts its pen at 80.
  float penX = align == TAlign::Left ? x : align == TAlign::Centre ? x - width * 0.5f : x - width;
  FT_Face face = impl_->Face;
  FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(size * 64)), 72, 72);
  const std::vector<uint32_t> codes = DecodeUtf8(text);
  FT_UInt previous = 0;
  // The baseline snaps to a whole row, and the fraction moves into the outline shift.
  const int baseline = int(std::floor(y));
  const float penY = y - float(baseline);
  for (size_t i = 0; i < codes.size(); ++i) {
    const FT_UInt glyph = FT_Get_Char_Index(face, codes[i]);
    if (previous && glyph && FT_HAS_KERNING(face)) {
      FT_Vector kern;
      FT_Get_Kerning(face, previous, glyph, FT_KERNING_UNFITTED, &kern);
      penX += float(kern.x) / 64.0f;
    }
    // The fractional pen position goes into the outline so letters keep even spacing.
    const int originX = int(std::floor(penX));
    // Pen 12.75 and y 10.25 give origin 12 with shift (48, -16) in 26.6 units; the y shift is
    // negative because FreeType's y points up while mask rows go down.
    FT_Vector delta{FT_Pos(std::lround((penX - float(originX)) * 64)), FT_Pos(std::lround(-penY * 64))};
    FT_Set_Transform(face, nullptr, &delta);
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_RENDER) == 0) {
      const FT_GlyphSlot slot = face->glyph;
      const FT_Bitmap& bitmap = slot->bitmap;
      for (unsigned row = 0; row < bitmap.rows; ++row)
        for (unsigned column = 0; column < bitmap.width; ++column) {
          const int px = originX + slot->bitmap_left + int(column);
          // bitmap_top counts up from the baseline, while mask rows count down.
          const int py = baseline - slot->bitmap_top + int(row);
          if (px < 0 || py < 0 || px >= mask.Width || py >= mask.Height) continue;
          // pitch is the byte stride of a row, and each byte is one pixel's 8-bit coverage.
          const float coverage = float(bitmap.buffer[long(row) * bitmap.pitch + long(column)]) / 255.0f;
          float& value = mask.At(px, py);
          // Overlapping glyphs add coverage, capped at 1.
          value = std::min(1.0f, value + coverage);
        }
      // The advance is added only for a glyph that loaded; tracking below is added either way.
      penX += float(slot->advance.x) / 64.0f;
    }
    penX += tracking;
    previous = glyph;
  }
  // Resets the shift so later loads on this face are not offset.
  FT_Set_Transform(face, nullptr, nullptr);
}

std::string FindFontFile(const std::string& family, const std::string& style) {
  std::string found;
  if (FcInit()) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddString(pattern, FC_STYLE, reinterpret_cast<const FcChar8*>(style.c_str()));
    // Substitution fills in defaults so that FcFontMatch scores a complete pattern.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // The match is the closest face available, possibly of another family, hence the family check
    // below.
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    if (match) {
      FcChar8* file = nullptr;
      FcChar8* matchedFamily = nullptr;
      if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
          FcPatternGetString(match, FC_FAMILY, 0, &matchedFamily) == FcResultMatch &&
          FcStrCmpIgnoreCase(matchedFamily, reinterpret_cast<const FcChar8*>(family.c_str())) == 0)
        found = reinterpret_cast<const char*>(file);
      FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
  }
  // Also reached when FcInit fails.
  if (found.empty()) throw std::runtime_error("font: no " + family + " " + style + " on this machine");
  return found;
}
