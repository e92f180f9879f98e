#include "tools/datagen/Pictures.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {
constexpr float Pi = 3.14159265358979f;

// The palette of the whole demo.
const TRgb Night = {0.015f, 0.022f, 0.055f};  // deep blue-black
const TRgb Navy = {0.035f, 0.06f, 0.14f};
const TRgb Cyan = {0.12f, 0.85f, 1.0f};
const TRgb Orange = {1.0f, 0.55f, 0.12f};
const TRgb White = {1.0f, 1.0f, 1.0f};
const TRgb Black = {0.0f, 0.0f, 0.0f};

// Full-screen pictures are designed at twice the 800 by 600 window, in window pixels * 2.
constexpr int DesignWidth = 1600;
constexpr int DesignHeight = 1200;

float SmoothStep(float edge0, float edge1, float x) {
  const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

float Gauss(float x, float width) { return std::exp(-(x / width) * (x / width)); }

// Angle difference wrapped to [-pi, pi].
float AngleDelta(float a, float b) {
  float d = std::fmod(a - b, 2 * Pi);
  if (d > Pi) d -= 2 * Pi;
  if (d < -Pi) d += 2 * Pi;
  return d;
}

struct TType {
  TFont SansBold, Sans, Serif, SerifItalic;
  explicit TType(const TFontFiles& files)
      : SansBold(files.SansBold), Sans(files.Sans), Serif(files.Serif), SerifItalic(files.SerifItalic) {}
};

// One line of text as a mask the size of the canvas.
TMask TextMask(const TCanvas& canvas, const TFont& font, const std::string& text, float size, float x,
               float y, TAlign align, float tracking = 0) {
  TMask mask(canvas.Width, canvas.Height);
  font.Draw(mask, text, size, x, y, align, tracking);
  return mask;
}

// Text as light with a soft halo, for pictures the demo adds to the frame.
void AddGlowText(TCanvas& canvas, const TFont& font, const std::string& text, float size, float x,
                 float y, TAlign align, float tracking, TRgb core, TRgb glow, int glowRadius,
                 float glowStrength) {
  const TMask mask = TextMask(canvas, font, text, size, x, y, align, tracking);
  if (glowStrength > 0) {
    TMask halo = mask;
    BlurMask(halo, glowRadius);
    canvas.Add(halo, glow, glowStrength);
  }
  canvas.Add(mask, core);
}

// Text painted over, with a dark soft shadow under it so it reads on any background.
void OverText(TCanvas& canvas, const TFont& font, const std::string& text, float size, float x, float y,
              TAlign align, float tracking, TRgb colour, float shadow = 0.0f) {
  const TMask mask = TextMask(canvas, font, text, size, x, y, align, tracking);
  if (shadow > 0) {
    TMask soft = mask;
    BlurMask(soft, int(size * 0.12f) + 2);
    for (float& v : soft.Value) v = std::min(1.0f, v * 1.6f);
    canvas.Over(soft, Night, shadow);
  }
  canvas.Over(mask, colour);
}

// A horizontal rule whose ends fade out.
TMask Rule(const TCanvas& canvas, float x0, float x1, float y, float thickness) {
  TMask mask(canvas.Width, canvas.Height);
  AddShape(mask, [&](float x, float py) { return BoxDistance(x, py, x0, y - thickness / 2, x1, y + thickness / 2); });
  const float fade = (x1 - x0) * 0.2f;
  for (int py = 0; py < mask.Height; ++py)
    for (int px = 0; px < mask.Width; ++px) {
      const float fx = float(px) + 0.5f;
      mask.At(px, py) *= SmoothStep(x0, x0 + fade, fx) * (1 - SmoothStep(x1 - fade, x1, fx));
    }
  return mask;
}

// Renders a sphere map: env takes a reflected direction in eye space (x right, y up, z towards
// the viewer, unit length). 3 by 3 samples per pixel.
TCanvas SphereMap(int width, int height, const std::function<TRgb(float, float, float)>& env) {
  TCanvas canvas(width, height);
  constexpr int Samples = 3;
  for (int py = 0; py < height; ++py)
    for (int px = 0; px < width; ++px) {
      TRgb sum;
      for (int sy = 0; sy < Samples; ++sy)
        for (int sx = 0; sx < Samples; ++sx) {
          const float s = (float(px) + (float(sx) + 0.5f) / Samples) / float(width);
          const float t = 1.0f - (float(py) + (float(sy) + 0.5f) / Samples) / float(height);
          float u = 2 * s - 1, v = 2 * t - 1;
          const float r2 = u * u + v * v;
          if (r2 > 1) {
            const float r = std::sqrt(r2);
            u /= r;
            v /= r;
          }
          const float nz = std::sqrt(std::max(0.0f, 1 - u * u - v * v));
          sum = Plus(sum, env(2 * nz * u, 2 * nz * v, 2 * nz * nz - 1));
        }
      float* p = canvas.At(px, py);
      p[0] = sum.R / (Samples * Samples);
      p[1] = sum.G / (Samples * Samples);
      p[2] = sum.B / (Samples * Samples);
      p[3] = 1;
    }
  return canvas;
}

// A soft rectangular light in direction space: azimuth and elevation in radians.
float Window(float azimuth, float elevation, float centreAzimuth, float lowElevation, float highElevation,
             float halfWidth, float softness) {
  const float da = std::fabs(AngleDelta(azimuth, centreAzimuth)) - halfWidth;
  const float inside = (1 - SmoothStep(0, softness, da)) * SmoothStep(lowElevation - softness, lowElevation, elevation) *
                       (1 - SmoothStep(highElevation, highElevation + softness, elevation));
  return inside;
}

void Direction(float x, float y, float z, float& azimuth, float& elevation) {
  azimuth = std::atan2(x, z);
  elevation = std::asin(std::clamp(y, -1.0f, 1.0f));
}

// ---- Shared sphere maps ----------------------------------------------------------------

TCanvas DrawWhite(const TFontFiles&, int width, int height) {
  return SphereMap(width, height, [](float x, float y, float z) {
    float azimuth, elevation;
    Direction(x, y, z, azimuth, elevation);
    const TRgb sky = Mix(Rgb(0.80f, 0.87f, 0.95f), Rgb(0.40f, 0.58f, 0.86f), SmoothStep(0.0f, 1.2f, elevation));
    const TRgb ground = Mix(Rgb(0.36f, 0.37f, 0.42f), Rgb(0.06f, 0.07f, 0.11f), SmoothStep(0.0f, -0.9f, elevation));
    TRgb c = Mix(ground, sky, SmoothStep(-0.015f, 0.015f, elevation));
    c = Plus(c, Scale(White, 0.45f * Gauss(elevation, 0.035f)));
    c = Plus(c, Scale(White, 1.2f * Window(azimuth, elevation, 0.9f, 0.30f, 0.75f, 0.22f, 0.05f)));
    c = Plus(c, Scale(White, 1.0f * Window(azimuth, elevation, -2.3f, 0.15f, 0.50f, 0.30f, 0.05f)));
    c = Plus(c, Scale(Orange, 0.7f * Window(azimuth, elevation, 2.6f, -0.04f, 0.06f, 0.6f, 0.08f)));
    c = Plus(c, Scale(Cyan, 0.35f * Window(azimuth, elevation, -0.9f, -0.10f, 0.10f, 0.5f, 0.15f)));
    return c;
  });
}

TCanvas DrawBlack(const TFontFiles&, int width, int height) {
  return SphereMap(width, height, [](float x, float y, float z) {
    float azimuth, elevation;
    Direction(x, y, z, azimuth, elevation);
    const TRgb sky = Mix(Rgb(0.035f, 0.06f, 0.14f), Rgb(0.006f, 0.01f, 0.03f), SmoothStep(0.0f, 1.0f, elevation));
    const TRgb ground = Mix(Rgb(0.02f, 0.025f, 0.04f), Rgb(0.0f, 0.0f, 0.005f), SmoothStep(0.0f, -0.6f, elevation));
    TRgb c = Mix(ground, sky, SmoothStep(-0.02f, 0.02f, elevation));
    c = Plus(c, Scale(Cyan, 0.40f * Gauss(elevation, 0.06f)));
    c = Plus(c, Scale(Rgb(0.8f, 0.95f, 1.0f), 1.1f * Window(azimuth, elevation, 0.7f, 0.25f, 0.65f, 0.08f, 0.03f)));
    c = Plus(c, Scale(Rgb(0.8f, 0.95f, 1.0f), 0.6f * Window(azimuth, elevation, 0.95f, 0.25f, 0.65f, 0.05f, 0.03f)));
    const float spot = Gauss(AngleDelta(azimuth, -2.0f), 0.12f) * Gauss(elevation - 0.12f, 0.08f);
    c = Plus(c, Scale(Orange, 0.9f * spot));
    return c;
  });
}

TCanvas DrawSparking(const TFontFiles&, int width, int height) {
  TCanvas canvas(width, height);
  canvas.Shade([&](float x, float y) {
    const float u = (x / float(width)) * 2 - 1, v = (y / float(height)) * 2 - 1;
    const float r = std::hypot(u, v);
    const float angle = std::atan2(v, u);
    const float rays = std::pow(std::fabs(std::cos(angle * 2)), 40.0f) * Gauss(r, 0.8f) +
                       0.5f * std::pow(std::fabs(std::cos(angle * 2 + Pi / 4)), 60.0f) * Gauss(r, 0.5f);
    const float core = Gauss(r, 0.12f);
    const float halo = Gauss(r, 0.45f) * 0.35f;
    return Plus(Plus(Scale(White, core), Scale(Orange, halo + rays * 0.8f)), Scale(Cyan, 0.3f * rays * Gauss(r, 0.3f)));
  });
  return canvas;
}

// ---- Credits ---------------------------------------------------------------------------

TCanvas DrawCreds(const TFontFiles& files, int width, int height) {
  TType type(files);
  TCanvas canvas(DesignWidth, DesignHeight);
  canvas.Shade([](float, float) { return Black; });
  // A low wash of cyan behind the title; black everywhere else.
  TMask wash(canvas.Width, canvas.Height);
  AddShape(wash, [](float x, float y) { return BoxDistance(x, y, 420, 100, 1180, 230); });
  BlurMask(wash, 60);
  canvas.Add(wash, Cyan, 0.10f);
  AddGlowText(canvas, type.SansBold, "KIVERA 6", 120, 800, 200, TAlign::Centre, 30, White, Cyan, 18, 0.9f);
  AddGlowText(canvas, type.SerifItalic, "invitation intro", 40, 800, 268, TAlign::Centre, 2, Orange, Orange, 8, 0.3f);
  canvas.Add(Rule(canvas, 460, 1140, 305, 3), Cyan, 0.8f);

  const char* labels[3] = {"code", "music", "graphics"};
  const char* names[3] = {"Kivera engine crew", "Kivera sound lab", "Kivera pixel dept"};
  for (int i = 0; i < 3; ++i) {
    const float x = 800 + float(i - 1) * 520;
    AddGlowText(canvas, type.SerifItalic, labels[i], 36, x, 1030, TAlign::Centre, 1, Orange, Orange, 6, 0.3f);
    AddGlowText(canvas, type.SansBold, names[i], 40, x, 1090, TAlign::Centre, 1, White, Cyan, 8, 0.45f);
  }
  canvas.Add(Rule(canvas, 260, 1340, 965, 2), Cyan, 0.5f);
  return Resample(canvas, width, height);
}

TCanvas DrawGreets(const TFontFiles& files, int width, int height) {
  TType type(files);
  // Drawn 1024 by 412 on screen: designed at twice that.
  TCanvas canvas(2048, 824);
  canvas.Shade([](float, float) { return Black; });
  AddGlowText(canvas, type.SerifItalic, "greetings to", 64, 80, 100, TAlign::Left, 2, Orange, Orange, 10, 0.35f);
  canvas.Add(Rule(canvas, 520, 1980, 80, 3), Orange, 0.6f);
  const char* groups[8] = {"Quiet Raster",  "Polygon Orchard", "Zero Page Union", "Cobalt Echo",
                           "Lantern Array", "Static Gardens",  "Moiré Factory",   "Nebula Tapes"};
  for (int i = 0; i < 8; ++i) {
    const float x = i % 2 == 0 ? 80.0f : 1080.0f;
    const float y = 250 + float(i / 2) * 160;
    const TRgb colour = (i / 2 + i) % 2 == 0 ? White : Cyan;
    AddGlowText(canvas, type.SansBold, groups[i], 92, x, y, TAlign::Left, 2, colour, Cyan, 14, 0.5f);
  }
  // Seven overlapping additive copies go over the credits: stored at half strength, the
  // fan stays faint and the credits read through it.
  for (size_t i = 0; i < canvas.Data.size(); i += 4)
    for (size_t c = 0; c < 3; ++c) canvas.Data[i + c] = std::min(canvas.Data[i + c], 1.0f) * 0.5f;
  return Resample(canvas, width, height);
}

TCanvas DrawStand(const TFontFiles& files, int width, int height) {
  TType type(files);
  TCanvas canvas(DesignWidth, DesignHeight);
  // Night sky over dark water; the horizon sits under the place name.
  constexpr float Horizon = 860;
  canvas.Shade([](float x, float y) {
    const float sky = SmoothStep(0, Horizon, y);
    TRgb c = Mix(Rgb(0.005f, 0.008f, 0.025f), Navy, sky);
    c = Plus(c, Scale(Cyan, 0.10f * Gauss(y - Horizon, 60)));
    if (y > Horizon) {
      // Water: dark, with broken horizontal glints of the harbour lights.
      const float depth = (y - Horizon) / (DesignHeight - Horizon);
      const float ripple = FractalNoise(x / 90.0f, (y - Horizon) / 7.0f, 77, 3);
      const float glint = std::pow(ripple, 6.0f) * 2.2f * (1 - depth * 0.6f);
      const float warm = Gauss(x - 1160, 140), cold = Gauss(x - 430, 200);
      c = Mix(Rgb(0.02f, 0.03f, 0.07f), Rgb(0.003f, 0.005f, 0.015f), depth);
      c = Plus(c, Scale(Orange, glint * warm));
      c = Plus(c, Scale(Cyan, glint * cold * 0.7f));
    }
    // A faint grid in the sky, fading upwards.
    const float gx = std::fabs(std::fmod(x, 80.0f) - 40.0f), gy = std::fabs(std::fmod(y, 80.0f) - 40.0f);
    const float line = std::max(Gauss(40 - gx, 1.2f), Gauss(40 - gy, 1.2f));
    if (y < Horizon) c = Plus(c, Scale(Cyan, 0.05f * line * sky));
    return c;
  });
  // The hall on the waterline: a low block of warm windows.
  TMask hall(canvas.Width, canvas.Height);
  AddShape(hall, [](float x, float y) { return BoxDistance(x, y, 1020, Horizon - 70, 1320, Horizon); });
  AddShape(hall, [](float x, float y) { return BoxDistance(x, y, 1060, Horizon - 110, 1180, Horizon - 60); });
  canvas.Over(hall, Rgb(0.01f, 0.012f, 0.03f));
  TMask windows(canvas.Width, canvas.Height);
  for (int i = 0; i < 9; ++i) {
    const float x = 1040 + float(i) * 30;
    AddShape(windows, [&](float px, float py) { return BoxDistance(px, py, x, Horizon - 50, x + 14, Horizon - 30); });
  }
  TMask windowGlow = windows;
  BlurMask(windowGlow, 12);
  canvas.Add(windowGlow, Orange, 0.8f);
  canvas.Add(windows, Rgb(1.0f, 0.75f, 0.35f));

  OverText(canvas, type.SerifItalic, "the sixth Kivera demoparty", 44, 800, 130, TAlign::Centre, 2, Rgb(0.65f, 0.85f, 0.95f));
  TMask title = TextMask(canvas, type.SansBold, "KIVERA 6", 215, 800, 380, TAlign::Centre, 34);
  TMask titleGlow = title;
  BlurMask(titleGlow, 26);
  canvas.Add(titleGlow, Cyan, 0.8f);
  canvas.Over(title, White);
  canvas.Add(Rule(canvas, 330, 1270, 450, 5), Orange, 1.0f);
  OverText(canvas, type.SansBold, "20–22 AUGUST 2027", 96, 800, 570, TAlign::Centre, 8, Orange, 0.6f);
  OverText(canvas, type.SansBold, "HARBOUR HALL, KIVERA", 64, 800, 670, TAlign::Centre, 6, White, 0.6f);
  OverText(canvas, type.SerifItalic, "an old warehouse by the water", 38, 800, 730, TAlign::Centre, 1, Rgb(0.7f, 0.8f, 0.9f), 0.5f);
  OverText(canvas, type.SansBold, "demo · intro · music · graphics · wild", 50, 800, 990, TAlign::Centre, 3, Cyan, 0.8f);
  OverText(canvas, type.SerifItalic, "bring your computer, bring your friends", 46, 800, 1110, TAlign::Centre, 1, White, 0.8f);
  return Resample(canvas, width, height);
}

// ---- Centrifuge ------------------------------------------------------------------------

TCanvas DrawCen(const TFontFiles&, int width, int height) {
  // The round platform under the machine, mapped flat from above: centre of the picture
  // is the axis, the rim touches the picture's edges.
  TCanvas canvas(width * 2, height * 2);
  const float size = float(canvas.Width);
  canvas.Shade([&](float x, float y) {
    const float u = x / size * 2 - 1, v = y / size * 2 - 1;
    const float r = std::hypot(u, v);
    const float angle = std::atan2(v, u);
    const float brushed = FractalNoise(angle * 60, r * 4, 5, 3);
    TRgb c = Mix(Rgb(0.10f, 0.11f, 0.14f), Rgb(0.20f, 0.22f, 0.27f), brushed);
    // Grooves between rings.
    for (float ring : {0.18f, 0.35f, 0.55f, 0.72f, 0.94f}) c = Scale(c, 1 - 0.7f * Gauss(r - ring, 0.006f));
    // Radial ticks on the middle ring.
    if (r > 0.55f && r < 0.72f) {
      const float tick = Gauss(std::sin(angle * 32) , 0.08f);
      c = Plus(c, Scale(Rgb(0.5f, 0.55f, 0.6f), 0.5f * tick));
    }
    // Hazard band: orange and black stripes.
    if (r > 0.75f && r < 0.92f) {
      const float stripe = std::sin(angle * 48 + r * 40) > 0 ? 1.0f : 0.0f;
      c = Mix(Rgb(0.04f, 0.04f, 0.05f), Scale(Orange, 0.9f), stripe);
      c = Scale(c, 0.8f + 0.2f * brushed);
    }
    // Cyan lamps around the hub.
    for (int i = 0; i < 12; ++i) {
      const float a = float(i) * 2 * Pi / 12;
      const float d = std::hypot(u - 0.45f * std::cos(a), v - 0.45f * std::sin(a));
      c = Plus(c, Scale(Cyan, Gauss(d, 0.025f) + 0.4f * Gauss(d, 0.06f)));
    }
    // Hub plate.
    if (r < 0.18f) c = Mix(Rgb(0.25f, 0.27f, 0.32f), Rgb(0.5f, 0.52f, 0.58f), 1 - r / 0.18f);
    if (r > 0.97f) c = Rgb(0.03f, 0.035f, 0.05f);
    return c;
  });
  return Resample(canvas, width, height);
}

TCanvas DrawSb(const TFontFiles&, int width, int height) {
  TCanvas canvas(width, height);
  canvas.Shade([&](float x, float y) {
    const float u = x / float(width) * 2 - 1, v = y / float(height) * 2 - 1;
    const float r = std::hypot(u, v);
    const float rays = std::pow(0.5f + 0.5f * std::cos(std::atan2(v, u) * 12), 8.0f);
    return Plus(Mix(Navy, Night, std::min(1.0f, r)), Scale(Mix(Cyan, Orange, r), rays * Gauss(r, 0.7f) * 0.6f));
  });
  return canvas;
}

TCanvas DrawCentrifugeOverlay(const TFontFiles& files, int width, int height) {
  TType type(files);
  TCanvas canvas(DesignWidth, DesignHeight);
  // Dark bands at the top and bottom, fading into the scene.
  canvas.OverShade([](float, float) { return Night; },
                   [](float, float y) {
                     const float top = 1 - SmoothStep(90, 210, y);
                     const float bottom = SmoothStep(DesignHeight - 210, DesignHeight - 90, y);
                     return 0.82f * std::max(top, bottom);
                   });
  canvas.Over(Rule(canvas, 40, 1560, 150, 3), Cyan, 0.9f);
  canvas.Over(Rule(canvas, 40, 1560, DesignHeight - 150, 3), Cyan, 0.9f);
  // Corner brackets.
  TMask brackets(canvas.Width, canvas.Height);
  for (float cx : {60.0f, 1540.0f})
    for (float cy : {220.0f, 980.0f}) {
      const float dx = cx < 800 ? 60.0f : -60.0f, dy = cy < 600 ? 60.0f : -60.0f;
      AddShape(brackets, [&](float x, float y) { return SegmentDistance(x, y, cx, cy, cx + dx, cy, 2.5f); });
      AddShape(brackets, [&](float x, float y) { return SegmentDistance(x, y, cx, cy, cx, cy + dy, 2.5f); });
    }
  canvas.Over(brackets, Cyan, 0.8f);
  OverText(canvas, type.SansBold, "KIVERA 6", 72, 60, 115, TAlign::Left, 14, White, 0.8f);
  OverText(canvas, type.SansBold, "20–22 AUGUST 2027", 44, 1540, 110, TAlign::Right, 4, Orange, 0.8f);
  OverText(canvas, type.SansBold, "HARBOUR HALL, KIVERA", 40, 60, DesignHeight - 70, TAlign::Left, 4, White, 0.8f);
  OverText(canvas, type.Sans, "demo · intro · music · graphics · wild", 36, 1540, DesignHeight - 70, TAlign::Right, 2, Cyan, 0.8f);
  return Resample(canvas, width, height);
}

// ---- Room ------------------------------------------------------------------------------

TCanvas DrawSky(const TFontFiles&, int width, int height) {
  // Tiles in both directions: the room repeats it around its walls.
  constexpr int Cells = 8;
  TCanvas canvas(width, height);
  const float cellW = float(width) / Cells, cellH = float(height) / Cells;
  canvas.Shade([&](float x, float y) {
    const float haze = FractalNoise(x / cellW, y / cellH, 31, 4, Cells, Cells);
    TRgb c = Mix(Rgb(0.01f, 0.02f, 0.06f), Rgb(0.05f, 0.09f, 0.2f), haze);
    const float gx = std::fmod(x, cellW), gy = std::fmod(y, cellH);
    const float dx = std::min(gx, cellW - gx), dy = std::min(gy, cellH - gy);
    const float line = std::max(Gauss(dx, 1.1f), Gauss(dy, 1.1f));
    const float glow = std::max(Gauss(dx, 6.0f), Gauss(dy, 6.0f));
    c = Plus(c, Scale(Cyan, 0.85f * line + 0.18f * glow));
    // Warm nodes on some crossings; chosen per crossing so the tile stays seamless.
    const int ix = int(std::lround(x / cellW)) % Cells, iy = int(std::lround(y / cellH)) % Cells;
    if (Hash01(uint32_t(ix), uint32_t(iy), 9) < 0.3f) {
      const float node = Gauss(std::hypot(dx, dy), 4.0f);
      c = Plus(c, Scale(Orange, 1.2f * node + 0.3f * Gauss(std::hypot(dx, dy), 14.0f)));
    }
    return c;
  });
  return canvas;
}

TCanvas DrawScene(const TFontFiles& files, int width, int height) {
  // Pulsed over the centre quarter of the screen (400 by 300): designed at twice that.
  TType type(files);
  TCanvas canvas(800, 600);
  canvas.Shade([](float, float) { return Black; });
  TMask ring(canvas.Width, canvas.Height);
  AddShape(ring, [](float x, float y) { return std::fabs(std::hypot((x - 400) * 0.75f, y - 300) - 215) - 5; });
  TMask ringGlow = ring;
  BlurMask(ringGlow, 16);
  canvas.Add(ringGlow, Cyan, 1.2f);
  canvas.Add(ring, Cyan);
  AddGlowText(canvas, type.SansBold, "KIVERA", 92, 400, 333, TAlign::Centre, 10, White, Cyan, 14, 1.0f);
  return Resample(canvas, width, height);
}

TCanvas DrawBorn(const TFontFiles& files, int width, int height) {
  TType type(files);
  TCanvas canvas(800, 600);
  canvas.Shade([](float, float) { return Black; });
  TMask dots(canvas.Width, canvas.Height);
  for (int i = 0; i < 24; ++i) {
    const float a = float(i) * 2 * Pi / 24;
    const float cx = 400 + 340 * std::cos(a), cy = 300 + 255 * std::sin(a);
    AddShape(dots, [&](float x, float y) { return CircleDistance(x, y, cx, cy, 7); });
  }
  TMask dotGlow = dots;
  BlurMask(dotGlow, 10);
  canvas.Add(dotGlow, Orange, 1.0f);
  canvas.Add(dots, Rgb(1.0f, 0.8f, 0.5f));
  AddGlowText(canvas, type.SansBold, "6", 300, 400, 380, TAlign::Centre, 0, Rgb(1.0f, 0.85f, 0.6f), Orange, 24, 1.3f);
  AddGlowText(canvas, type.SansBold, "20–22.08.2027", 40, 400, 465, TAlign::Centre, 4, White, Orange, 8, 0.6f);
  return Resample(canvas, width, height);
}

TCanvas DrawSceneOverlay(const TFontFiles& files, int width, int height) {
  TType type(files);
  TCanvas canvas(DesignWidth, DesignHeight);
  // A panel across the lower third, transparent above it.
  canvas.OverShade([](float, float) { return Night; },
                   [](float x, float y) {
                     const float band = SmoothStep(760, 820, y) * (1 - SmoothStep(1080, 1140, y));
                     return 0.78f * band * (1 - 0.5f * SmoothStep(900, 1600, x));
                   });
  canvas.Over(Rule(canvas, 0, 1400, 800, 4), Orange);
  OverText(canvas, type.SansBold, "COMPETE", 58, 100, 900, TAlign::Left, 18, Orange, 0.6f);
  OverText(canvas, type.SansBold, "demo · intro · music · graphics · wild", 64, 100, 1000, TAlign::Left, 3, White, 0.6f);
  OverText(canvas, type.SerifItalic, "prizes, big screen, all weekend", 40, 100, 1065, TAlign::Left, 1, Cyan, 0.6f);
  return Resample(canvas, width, height);
}

// ---- Glowball --------------------------------------------------------------------------

TCanvas DrawRedCross(const TFontFiles&, int width, int height) {
  // A cross-shaped lamp in the dark. The edges are one even colour, so the picture also
  // tiles as the Metafield floor.
  TCanvas canvas(width, height);
  canvas.Shade([&](float x, float y) {
    const float u = x / float(width) * 2 - 1, v = y / float(height) * 2 - 1;
    const float bar = std::min(std::max(std::fabs(u) - 0.5f, std::fabs(v) - 0.11f),
                               std::max(std::fabs(u) - 0.11f, std::fabs(v) - 0.5f));
    const float cross = 1 - SmoothStep(-0.01f, 0.01f, bar);
    const float glow = std::exp(-std::max(bar, 0.0f) / 0.09f);
    const float r = std::hypot(u, v);
    const float edge = SmoothStep(0.75f, 0.98f, std::max(std::fabs(u), std::fabs(v)));
    TRgb c = Mix(Rgb(0.05f, 0.008f, 0.02f), Rgb(0.02f, 0.01f, 0.025f), std::min(1.0f, r));
    c = Plus(c, Scale(Rgb(0.9f, 0.08f, 0.05f), 0.55f * glow));
    c = Plus(c, Scale(Rgb(1.0f, 0.15f, 0.08f), cross));
    c = Plus(c, Scale(Rgb(0.2f, 0.5f, 0.4f), cross * Gauss(r, 0.25f)));  // white-hot middle
    return Mix(c, Rgb(0.02f, 0.01f, 0.025f), edge);
  });
  return canvas;
}

TCanvas DrawFlush(const TFontFiles&, int width, int height) {
  // Horizontal streaks; tiles left to right (noise period = whole width).
  TCanvas canvas(width, height);
  constexpr int Period = 6;
  canvas.Shade([&](float x, float y) {
    const float fx = x / float(width) * Period;
    const float fy = y / float(height);
    const float streak = FractalNoise(fx, fy * 40, 51, 3, Period, 0);
    const float fine = FractalNoise(fx * 4, fy * 120, 52, 2, Period * 4, 0);
    const float lines = std::pow(streak, 4.0f) * 3 + std::pow(fine, 6.0f) * 2;
    const float middle = Gauss(fy - 0.5f, 0.22f);
    TRgb c = Mix(Navy, Rgb(0.1f, 0.2f, 0.4f), middle);
    c = Plus(c, Scale(Mix(Cyan, White, 0.3f), lines * (0.4f + 0.6f * middle)));
    c = Plus(c, Scale(Orange, 0.9f * Gauss(fy - 0.5f, 0.015f) + 0.25f * Gauss(fy - 0.5f, 0.08f)));
    return c;
  });
  return canvas;
}

// ---- Metafield -------------------------------------------------------------------------

TCanvas DrawLava(const TFontFiles&, int width, int height) {
  return SphereMap(width, height, [](float x, float y, float z) {
    float azimuth, elevation;
    Direction(x, y, z, azimuth, elevation);
    if (y < 0) {
      // Looking down on a crust of cooling lava with glowing cracks.
      const float scale = 1.0f / (-y + 0.08f);
      const float px = x * scale * 1.5f, pz = z * scale * 1.5f;
      const float n = FractalNoise(px + 40, pz + 40, 61, 5);
      const float crack = Gauss(n - 0.5f, 0.035f);
      const float heat = FractalNoise(px * 0.5f + 10, pz * 0.5f + 10, 62, 3);
      TRgb c = Mix(Rgb(0.08f, 0.015f, 0.005f), Rgb(0.25f, 0.05f, 0.01f), heat);
      c = Plus(c, Scale(Orange, 1.3f * crack));
      c = Plus(c, Scale(Rgb(1.0f, 0.9f, 0.5f), 0.8f * crack * heat));
      return Mix(c, Rgb(0.8f, 0.3f, 0.05f), SmoothStep(-0.35f, 0.0f, y));
    }
    const float smoke = FractalNoise(azimuth * 3 + 7, elevation * 6, 63, 4);
    TRgb c = Mix(Rgb(0.6f, 0.2f, 0.04f), Rgb(0.03f, 0.008f, 0.006f), SmoothStep(0.0f, 0.7f, elevation));
    c = Scale(c, 0.6f + 0.6f * smoke);
    c = Plus(c, Scale(Rgb(1.0f, 0.85f, 0.5f), 1.2f * Gauss(AngleDelta(azimuth, 0.6f), 0.2f) * Gauss(elevation - 0.45f, 0.15f)));
    return c;
  });
}

TCanvas DrawMetaballsOverlay(const TFontFiles& files, int width, int height) {
  TType type(files);
  TCanvas canvas(DesignWidth, DesignHeight);
  // A dark vignette toward the corners, clear in the middle.
  canvas.OverShade([](float, float) { return Night; },
                   [](float x, float y) {
                     const float u = (x / DesignWidth) * 2 - 1, v = (y / DesignHeight) * 2 - 1;
                     const float edge = std::max(std::fabs(u), std::fabs(v));
                     return 0.85f * SmoothStep(0.78f, 1.0f, edge) + 0.4f * SmoothStep(1.0f, 1.9f, u * u + v * v);
                   });
  TMask frame(canvas.Width, canvas.Height);
  AddShape(frame, [](float x, float y) {
    return std::fabs(BoxDistance(x, y, 70, 70, DesignWidth - 70, DesignHeight - 70) + 40) - 2.5f;
  });
  canvas.Over(frame, Orange, 0.9f);
  OverText(canvas, type.SansBold, "KIVERA 6  ·  20–22 AUGUST 2027", 46, 800, 160, TAlign::Centre, 6, White, 0.9f);
  OverText(canvas, type.SerifItalic, "bring your computer, bring your friends", 48, 800, 1075, TAlign::Centre, 1, Orange, 0.9f);
  return Resample(canvas, width, height);
}

// ---- Final -----------------------------------------------------------------------------

TCanvas DrawFinal(const TFontFiles& files, int width, int height) {
  // Drawn as eighteen additive copies whose strengths add up to 2.7 once they settle, so
  // the picture is designed at full strength and stored at 1 / 2.7 of it.
  TType type(files);
  TCanvas canvas(DesignWidth, DesignHeight);
  canvas.Shade([](float x, float y) {
    const float u = x / DesignWidth * 2 - 1, v = y / DesignHeight * 2 - 1;
    return Scale(Navy, 0.9f * Gauss(std::hypot(u, v * 0.8f), 0.7f));
  });
  AddGlowText(canvas, type.SansBold, "KIVERA 6", 230, 800, 560, TAlign::Centre, 36, White, Cyan, 24, 1.0f);
  canvas.Add(Rule(canvas, 340, 1260, 625, 5), Orange, 1.0f);
  AddGlowText(canvas, type.SansBold, "20–22 AUGUST 2027", 84, 800, 740, TAlign::Centre, 8, Orange, Orange, 10, 0.4f);
  AddGlowText(canvas, type.SansBold, "HARBOUR HALL, KIVERA", 60, 800, 830, TAlign::Centre, 6, White, Cyan, 8, 0.3f);
  AddGlowText(canvas, type.SerifItalic, "see you there", 52, 800, 960, TAlign::Centre, 2, Cyan, Cyan, 8, 0.4f);
  for (float& value : canvas.Data) value = std::min(value, 1.0f);
  for (size_t i = 0; i < canvas.Data.size(); i += 4)
    for (size_t c = 0; c < 3; ++c) canvas.Data[i + c] /= 2.7f;
  return Resample(canvas, width, height);
}
}  // namespace

const std::vector<TPictureJob>& PictureJobs() {
  static const std::vector<TPictureJob> jobs = {
      {"white.jpg", 512, 512, TPictureFormat::Jpeg, DrawWhite},
      {"black.jpg", 512, 512, TPictureFormat::Jpeg, DrawBlack},
      {"sparking.jpg", 256, 256, TPictureFormat::Jpeg, DrawSparking},
      {"overlays/creds.tga", 1024, 1024, TPictureFormat::TgaRle, DrawCreds},
      {"greets.jpg", 1024, 512, TPictureFormat::Jpeg, DrawGreets},
      {"overlays/stand.jpg", 1024, 1024, TPictureFormat::Jpeg, DrawStand},
      {"cen.jpg", 512, 512, TPictureFormat::Jpeg, DrawCen},
      {"sb.jpg", 256, 256, TPictureFormat::Jpeg, DrawSb},
      {"overlays/centrifuge.tga", 1024, 1024, TPictureFormat::TgaRle, DrawCentrifugeOverlay},
      {"sky.jpg", 512, 512, TPictureFormat::Jpeg, DrawSky},
      {"scene.jpg", 512, 512, TPictureFormat::Jpeg, DrawScene},
      {"born.jpg", 512, 512, TPictureFormat::Jpeg, DrawBorn},
      {"overlays/scene.tga", 1024, 512, TPictureFormat::Tga, DrawSceneOverlay},
      {"redcross.jpg", 512, 512, TPictureFormat::Jpeg, DrawRedCross},
      {"flush.jpg", 512, 256, TPictureFormat::Jpeg, DrawFlush},
      {"lava.jpg", 512, 512, TPictureFormat::Jpeg, DrawLava},
      {"overlays/metaballs.tga", 1024, 1024, TPictureFormat::TgaRle, DrawMetaballsOverlay},
      {"overlays/final.jpg", 1024, 1024, TPictureFormat::Jpeg, DrawFinal},
  };
  return jobs;
}

std::vector<uint8_t> RenderPicture(const TPictureJob& job, const TFontFiles& fonts) {
  const TCanvas canvas = job.Draw(fonts, job.Width, job.Height);
  switch (job.Format) {
    case TPictureFormat::Jpeg: return EncodeJpeg(ToImage(canvas, 3, true), 90);
    case TPictureFormat::Tga: return EncodeTga(ToImage(canvas, 4, false), false);
    case TPictureFormat::TgaRle: return EncodeTga(ToImage(canvas, 4, false), true);
  }
  return {};
}
