#include "tools/datagen/Pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "engine/JPEG.h"
#include "engine/TGA.h"

namespace {
constexpr float Pi = 3.14159265358979f;

// Light, not a colour of the palette: windows and hot cores stay white in any invitation.
const TRgb White = {1.0f, 1.0f, 1.0f};
const TRgb Black = {0.0f, 0.0f, 0.0f};

TRgb ToRgb(const TColour& c) { return {c[0], c[1], c[2]}; }

// The invitation's palette under the names the pictures were designed with.
struct TLook {
  TRgb Night, Navy, Cyan, Orange, Ink;
  explicit TLook(const TInvitation& invitation)
      : Night(ToRgb(invitation.Background)),
        Navy(ToRgb(invitation.Haze)),
        Cyan(ToRgb(invitation.Main)),
        Orange(ToRgb(invitation.Accent)),
        Ink(ToRgb(invitation.Text)) {}
};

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

// A noise seed of the picture, moved by the invitation's seed (0 keeps it).
uint32_t Seeded(const TArt& art, uint32_t seed) { return seed ^ (art.Invitation.PictureSeed * 0x9E3779B9u); }

struct TType {
  TFont SansBold, Sans, SerifItalic;
  explicit TType(const TFontFiles& files) : SansBold(files.Title), Sans(files.Body), SerifItalic(files.Small) {}
};

// Characters the font lacks show as its empty box: noted, as a line made smaller is.
void NoteMissingGlyphs(TArt& art, const TFont& font, const std::string& text) {
  const std::vector<uint32_t> missing = font.MissingCharacters(text);
  if (missing.empty()) return;
  std::string codes;
  for (uint32_t code : missing) {
    char name[16];
    std::snprintf(name, sizeof name, "%sU+%04X", codes.empty() ? "" : ", ", unsigned(code));
    codes += name;
  }
  const std::string file = font.Path().substr(font.Path().find_last_of('/') + 1);
  art.Notes.push_back(art.Picture + ": '" + text + "' has characters " + file + " lacks (" + codes +
                      "), drawn as empty boxes");
}

// Shrinks size and tracking together until the line is at most maxWidth wide; notes it.
// Every line of text the pictures draw passes here.
void FitWidth(TArt& art, const TFont& font, const std::string& text, float& size, float& tracking, float maxWidth) {
  NoteMissingGlyphs(art, font, text);
  float width = font.Measure(text, size, tracking);
  if (width <= maxWidth) return;
  const float wanted = size;
  for (int round = 0; round < 40 && width > maxWidth && size > 1; ++round) {
    const float factor = std::min(0.99f, maxWidth / width);
    size *= factor;
    tracking *= factor;
    width = font.Measure(text, size, tracking);
  }
  char note[64];
  std::snprintf(note, sizeof note, " drawn at %.0f of %.0f px to fit", double(size), double(wanted));
  art.Notes.push_back(art.Picture + ": '" + text + "'" + note);
}

// One line of text as a mask the size of the canvas.
TMask TextMask(const TCanvas& canvas, const TFont& font, const std::string& text, float size, float x,
               float y, TAlign align, float tracking = 0) {
  TMask mask(canvas.Width, canvas.Height);
  font.Draw(mask, text, size, x, y, align, tracking);
  return mask;
}

// Text as light with a soft halo, for pictures the demo adds to the frame; at most maxWidth wide.
void AddGlowText(TArt& art, TCanvas& canvas, const TFont& font, const std::string& text, float size, float x,
                 float y, TAlign align, float tracking, TRgb core, TRgb glow, int glowRadius,
                 float glowStrength, float maxWidth) {
  FitWidth(art, font, text, size, tracking, maxWidth);
  const TMask mask = TextMask(canvas, font, text, size, x, y, align, tracking);
  if (glowStrength > 0) {
    TMask halo = mask;
    BlurMask(halo, glowRadius);
    canvas.Add(halo, glow, glowStrength);
  }
  canvas.Add(mask, core);
}

// Text painted over, with a soft shadow of the ground under it so it reads on any
// background; at most maxWidth wide.
void OverText(TArt& art, TCanvas& canvas, const TFont& font, const std::string& text, float size, float x,
              float y, TAlign align, float tracking, TRgb colour, float shadow, float maxWidth) {
  FitWidth(art, font, text, size, tracking, maxWidth);
  const TMask mask = TextMask(canvas, font, text, size, x, y, align, tracking);
  if (shadow > 0) {
    TMask soft = mask;
    BlurMask(soft, int(size * 0.12f) + 2);
    for (float& v : soft.Value) v = std::min(1.0f, v * 1.6f);
    canvas.Over(soft, ToRgb(art.Invitation.Background), shadow);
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

TCanvas DrawWhite(TArt& art, int width, int height) {
  const TLook p(art.Invitation);
  return SphereMap(width, height, [&](float x, float y, float z) {
    float azimuth, elevation;
    Direction(x, y, z, azimuth, elevation);
    const TRgb sky = Mix(Rgb(0.80f, 0.87f, 0.95f), Rgb(0.40f, 0.58f, 0.86f), SmoothStep(0.0f, 1.2f, elevation));
    const TRgb ground = Mix(Rgb(0.36f, 0.37f, 0.42f), Rgb(0.06f, 0.07f, 0.11f), SmoothStep(0.0f, -0.9f, elevation));
    TRgb c = Mix(ground, sky, SmoothStep(-0.015f, 0.015f, elevation));
    c = Plus(c, Scale(White, 0.45f * Gauss(elevation, 0.035f)));
    c = Plus(c, Scale(White, 1.2f * Window(azimuth, elevation, 0.9f, 0.30f, 0.75f, 0.22f, 0.05f)));
    c = Plus(c, Scale(White, 1.0f * Window(azimuth, elevation, -2.3f, 0.15f, 0.50f, 0.30f, 0.05f)));
    c = Plus(c, Scale(p.Orange, 0.7f * Window(azimuth, elevation, 2.6f, -0.04f, 0.06f, 0.6f, 0.08f)));
    c = Plus(c, Scale(p.Cyan, 0.35f * Window(azimuth, elevation, -0.9f, -0.10f, 0.10f, 0.5f, 0.15f)));
    return c;
  });
}

TCanvas DrawBlack(TArt& art, int width, int height) {
  const TLook p(art.Invitation);
  return SphereMap(width, height, [&](float x, float y, float z) {
    float azimuth, elevation;
    Direction(x, y, z, azimuth, elevation);
    const TRgb sky = Mix(Rgb(0.035f, 0.06f, 0.14f), Rgb(0.006f, 0.01f, 0.03f), SmoothStep(0.0f, 1.0f, elevation));
    const TRgb ground = Mix(Rgb(0.02f, 0.025f, 0.04f), Rgb(0.0f, 0.0f, 0.005f), SmoothStep(0.0f, -0.6f, elevation));
    TRgb c = Mix(ground, sky, SmoothStep(-0.02f, 0.02f, elevation));
    c = Plus(c, Scale(p.Cyan, 0.40f * Gauss(elevation, 0.06f)));
    c = Plus(c, Scale(Rgb(0.8f, 0.95f, 1.0f), 1.1f * Window(azimuth, elevation, 0.7f, 0.25f, 0.65f, 0.08f, 0.03f)));
    c = Plus(c, Scale(Rgb(0.8f, 0.95f, 1.0f), 0.6f * Window(azimuth, elevation, 0.95f, 0.25f, 0.65f, 0.05f, 0.03f)));
    const float spot = Gauss(AngleDelta(azimuth, -2.0f), 0.12f) * Gauss(elevation - 0.12f, 0.08f);
    c = Plus(c, Scale(p.Orange, 0.9f * spot));
    return c;
  });
}

TCanvas DrawSparking(TArt& art, int width, int height) {
  const TLook p(art.Invitation);
  TCanvas canvas(width, height);
  canvas.Shade([&](float x, float y) {
    const float u = (x / float(width)) * 2 - 1, v = (y / float(height)) * 2 - 1;
    const float r = std::hypot(u, v);
    const float angle = std::atan2(v, u);
    const float rays = std::pow(std::fabs(std::cos(angle * 2)), 40.0f) * Gauss(r, 0.8f) +
                       0.5f * std::pow(std::fabs(std::cos(angle * 2 + Pi / 4)), 60.0f) * Gauss(r, 0.5f);
    const float core = Gauss(r, 0.12f);
    const float halo = Gauss(r, 0.45f) * 0.35f;
    return Plus(Plus(Scale(White, core), Scale(p.Orange, halo + rays * 0.8f)), Scale(p.Cyan, 0.3f * rays * Gauss(r, 0.3f)));
  });
  return canvas;
}

// ---- Credits ---------------------------------------------------------------------------

TCanvas DrawCreds(TArt& art, int width, int height) {
  TType type(art.Fonts);
  const TLook p(art.Invitation);
  TCanvas canvas(DesignWidth, DesignHeight);
  canvas.Shade([](float, float) { return Black; });
  // A low wash of cyan behind the title; black everywhere else.
  TMask wash(canvas.Width, canvas.Height);
  AddShape(wash, [](float x, float y) { return BoxDistance(x, y, 420, 100, 1180, 230); });
  BlurMask(wash, 60);
  canvas.Add(wash, p.Cyan, 0.10f);
  const TInvitation& words = art.Invitation;
  AddGlowText(art, canvas, type.SansBold, TitleText(words), 120, 800, 200, TAlign::Centre, 30, p.Ink, p.Cyan, 18, 0.9f, 1400);
  AddGlowText(art, canvas, type.SerifItalic, "invitation intro", 40, 800, 268, TAlign::Centre, 2, p.Orange, p.Orange, 8, 0.3f, 1400);
  canvas.Add(Rule(canvas, 460, 1140, 305, 3), p.Cyan, 0.8f);

  const char* labels[3] = {"code", "music", "graphics"};
  const std::string* names[3] = {&words.CreditCode, &words.CreditMusic, &words.CreditGraphics};
  for (int i = 0; i < 3; ++i) {
    const float x = 800 + float(i - 1) * 520;
    AddGlowText(art, canvas, type.SerifItalic, labels[i], 36, x, 1030, TAlign::Centre, 1, p.Orange, p.Orange, 6, 0.3f, 490);
    AddGlowText(art, canvas, type.SansBold, *names[i], 40, x, 1090, TAlign::Centre, 1, p.Ink, p.Cyan, 8, 0.45f, 490);
  }
  canvas.Add(Rule(canvas, 260, 1340, 965, 2), p.Cyan, 0.5f);
  return Resample(canvas, width, height);
}

TCanvas DrawGreets(TArt& art, int width, int height) {
  TType type(art.Fonts);
  const TLook p(art.Invitation);
  // Drawn 1024 by 412 on screen: designed at twice that.
  TCanvas canvas(2048, 824);
  canvas.Shade([](float, float) { return Black; });
  AddGlowText(art, canvas, type.SerifItalic, "greetings to", 64, 80, 100, TAlign::Left, 2, p.Orange, p.Orange, 10, 0.35f, 420);
  canvas.Add(Rule(canvas, 520, 1980, 80, 3), p.Orange, 0.6f);
  // Up to eight names in two columns of four rows at full size; more go into three
  // columns and as many rows as they need, smaller, between the same top and bottom.
  const std::vector<std::string>& groups = art.Invitation.Greetings;
  const int count = int(groups.size());
  const int columns = count <= 8 ? 2 : 3;
  const int rows = std::max(4, (count + columns - 1) / columns);
  const float pitch = 160.0f * 3 / float(rows - 1);
  const float size = 92.0f * std::min(1.0f, pitch / 160.0f * 1.15f);
  const float columnWidth = (2048.0f - 160) / float(columns);
  for (int i = 0; i < count; ++i) {
    const float x = 80 + float(i % columns) * (columns == 2 ? 1000.0f : columnWidth);
    const float y = 250 - (92 - size) * 0.7f + float(i / columns) * pitch;
    const TRgb colour = (i / columns + i % columns) % 2 == 0 ? p.Ink : p.Cyan;  // a checkerboard
    AddGlowText(art, canvas, type.SansBold, groups[size_t(i)], size, x, y, TAlign::Left, 2 * size / 92, colour, p.Cyan,
                std::max(4, int(14 * size / 92)), 0.5f, columns == 2 ? 960.0f : columnWidth - 40);
  }
  // Seven overlapping additive copies go over the credits: stored at half strength, the
  // fan stays faint and the credits read through it.
  for (size_t i = 0; i < canvas.Data.size(); i += 4)
    for (size_t c = 0; c < 3; ++c) canvas.Data[i + c] = std::min(canvas.Data[i + c], 1.0f) * 0.5f;
  return Resample(canvas, width, height);
}

TCanvas DrawStand(TArt& art, int width, int height) {
  TType type(art.Fonts);
  const TLook p(art.Invitation);
  TCanvas canvas(DesignWidth, DesignHeight);
  // Night sky over dark water; the horizon sits under the place name.
  constexpr float Horizon = 860;
  canvas.Shade([&](float x, float y) {
    const float sky = SmoothStep(0, Horizon, y);
    TRgb c = Mix(Rgb(0.005f, 0.008f, 0.025f), p.Navy, sky);
    c = Plus(c, Scale(p.Cyan, 0.10f * Gauss(y - Horizon, 60)));
    if (y > Horizon) {
      // Water: dark, with broken horizontal glints of the harbour lights.
      const float depth = (y - Horizon) / (DesignHeight - Horizon);
      const float ripple = FractalNoise(x / 90.0f, (y - Horizon) / 7.0f, Seeded(art, 77), 3);
      const float glint = std::pow(ripple, 6.0f) * 2.2f * (1 - depth * 0.6f);
      const float warm = Gauss(x - 1160, 140), cold = Gauss(x - 430, 200);
      c = Mix(Rgb(0.02f, 0.03f, 0.07f), Rgb(0.003f, 0.005f, 0.015f), depth);
      c = Plus(c, Scale(p.Orange, glint * warm));
      c = Plus(c, Scale(p.Cyan, glint * cold * 0.7f));
    }
    // A faint grid in the sky, fading upwards.
    const float gx = std::fabs(std::fmod(x, 80.0f) - 40.0f), gy = std::fabs(std::fmod(y, 80.0f) - 40.0f);
    const float line = std::max(Gauss(40 - gx, 1.2f), Gauss(40 - gy, 1.2f));
    if (y < Horizon) c = Plus(c, Scale(p.Cyan, 0.05f * line * sky));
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
  canvas.Add(windowGlow, p.Orange, 0.8f);
  canvas.Add(windows, Rgb(1.0f, 0.75f, 0.35f));

  const TInvitation& words = art.Invitation;
  // The two lines of small print keep their pale tints in every palette.
  OverText(art, canvas, type.SerifItalic, words.Description, 44, 800, 130, TAlign::Centre, 2, Rgb(0.65f, 0.85f, 0.95f), 0, 1440);
  const std::string titleText = TitleText(words);
  float titleSize = 215, titleTracking = 34;
  FitWidth(art, type.SansBold, titleText, titleSize, titleTracking, 1480);
  TMask title = TextMask(canvas, type.SansBold, titleText, titleSize, 800, 380, TAlign::Centre, titleTracking);
  TMask titleGlow = title;
  BlurMask(titleGlow, 26);
  canvas.Add(titleGlow, p.Cyan, 0.8f);
  canvas.Over(title, p.Ink);
  canvas.Add(Rule(canvas, 330, 1270, 450, 5), p.Orange, 1.0f);
  OverText(art, canvas, type.SansBold, DatesText(words), 96, 800, 570, TAlign::Centre, 8, p.Orange, 0.6f, 1480);
  OverText(art, canvas, type.SansBold, UpperCase(words.Place), 64, 800, 670, TAlign::Centre, 6, p.Ink, 0.6f, 1480);
  OverText(art, canvas, type.SerifItalic, words.PlaceNote, 38, 800, 730, TAlign::Centre, 1, Rgb(0.7f, 0.8f, 0.9f), 0.5f, 1440);
  OverText(art, canvas, type.SansBold, CompetitionsText(words), 50, 800, 990, TAlign::Centre, 3, p.Cyan, 0.8f, 1480);
  OverText(art, canvas, type.SerifItalic, words.Tagline, 46, 800, 1110, TAlign::Centre, 1, p.Ink, 0.8f, 1480);
  return Resample(canvas, width, height);
}

// ---- Centrifuge ------------------------------------------------------------------------

TCanvas DrawCen(TArt& art, int width, int height) {
  const TLook p(art.Invitation);
  // The round platform under the machine, mapped flat from above: centre of the picture
  // is the axis, the rim touches the picture's edges.
  TCanvas canvas(width * 2, height * 2);
  const float size = float(canvas.Width);
  canvas.Shade([&](float x, float y) {
    const float u = x / size * 2 - 1, v = y / size * 2 - 1;
    const float r = std::hypot(u, v);
    const float angle = std::atan2(v, u);
    const float brushed = FractalNoise(angle * 60, r * 4, Seeded(art, 5), 3);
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
      c = Mix(Rgb(0.04f, 0.04f, 0.05f), Scale(p.Orange, 0.9f), stripe);
      c = Scale(c, 0.8f + 0.2f * brushed);
    }
    // Cyan lamps around the hub.
    for (int i = 0; i < 12; ++i) {
      const float a = float(i) * 2 * Pi / 12;
      const float d = std::hypot(u - 0.45f * std::cos(a), v - 0.45f * std::sin(a));
      c = Plus(c, Scale(p.Cyan, Gauss(d, 0.025f) + 0.4f * Gauss(d, 0.06f)));
    }
    // Hub plate.
    if (r < 0.18f) c = Mix(Rgb(0.25f, 0.27f, 0.32f), Rgb(0.5f, 0.52f, 0.58f), 1 - r / 0.18f);
    if (r > 0.97f) c = Rgb(0.03f, 0.035f, 0.05f);
    return c;
  });
  return Resample(canvas, width, height);
}

TCanvas DrawSb(TArt& art, int width, int height) {
  const TLook p(art.Invitation);
  TCanvas canvas(width, height);
  canvas.Shade([&](float x, float y) {
    const float u = x / float(width) * 2 - 1, v = y / float(height) * 2 - 1;
    const float r = std::hypot(u, v);
    const float rays = std::pow(0.5f + 0.5f * std::cos(std::atan2(v, u) * 12), 8.0f);
    return Plus(Mix(p.Navy, p.Night, std::min(1.0f, r)), Scale(Mix(p.Cyan, p.Orange, r), rays * Gauss(r, 0.7f) * 0.6f));
  });
  return canvas;
}

TCanvas DrawCentrifugeOverlay(TArt& art, int width, int height) {
  TType type(art.Fonts);
  const TLook p(art.Invitation);
  TCanvas canvas(DesignWidth, DesignHeight);
  // Dark bands at the top and bottom, fading into the scene.
  canvas.OverShade([&](float, float) { return p.Night; },
                   [](float, float y) {
                     const float top = 1 - SmoothStep(90, 210, y);
                     const float bottom = SmoothStep(DesignHeight - 210, DesignHeight - 90, y);
                     return 0.82f * std::max(top, bottom);
                   });
  canvas.Over(Rule(canvas, 40, 1560, 150, 3), p.Cyan, 0.9f);
  canvas.Over(Rule(canvas, 40, 1560, DesignHeight - 150, 3), p.Cyan, 0.9f);
  // Corner brackets.
  TMask brackets(canvas.Width, canvas.Height);
  for (float cx : {60.0f, 1540.0f})
    for (float cy : {220.0f, 980.0f}) {
      const float dx = cx < 800 ? 60.0f : -60.0f, dy = cy < 600 ? 60.0f : -60.0f;
      AddShape(brackets, [&](float x, float y) { return SegmentDistance(x, y, cx, cy, cx + dx, cy, 2.5f); });
      AddShape(brackets, [&](float x, float y) { return SegmentDistance(x, y, cx, cy, cx, cy + dy, 2.5f); });
    }
  canvas.Over(brackets, p.Cyan, 0.8f);
  // Left and right lines share a row: each keeps to its half.
  const TInvitation& words = art.Invitation;
  OverText(art, canvas, type.SansBold, TitleText(words), 72, 60, 115, TAlign::Left, 14, p.Ink, 0.8f, 700);
  OverText(art, canvas, type.SansBold, DatesText(words), 44, 1540, 110, TAlign::Right, 4, p.Orange, 0.8f, 700);
  OverText(art, canvas, type.SansBold, UpperCase(words.Place), 40, 60, DesignHeight - 70, TAlign::Left, 4, p.Ink, 0.8f, 680);
  OverText(art, canvas, type.Sans, CompetitionsText(words), 36, 1540, DesignHeight - 70, TAlign::Right, 2, p.Cyan, 0.8f, 780);
  return Resample(canvas, width, height);
}

// ---- Room ------------------------------------------------------------------------------

TCanvas DrawSky(TArt& art, int width, int height) {
  const TLook p(art.Invitation);
  // Tiles in both directions: the room repeats it around its walls.
  constexpr int Cells = 8;
  TCanvas canvas(width, height);
  const float cellW = float(width) / Cells, cellH = float(height) / Cells;
  canvas.Shade([&](float x, float y) {
    const float haze = FractalNoise(x / cellW, y / cellH, Seeded(art, 31), 4, Cells, Cells);
    TRgb c = Mix(Rgb(0.01f, 0.02f, 0.06f), Rgb(0.05f, 0.09f, 0.2f), haze);
    const float gx = std::fmod(x, cellW), gy = std::fmod(y, cellH);
    const float dx = std::min(gx, cellW - gx), dy = std::min(gy, cellH - gy);
    const float line = std::max(Gauss(dx, 1.1f), Gauss(dy, 1.1f));
    const float glow = std::max(Gauss(dx, 6.0f), Gauss(dy, 6.0f));
    c = Plus(c, Scale(p.Cyan, 0.85f * line + 0.18f * glow));
    // Warm nodes on some crossings; chosen per crossing so the tile stays seamless.
    const int ix = int(std::lround(x / cellW)) % Cells, iy = int(std::lround(y / cellH)) % Cells;
    if (Hash01(uint32_t(ix), uint32_t(iy), Seeded(art, 9)) < 0.3f) {
      const float node = Gauss(std::hypot(dx, dy), 4.0f);
      c = Plus(c, Scale(p.Orange, 1.2f * node + 0.3f * Gauss(std::hypot(dx, dy), 14.0f)));
    }
    return c;
  });
  return canvas;
}

TCanvas DrawScene(TArt& art, int width, int height) {
  // Pulsed over the centre quarter of the screen (400 by 300): designed at twice that.
  TType type(art.Fonts);
  const TLook p(art.Invitation);
  TCanvas canvas(800, 600);
  canvas.Shade([](float, float) { return Black; });
  TMask ring(canvas.Width, canvas.Height);
  AddShape(ring, [](float x, float y) { return std::fabs(std::hypot((x - 400) * 0.75f, y - 300) - 215) - 5; });
  TMask ringGlow = ring;
  BlurMask(ringGlow, 16);
  canvas.Add(ringGlow, p.Cyan, 1.2f);
  canvas.Add(ring, p.Cyan);
  AddGlowText(art, canvas, type.SansBold, UpperCase(art.Invitation.Name), 92, 400, 333, TAlign::Centre, 10, p.Ink, p.Cyan, 14, 1.0f, 500);
  return Resample(canvas, width, height);
}

TCanvas DrawBorn(TArt& art, int width, int height) {
  TType type(art.Fonts);
  const TLook p(art.Invitation);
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
  canvas.Add(dotGlow, p.Orange, 1.0f);
  canvas.Add(dots, Rgb(1.0f, 0.8f, 0.5f));
  // The edition inside the ring of lights; a party without one shows its name there.
  const TInvitation& words = art.Invitation;
  const std::string middle = words.Edition.empty() ? UpperCase(words.Name) : UpperCase(words.Edition);
  AddGlowText(art, canvas, type.SansBold, middle, 300, 400, 380, TAlign::Centre, 0, Rgb(1.0f, 0.85f, 0.6f), p.Orange, 24, 1.3f, 560);
  AddGlowText(art, canvas, type.SansBold, DatesNumeric(words), 40, 400, 465, TAlign::Centre, 4, p.Ink, p.Orange, 8, 0.6f, 560);
  return Resample(canvas, width, height);
}

TCanvas DrawSceneOverlay(TArt& art, int width, int height) {
  TType type(art.Fonts);
  const TLook p(art.Invitation);
  TCanvas canvas(DesignWidth, DesignHeight);
  // A panel across the lower third, transparent above it.
  canvas.OverShade([&](float, float) { return p.Night; },
                   [](float x, float y) {
                     const float band = SmoothStep(760, 820, y) * (1 - SmoothStep(1080, 1140, y));
                     return 0.78f * band * (1 - 0.5f * SmoothStep(900, 1600, x));
                   });
  canvas.Over(Rule(canvas, 0, 1400, 800, 4), p.Orange);
  OverText(art, canvas, type.SansBold, "COMPETE", 58, 100, 900, TAlign::Left, 18, p.Orange, 0.6f, 1400);
  OverText(art, canvas, type.SansBold, CompetitionsText(art.Invitation), 64, 100, 1000, TAlign::Left, 3, p.Ink, 0.6f, 1460);
  OverText(art, canvas, type.SerifItalic, art.Invitation.CompetitionsNote, 40, 100, 1065, TAlign::Left, 1, p.Cyan, 0.6f, 1400);
  return Resample(canvas, width, height);
}

// ---- Glowball --------------------------------------------------------------------------

TCanvas DrawRedCross(TArt& art, int width, int height) {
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

TCanvas DrawFlush(TArt& art, int width, int height) {
  const TLook p(art.Invitation);
  // A bright horizon of light streaks; tiles left to right (noise period = whole width).
  // The scene shows it at about a third of its brightness and scrolls it fast, so it is
  // drawn near full strength: a white-hot line in the middle inside a broad warm glow,
  // streaks of the main colour, fading to the ground at the top and bottom edges, where
  // the band meets the black.
  TCanvas canvas(width, height);
  constexpr int Period = 6;
  canvas.Shade([&](float x, float y) {
    const float fx = x / float(width) * Period;
    const float fy = y / float(height);
    const float streak = FractalNoise(fx, fy * 40, Seeded(art, 51), 3, Period, 0);
    const float fine = FractalNoise(fx * 4, fy * 120, Seeded(art, 52), 2, Period * 4, 0);
    const float lines = std::pow(streak, 3.0f) * 3 + std::pow(fine, 5.0f) * 2;
    const float middle = Gauss(fy - 0.5f, 0.25f);
    const float edge = SmoothStep(0.0f, 0.12f, fy) * SmoothStep(0.0f, 0.12f, 1 - fy);
    TRgb c = Mix(p.Navy, Mix(p.Navy, p.Cyan, 0.45f), middle);
    c = Plus(c, Scale(Mix(p.Cyan, White, 0.4f), lines * (0.5f + 0.8f * middle)));
    c = Plus(c, Scale(p.Orange, 0.9f * Gauss(fy - 0.5f, 0.09f)));
    c = Plus(c, Scale(Mix(p.Orange, White, 0.6f), 1.6f * Gauss(fy - 0.5f, 0.02f)));
    return Scale(c, 0.25f + 0.75f * edge);
  });
  return canvas;
}

// ---- Metafield -------------------------------------------------------------------------

TCanvas DrawLava(TArt& art, int width, int height) {
  const TLook p(art.Invitation);
  return SphereMap(width, height, [&](float x, float y, float z) {
    float azimuth, elevation;
    Direction(x, y, z, azimuth, elevation);
    if (y < 0) {
      // Looking down on a crust of cooling lava with glowing cracks.
      const float scale = 1.0f / (-y + 0.08f);
      const float px = x * scale * 1.5f, pz = z * scale * 1.5f;
      const float n = FractalNoise(px + 40, pz + 40, Seeded(art, 61), 5);
      const float crack = Gauss(n - 0.5f, 0.035f);
      const float heat = FractalNoise(px * 0.5f + 10, pz * 0.5f + 10, Seeded(art, 62), 3);
      TRgb c = Mix(Rgb(0.08f, 0.015f, 0.005f), Rgb(0.25f, 0.05f, 0.01f), heat);
      c = Plus(c, Scale(p.Orange, 1.3f * crack));
      c = Plus(c, Scale(Rgb(1.0f, 0.9f, 0.5f), 0.8f * crack * heat));
      return Mix(c, Rgb(0.8f, 0.3f, 0.05f), SmoothStep(-0.35f, 0.0f, y));
    }
    const float smoke = FractalNoise(azimuth * 3 + 7, elevation * 6, Seeded(art, 63), 4);
    TRgb c = Mix(Rgb(0.6f, 0.2f, 0.04f), Rgb(0.03f, 0.008f, 0.006f), SmoothStep(0.0f, 0.7f, elevation));
    c = Scale(c, 0.6f + 0.6f * smoke);
    c = Plus(c, Scale(Rgb(1.0f, 0.85f, 0.5f), 1.2f * Gauss(AngleDelta(azimuth, 0.6f), 0.2f) * Gauss(elevation - 0.45f, 0.15f)));
    return c;
  });
}

TCanvas DrawMetaballsOverlay(TArt& art, int width, int height) {
  TType type(art.Fonts);
  const TLook p(art.Invitation);
  TCanvas canvas(DesignWidth, DesignHeight);
  // A dark vignette toward the corners, clear in the middle.
  canvas.OverShade([&](float, float) { return p.Night; },
                   [](float x, float y) {
                     const float u = (x / DesignWidth) * 2 - 1, v = (y / DesignHeight) * 2 - 1;
                     const float edge = std::max(std::fabs(u), std::fabs(v));
                     return 0.85f * SmoothStep(0.78f, 1.0f, edge) + 0.4f * SmoothStep(1.0f, 1.9f, u * u + v * v);
                   });
  TMask frame(canvas.Width, canvas.Height);
  AddShape(frame, [](float x, float y) {
    return std::fabs(BoxDistance(x, y, 70, 70, DesignWidth - 70, DesignHeight - 70) + 40) - 2.5f;
  });
  canvas.Over(frame, p.Orange, 0.9f);
  const TInvitation& words = art.Invitation;
  OverText(art, canvas, type.SansBold, TitleText(words) + "  ·  " + DatesText(words), 46, 800, 160, TAlign::Centre, 6, p.Ink, 0.9f, 1360);
  OverText(art, canvas, type.SerifItalic, words.Tagline, 48, 800, 1075, TAlign::Centre, 1, p.Orange, 0.9f, 1360);
  return Resample(canvas, width, height);
}

// ---- Final -----------------------------------------------------------------------------

TCanvas DrawFinal(TArt& art, int width, int height) {
  // Drawn as eighteen additive copies whose strengths add up to 2.7 once they settle, so
  // the picture is designed at full strength and stored at 1 / 2.7 of it.
  TType type(art.Fonts);
  const TLook p(art.Invitation);
  TCanvas canvas(DesignWidth, DesignHeight);
  canvas.Shade([&](float x, float y) {
    const float u = x / DesignWidth * 2 - 1, v = y / DesignHeight * 2 - 1;
    return Scale(p.Navy, 0.9f * Gauss(std::hypot(u, v * 0.8f), 0.7f));
  });
  const TInvitation& words = art.Invitation;
  AddGlowText(art, canvas, type.SansBold, TitleText(words), 230, 800, 560, TAlign::Centre, 36, p.Ink, p.Cyan, 24, 1.0f, 1480);
  canvas.Add(Rule(canvas, 340, 1260, 625, 5), p.Orange, 1.0f);
  AddGlowText(art, canvas, type.SansBold, DatesText(words), 84, 800, 740, TAlign::Centre, 8, p.Orange, p.Orange, 10, 0.4f, 1480);
  AddGlowText(art, canvas, type.SansBold, UpperCase(words.Place), 60, 800, 830, TAlign::Centre, 6, p.Ink, p.Cyan, 8, 0.3f, 1480);
  AddGlowText(art, canvas, type.SerifItalic, words.Closing, 52, 800, 960, TAlign::Centre, 2, p.Cyan, p.Cyan, 8, 0.4f, 1480);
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

std::vector<uint8_t> RenderPicture(const TPictureJob& job, TArt& art) {
  art.Picture = job.Path;
  const TCanvas canvas = job.Draw(art, job.Width, job.Height);
  switch (job.Format) {
    case TPictureFormat::Jpeg: return EncodeJPG(ToImage(canvas, 3, true), 90);
    case TPictureFormat::Tga: return EncodeTGA(ToImage(canvas, 4, false), false);
    case TPictureFormat::TgaRle: return EncodeTGA(ToImage(canvas, 4, false), true);
  }
  return {};
}
