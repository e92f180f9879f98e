// Canvas: float pictures for the generator, with FreeType text.
//
// A TCanvas holds premultiplied R, G, B, A in 0..1 (values above 1 are allowed while
// drawing and clipped on output), top row first, x right, y down, pixel centres at +0.5.
// A TMask is one coverage channel used to paint with: text, shapes, blurred glows.
// Pictures are drawn at a design size and resampled by area to the file's size, which
// also antialiases shapes. Colours are the picture's own (sRGB) values; no linearisation.
// Does not: share FreeType objects between threads (each TFont has its own library).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/Picture.h"

struct TRgb {
  float R = 0, G = 0, B = 0;
};
TRgb Rgb(float r, float g, float b);
TRgb Mix(TRgb a, TRgb b, float t);  // a at t = 0, b at t = 1
TRgb Scale(TRgb c, float s);
TRgb Plus(TRgb a, TRgb b);

struct TMask {
  int Width = 0, Height = 0;
  std::vector<float> Value;  // Width * Height
  TMask() = default;
  TMask(int width, int height) : Width(width), Height(height), Value(size_t(width) * size_t(height), 0.0f) {}
  float& At(int x, int y) { return Value[size_t(y) * size_t(Width) + size_t(x)]; }
  float At(int x, int y) const { return Value[size_t(y) * size_t(Width) + size_t(x)]; }
};

// Box blur three times over (close to a Gaussian of sigma ~ radius / 1.2); edges clamp.
void BlurMask(TMask& mask, int radius);
// mask := max(mask, shape) where shape is a filled region given by a signed distance in
// pixels (negative inside); the edge is antialiased over one pixel.
void AddShape(TMask& mask, const std::function<float(float x, float y)>& signedDistance);
float BoxDistance(float x, float y, float x0, float y0, float x1, float y1);  // axis-aligned box
float CircleDistance(float x, float y, float cx, float cy, float radius);
float SegmentDistance(float x, float y, float ax, float ay, float bx, float by, float halfWidth);

class TCanvas {
 public:
  int Width = 0, Height = 0;
  std::vector<float> Data;  // premultiplied R, G, B, A per pixel

  TCanvas(int width, int height);  // transparent black
  float* At(int x, int y) { return &Data[(size_t(y) * size_t(Width) + size_t(x)) * 4]; }
  const float* At(int x, int y) const { return &Data[(size_t(y) * size_t(Width) + size_t(x)) * 4]; }

  // Every pixel := shader(x, y) as an opaque colour; x, y are pixel centres.
  void Shade(const std::function<TRgb(float x, float y)>& shader);
  // Paints colour over the canvas with the mask as coverage, times opacity ("over").
  void Over(const TMask& mask, TRgb colour, float opacity = 1.0f);
  // Adds light: colour times mask times strength into R, G, B; alpha untouched.
  void Add(const TMask& mask, TRgb colour, float strength = 1.0f);
  // Paints a per-pixel colour and opacity over the canvas ("over").
  void OverShade(const std::function<TRgb(float x, float y)>& colour,
                 const std::function<float(float x, float y)>& opacity);
};

// Area-weighted resampling to any size (premultiplied, so alpha edges do not darken).
TCanvas Resample(const TCanvas& source, int width, int height);
// 8-bit pixels, straight (not premultiplied) colour; channels 3 or 4. Dither adds half a
// step of fixed noise, which breaks up banding in dark gradients (and runs in RLE files).
TImage ToImage(const TCanvas& canvas, int channels, bool dither);

// Smooth value noise in [0, 1]; a period > 0 makes it tile along that axis with that period
// (in lattice units).
float ValueNoise(float x, float y, uint32_t seed, int periodX = 0, int periodY = 0);
// Sum of octaves of ValueNoise, normalised to [0, 1]; periods as for the first octave.
float FractalNoise(float x, float y, uint32_t seed, int octaves, int periodX = 0, int periodY = 0);
// Deterministic hash of integers to [0, 1).
float Hash01(uint32_t a, uint32_t b = 0, uint32_t c = 0);

enum class TAlign { Left, Centre, Right };

// The largest font file read: big CJK collections are about 30 MiB.
constexpr uint64_t MaxFontFileBytes = uint64_t(64) << 20;

class TFont {
 public:
  // Reads a regular file of at most MaxFontFileBytes; throws std::runtime_error with the
  // reason ("not a regular file", "not a font file FreeType can read", ...) otherwise.
  explicit TFont(const std::string& path);
  ~TFont();
  TFont(const TFont&) = delete;
  TFont& operator=(const TFont&) = delete;

  // Advance width in pixels of UTF-8 text at size pixels per em, with tracking pixels added
  // between letters.
  float Measure(const std::string& text, float size, float tracking = 0) const;
  // Renders into mask (coverage added, clipped to 1) with the baseline at y; x is the left
  // edge, centre or right edge by align.
  void Draw(TMask& mask, const std::string& text, float size, float x, float y,
            TAlign align = TAlign::Left, float tracking = 0) const;
  // Code points of UTF-8 text the face has no glyph for (drawn as its empty box), each once.
  std::vector<uint32_t> MissingCharacters(const std::string& text) const;
  const std::string& Path() const;

 private:
  struct TImpl;
  TImpl* impl_;
};

// Path of a font file of the machine: family such as "DejaVu Sans", style such as "Bold".
// Found through fontconfig; throws std::runtime_error unless the match is of that family
// (fontconfig would otherwise hand back any face it has).
std::string FindFontFile(const std::string& family, const std::string& style);
