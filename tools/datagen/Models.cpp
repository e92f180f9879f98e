#include "tools/datagen/Models.h"

#include <cmath>
#include <functional>

namespace {
constexpr float Pi = 3.14159265358979f;

struct TVec {
  float X = 0, Y = 0, Z = 0;
};
TVec operator+(TVec a, TVec b) { return {a.X + b.X, a.Y + b.Y, a.Z + b.Z}; }
TVec operator-(TVec a, TVec b) { return {a.X - b.X, a.Y - b.Y, a.Z - b.Z}; }
TVec operator*(TVec a, float s) { return {a.X * s, a.Y * s, a.Z * s}; }
float Dot(TVec a, TVec b) { return a.X * b.X + a.Y * b.Y + a.Z * b.Z; }
TVec Cross(TVec a, TVec b) { return {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X}; }
TVec Normalised(TVec a) {
  const float length = std::sqrt(Dot(a, a));
  return length > 0 ? a * (1 / length) : a;
}

enum class TFacing { Outward, Inward };

// Appends parametric patches to one mesh.
class TMeshBuilder {
 public:
  explicit TMeshBuilder(const std::string& name) { mesh_.Name = name; }

  // surface(s, t) for s, t in [0, 1]: columns + 1 by rows + 1 points (the s = 1 column
  // repeats s = 0 when the surface closes on itself), texture (s * uScale, t * vScale).
  // Faces are turned so that, taken together, they face away from (Outward) or towards
  // (Inward) the point centre. Rows that collapse to a point (poles) get one triangle per
  // column instead of two.
  void AddPatch(int columns, int rows, const std::function<TVec(float s, float t)>& surface, TVec centre,
                TFacing facing, float uScale = 1, float vScale = 1) {
    const size_t first = mesh_.Points.size();
    const size_t stride = size_t(columns + 1);
    std::vector<TVec> points;
    for (int row = 0; row <= rows; ++row)
      for (int column = 0; column <= columns; ++column)
        points.push_back(surface(float(column) / float(columns), float(row) / float(rows)));
    // Sine and cosine leave a seam column or a pole row a rounding error apart; make such
    // points exactly equal, as a modeller's duplicated vertices are.
    auto near = [](TVec a, TVec b) { return Dot(a - b, a - b) < 1e-8f; };
    for (size_t row = 0; row <= size_t(rows); ++row) {
      TVec* line = &points[row * stride];
      if (near(line[0], line[columns])) line[columns] = line[0];
      bool pole = true;
      for (size_t column = 1; column <= size_t(columns); ++column) pole = pole && near(line[0], line[column]);
      if (pole)
        for (size_t column = 1; column <= size_t(columns); ++column) line[column] = line[0];
    }
    for (int row = 0; row <= rows; ++row)
      for (int column = 0; column <= columns; ++column) {
        const TVec p = points[size_t(row) * stride + size_t(column)];
        mesh_.Points.push_back({p.X, p.Y, p.Z});
        mesh_.TexVerts.push_back({float(column) / float(columns) * uScale, float(row) / float(rows) * vScale});
      }
    auto index = [&](int column, int row) { return uint16_t(first + size_t(row) * stride + size_t(column)); };
    auto same = [&](uint16_t a, uint16_t b) {
      const auto& p = mesh_.Points[a];
      const auto& q = mesh_.Points[b];
      return p[0] == q[0] && p[1] == q[1] && p[2] == q[2];
    };
    std::vector<std::array<uint16_t, 3>> faces;
    for (int row = 0; row < rows; ++row)
      for (int column = 0; column < columns; ++column) {
        const uint16_t a = index(column, row), b = index(column + 1, row);
        const uint16_t c = index(column + 1, row + 1), d = index(column, row + 1);
        if (!same(a, b)) faces.push_back({a, b, c});
        if (!same(c, d)) faces.push_back({a, c, d});
      }
    // One vote per face on which way the patch faces.
    float vote = 0;
    for (const auto& face : faces) {
      const TVec p0 = points[face[0] - first], p1 = points[face[1] - first], p2 = points[face[2] - first];
      const TVec normal = Cross(p1 - p0, p2 - p0);
      vote += Dot(normal, (p0 + p1 + p2) * (1.0f / 3) - centre) > 0 ? 1.0f : -1.0f;
    }
    const bool flip = (vote < 0) == (facing == TFacing::Outward);
    for (auto face : faces) {
      if (flip) std::swap(face[1], face[2]);
      mesh_.Faces.push_back(face);
    }
  }

  TMeshOut3DS Take() { return std::move(mesh_); }

 private:
  TMeshOut3DS mesh_;
};

TVec Spherical(TVec centre, float radius, float s, float t) {
  const float longitude = s * 2 * Pi, latitude = (t - 0.5f) * Pi;
  return centre + TVec{std::cos(latitude) * std::cos(longitude), std::cos(latitude) * std::sin(longitude),
                       std::sin(latitude)} * radius;
}

void AddSphere(TMeshBuilder& builder, TVec centre, float radius, int columns, int rows) {
  builder.AddPatch(columns, rows, [=](float s, float t) { return Spherical(centre, radius, s, t); }, centre,
                   TFacing::Outward);
}

// A closed tube of the given radius from a to b, with flat caps.
void AddCylinder(TMeshBuilder& builder, TVec a, TVec b, float radius, int columns) {
  const TVec axis = Normalised(b - a);
  const TVec helper = std::fabs(axis.Z) < 0.9f ? TVec{0, 0, 1} : TVec{1, 0, 0};
  const TVec side = Normalised(Cross(axis, helper));
  const TVec up = Cross(side, axis);
  auto ring = [=](float s) { return side * std::cos(s * 2 * Pi) + up * std::sin(s * 2 * Pi); };
  const TVec middle = (a + b) * 0.5f;
  builder.AddPatch(columns, 1, [=](float s, float t) { return a + (b - a) * t + ring(s) * radius; }, middle,
                   TFacing::Outward);
  builder.AddPatch(columns, 1, [=](float s, float t) { return a + ring(s) * (radius * (1 - t)); }, middle,
                   TFacing::Outward);
  builder.AddPatch(columns, 1, [=](float s, float t) { return b + ring(s) * (radius * (1 - t)); }, middle,
                   TFacing::Outward);
}

// A torus about the Z axis through centre, tilted by tilt radians about X. Its inner half
// faces the centre, but the outer half outvotes it, so the patch still turns outwards.
void AddTorus(TMeshBuilder& builder, TVec centre, float major, float minor, float tilt, int columns, int rows) {
  builder.AddPatch(columns, rows,
                   [=](float s, float t) {
                     const float u = s * 2 * Pi, v = t * 2 * Pi;
                     const TVec local{(major + minor * std::cos(v)) * std::cos(u),
                                      (major + minor * std::cos(v)) * std::sin(u), minor * std::sin(v)};
                     const TVec turned{local.X, local.Y * std::cos(tilt) - local.Z * std::sin(tilt),
                                       local.Y * std::sin(tilt) + local.Z * std::cos(tilt)};
                     return centre + turned;
                   },
                   centre, TFacing::Outward);
}

std::vector<TMeshOut3DS> BuildCentrifuge() {
  // About 160 units across and 140 high, standing on z = 0: an open cage of chrome posts
  // around a tilted ring with pods and a three-armed rotor.
  TMeshBuilder body("Body");
  AddCylinder(body, {0, 0, 8}, {0, 0, 128}, 7, 24);
  AddSphere(body, {0, 0, 130}, 11, 24, 12);
  for (int i = 0; i < 4; ++i) {
    const float a = (float(i) + 0.5f) * Pi / 2;
    const TVec foot{70 * std::cos(a), 70 * std::sin(a), 8};
    const TVec top{70 * std::cos(a), 70 * std::sin(a), 112};
    AddCylinder(body, foot, top, 5.5f, 16);
    AddCylinder(body, top, {0, 0, 126}, 3, 12);
  }
  AddTorus(body, {0, 0, 112}, 70, 5, 0, 64, 12);
  AddTorus(body, {0, 0, 14}, 70, 5, 0, 64, 12);

  TMeshBuilder ring("Ring");
  AddTorus(ring, {0, 0, 70}, 52, 6.5f, 0.35f, 64, 16);
  for (int i = 0; i < 6; ++i) {
    const float a = float(i) * Pi / 3;
    const float y = 52 * std::sin(a);
    const TVec pod{52 * std::cos(a), y * std::cos(0.35f), 70 + y * std::sin(0.35f)};
    AddSphere(ring, pod, 10, 20, 10);
  }

  TMeshBuilder rotor("Rotor");
  AddSphere(rotor, {0, 0, 62}, 14, 32, 16);
  for (int i = 0; i < 3; ++i) {
    const float a = float(i) * 2 * Pi / 3;
    const TVec pod{34 * std::cos(a), 34 * std::sin(a), 62};
    AddCylinder(rotor, {0, 0, 62}, pod, 3, 12);
    rotor.AddPatch(28, 14,
                   [=](float s, float t) {
                     // An egg pointing outwards along the arm.
                     const TVec p = Spherical({0, 0, 0}, 1, s, t);
                     const float stretch = 1.5f;
                     const TVec radial{std::cos(a), std::sin(a), 0}, across{-std::sin(a), std::cos(a), 0};
                     return pod + radial * (p.X * 10 * stretch) + across * (p.Y * 10) + TVec{0, 0, p.Z * 10};
                   },
                   pod, TFacing::Outward);
  }

  TMeshBuilder base("Base");
  constexpr float Radius = 80, Height = 8;
  // Top and bottom map the platform picture flat from above; the rim wraps it around.
  auto disc = [](float z) {
    return [=](float s, float t) {
      return TVec{Radius * (1 - t) * std::cos(s * 2 * Pi), Radius * (1 - t) * std::sin(s * 2 * Pi), z};
    };
  };
  base.AddPatch(64, 8, disc(Height), {0, 0, Height / 2}, TFacing::Outward);
  base.AddPatch(64, 8, disc(0), {0, 0, Height / 2}, TFacing::Outward);
  base.AddPatch(64, 1, [](float s, float t) {
    return TVec{Radius * std::cos(s * 2 * Pi), Radius * std::sin(s * 2 * Pi), Height * t};
  }, {0, 0, Height / 2}, TFacing::Outward, 8, 0.05f);
  TMeshOut3DS baseMesh = base.Take();
  // Planar texture coordinates from above for the platform picture (first two patches).
  const size_t discPoints = 2 * 65 * 9;
  for (size_t i = 0; i < discPoints; ++i) {
    baseMesh.TexVerts[i] = {baseMesh.Points[i][0] / (2 * Radius) + 0.5f, baseMesh.Points[i][1] / (2 * Radius) + 0.5f};
  }
  return {body.Take(), ring.Take(), rotor.Take(), std::move(baseMesh)};
}

std::vector<TMeshOut3DS> BuildGeo() {
  // A smooth lumpy pebble about 100 units across.
  TMeshBuilder geo("Geo");
  geo.AddPatch(64, 32,
               [](float s, float t) {
                 const float longitude = s * 2 * Pi, latitude = (t - 0.5f) * Pi;
                 const float lumps = 1 + 0.22f * std::sin(3 * longitude) * std::cos(latitude) * std::cos(2 * latitude) +
                                     0.12f * std::cos(latitude) * std::sin(2 * latitude + 1) * std::cos(2 * longitude + 0.5f);
                 return Spherical({0, 0, 0}, 48 * lumps, s, t);
               },
               {0, 0, 0}, TFacing::Outward, 2, 1);
  return {geo.Take()};
}

std::vector<TMeshOut3DS> BuildGridRoom() {
  // A sphere of radius 160 seen from inside: after the scenes' scale of 10 it encloses
  // the camera's orbit of about 520 units with room to spare. The grid picture repeats
  // 8 times around and 4 times from pole to pole.
  TMeshBuilder room("Room");
  room.AddPatch(48, 24, [](float s, float t) { return Spherical({0, 0, 0}, 160, s, t); }, {0, 0, 0},
                TFacing::Inward, 8, 4);
  return {room.Take()};
}

std::vector<TMeshOut3DS> BuildGlowball() {
  // Drawn additively with no depth test and mirrored through a cross-shaped lamp, so every
  // layer adds its own cross of light: three nested shells make a bright core with a
  // softer halo and a four-pointed flare. About 190 units across, two thirds of the frame
  // from the scene's camera. Centred 100 units below the origin: the scene lifts the
  // first copy by about 100, and this brings both copies' swing to the middle of the
  // frame, where the camera looks.
  const TVec centre{0, -100, 0};
  TMeshBuilder ball("Glowball");
  const float radii[4] = {85, 52, 31, 18};
  for (float radius : radii)
    ball.AddPatch(56, 28,
                  [=](float s, float t) {
                    const float longitude = s * 2 * Pi, latitude = (t - 0.5f) * Pi;
                    const float bumps = std::pow(std::fabs(std::sin(3 * longitude) * std::cos(latitude) *
                                                           std::cos(2 * latitude)), 2.0f);
                    return Spherical(centre, radius * (1 + 0.12f * bumps), s, t);
                  },
                  centre, TFacing::Outward);
  return {ball.Take()};
}
}  // namespace

const std::vector<TModelJob>& ModelJobs() {
  static const std::vector<TModelJob> jobs = {
      {"centrifuge.3ds", BuildCentrifuge},
      {"geo.3ds", BuildGeo},
      {"gridroom.3ds", BuildGridRoom},
      {"glowball.3ds", BuildGlowball},
  };
  return jobs;
}
