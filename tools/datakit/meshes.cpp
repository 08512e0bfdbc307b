// The data kit's meshes: six original ASC files built from boxes and
// surfaces of revolution, written with a fixed number format so every run
// gives the same bytes.  Owns only its builders; touches no show state.
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "shell/manifest.h"
#include "tools/datakit/art.h"
#include "tools/datakit/kit.h"

namespace {

using Vec = std::array<double, 3>;

Vec Sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec Cross(const Vec& a, const Vec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double Length(const Vec& a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

struct Tri {
  int a, b, c;
  int edges[3];  // AB, BC, CA
};

// A mesh under construction.  Faces are wound so that (A - B) x (A - C),
// which equals (B - A) x (C - A), points out of the object.
struct Mesh {
  std::vector<Vec> positions;
  std::vector<std::array<double, 2>> mapping;
  std::vector<Tri> faces;

  int Add(const Vec& p, double u = 0.0, double v = 0.0) {
    positions.push_back(p);
    mapping.push_back({u, v});
    return static_cast<int>(positions.size()) - 1;
  }
  void Triangle(int a, int b, int c) { faces.push_back({a, b, c, {0, 0, 0}}); }
  // Corners counter-clockwise seen from outside.
  void Quad(int a, int b, int c, int d) {
    if (a != b) Triangle(a, b, c);
    if (c != d) Triangle(a, c, d);
  }

  // A closed box, each side split along one diagonal.
  void Box(const Vec& low, const Vec& high) {
    int corner[2][2][2];
    for (int i = 0; i < 8; ++i) {
      int x = i & 1, y = (i >> 1) & 1, z = (i >> 2) & 1;
      corner[x][y][z] = Add({x ? high[0] : low[0], y ? high[1] : low[1], z ? high[2] : low[2]});
    }
    Quad(corner[1][0][0], corner[1][1][0], corner[1][1][1], corner[1][0][1]);  // +x
    Quad(corner[0][0][0], corner[0][0][1], corner[0][1][1], corner[0][1][0]);  // -x
    Quad(corner[0][1][0], corner[0][1][1], corner[1][1][1], corner[1][1][0]);  // +y
    Quad(corner[0][0][0], corner[1][0][0], corner[1][0][1], corner[0][0][1]);  // -y
    Quad(corner[0][0][1], corner[1][0][1], corner[1][1][1], corner[0][1][1]);  // +z
    Quad(corner[0][0][0], corner[0][1][0], corner[1][1][0], corner[1][0][0]);  // -z
  }

  // A surface of revolution about the y axis.  `profile` holds (radius, y)
  // pairs in the order that keeps the outside on the right-hand side of the
  // (radius, y) plane (bottom to top on the outer wall); a radius of 0 is a
  // pole.  `closed` joins the last profile point back to the first.
  void Lathe(const std::vector<std::array<double, 2>>& profile, int segments, bool closed,
             const Vec& centre = {0, 0, 0}) {
    std::vector<std::vector<int>> rings;
    for (size_t k = 0; k < profile.size(); ++k) {
      double r = profile[k][0], y = profile[k][1];
      std::vector<int> ring;
      for (int j = 0; j < segments; ++j) {
        if (r == 0.0 && j > 0) {
          ring.push_back(ring[0]);
          continue;
        }
        double angle = 2.0 * kPi * j / segments;
        double v = static_cast<double>(k) / static_cast<double>(profile.size() - 1);
        ring.push_back(Add({centre[0] + r * std::cos(angle), centre[1] + y, centre[2] - r * std::sin(angle)},
                           static_cast<double>(j) / segments, v));
      }
      rings.push_back(ring);
    }
    size_t spans = closed ? rings.size() : rings.size() - 1;
    for (size_t k = 0; k < spans; ++k) {
      const std::vector<int>& low = rings[k];
      const std::vector<int>& high = rings[(k + 1) % rings.size()];
      for (int j = 0; j < segments; ++j) {
        int next = (j + 1) % segments;
        Quad(low[j], low[next], high[next], high[j]);
      }
    }
  }

  Vec Normal(const Tri& t) const {
    return Cross(Sub(positions[t.b], positions[t.a]), Sub(positions[t.c], positions[t.a]));
  }

  // An edge is drawn in the wireframe unless the face across it lies in the
  // same plane: the diagonals of split quads and the spokes of flat caps
  // stay hidden.
  void FlagOutlineEdges() {
    std::map<std::pair<int, int>, std::vector<std::pair<size_t, int>>> edges;
    for (size_t f = 0; f < faces.size(); ++f) {
      const int corners[3] = {faces[f].a, faces[f].b, faces[f].c};
      for (int e = 0; e < 3; ++e) {
        int p = corners[e], q = corners[(e + 1) % 3];
        edges[{std::min(p, q), std::max(p, q)}].push_back({f, e});
      }
    }
    for (auto& [key, users] : edges) {
      bool flat = users.size() == 2;
      if (flat) {
        Vec n0 = Normal(faces[users[0].first]), n1 = Normal(faces[users[1].first]);
        double l0 = Length(n0), l1 = Length(n1);
        flat = l0 > 0 && l1 > 0 && (n0[0] * n1[0] + n0[1] * n1[1] + n0[2] * n1[2]) / (l0 * l1) > 0.99999;
      }
      for (auto [f, e] : users) faces[f].edges[e] = flat ? 0 : 1;
    }
  }
};

// The ball: a sphere of radius 50 units, 16 segments and 12 bands.
Mesh Ball() {
  Mesh mesh;
  std::vector<std::array<double, 2>> profile;
  for (int k = 0; k <= 12; ++k) {
    double phi = kPi * k / 12.0;
    profile.push_back({k == 0 || k == 12 ? 0.0 : 50.0 * std::sin(phi), -50.0 * std::cos(phi)});
  }
  mesh.Lathe(profile, 16, false);
  // The ball's shadow is filled only where the intro picture, its texture, is
  // not transparent: a planar mapping seen from the front lays the title's
  // solid corner medallion over the shadow's disk, so the relief is a whole
  // round shadow with the medallion's groove in it.
  const double radius = 0.92 * kTitleMedallionRadius;
  for (size_t i = 0; i < mesh.positions.size(); ++i) {
    const Vec& p = mesh.positions[i];
    mesh.mapping[i] = {(kTitleMedallionX + radius * kPixelAspect * p[0] / 50.0) / 320.0,
                       (kTitleMedallionY - radius * p[1] / 50.0) / 240.0};
  }
  return mesh;
}

// The object scenes' solid objects, in the units the show draws them in
// (after its start-up scaling).  The scenes' own sway carries the middle of
// the object, even a point, past the black bands in some frames; each unit
// of size adds to those frames, so both objects are compact: every vertex
// within `kSolidRadius` of the middle, the column squat and the ring fat,
// which keeps most of their face for a given reach.
constexpr double kSolidRadius[2] = {20, 22};

// A carved column, squat: ten-sided, with bulging bands and notches, its
// corners on or inside a sphere of radius `radius`.
Mesh Column(double radius) {
  // (radius, height) pairs on a sphere of radius 1, bottom to top.
  const std::vector<std::array<double, 2>> profile = {
      {0, -0.72},    {0.62, -0.72}, {0.62, -0.62}, {0.5, -0.56}, {0.7, -0.46}, {0.8, -0.34}, {0.58, -0.25},
      {0.58, -0.17}, {0.78, -0.08}, {0.84, 0.02},  {0.64, 0.12}, {0.46, 0.21}, {0.7, 0.3},   {0.78, 0.42},
      {0.52, 0.52},  {0.6, 0.6},    {0.4, 0.68},   {0.4, 0.74},  {0, 0.74}};
  std::vector<std::array<double, 2>> scaled;
  for (const auto& [r, y] : profile) scaled.push_back({r * radius, y * radius});
  Mesh mesh;
  mesh.Lathe(scaled, 10, false);
  return mesh;
}

// A fat torus of outer radius `radius`: the tube's radius is 0.42 of it,
// which leaves a hole of 0.16 of it.
Mesh Ring(double radius) {
  const double tube = 0.42 * radius, middle = radius - tube;
  Mesh mesh;
  std::vector<std::array<double, 2>> profile;
  for (int k = 0; k < 12; ++k) {
    double phi = 2.0 * kPi * k / 12.0 - kPi / 2.0;
    profile.push_back({middle + tube * std::cos(phi), tube * std::sin(phi)});
  }
  mesh.Lathe(profile, 24, true);
  return mesh;
}

// A loudspeaker cabinet with a recessed woofer cone and a tweeter dome on
// its front (+z before the file's turn, the side that faces the viewer).
Mesh Loudspeaker() {
  Mesh mesh;
  mesh.Box({-200, -320, -180}, {200, 320, 180});
  auto driver = [&mesh](double cy, double outer, double inner, double depth, int segments) {
    std::vector<int> rim, throat;
    for (int j = 0; j < segments; ++j) {
      double angle = 2.0 * kPi * j / segments;
      rim.push_back(mesh.Add({outer * std::cos(angle), cy + outer * std::sin(angle), 182}));
      throat.push_back(mesh.Add({inner * std::cos(angle), cy + inner * std::sin(angle), 182 - depth}));
    }
    int cap = mesh.Add({0, cy, 190 - depth});
    for (int j = 0; j < segments; ++j) {
      int next = (j + 1) % segments;
      mesh.Quad(rim[j], rim[next], throat[next], throat[j]);
      mesh.Triangle(cap, throat[j], throat[next]);
    }
  };
  driver(-110, 150, 50, 60, 16);
  driver(200, 60, 25, 15, 12);
  return mesh;
}

// A spray can: a body with a rolled foot, a shoulder, a valve cup and a
// nozzle, 720 builder units tall.
Mesh SprayCan() {
  Mesh mesh;
  mesh.Lathe({{0, -360},
              {120, -360},
              {135, -345},
              {135, 170},
              {110, 230},
              {60, 260},
              {62, 285},
              {40, 290},
              {40, 330},
              {25, 340},
              {25, 360},
              {0, 360}},
             12, false);
  mesh.Box({-8, 320, 25}, {8, 340, 60});  // the nozzle's spout
  return mesh;
}

// A keyboard: a slab with four rows of twelve raised keys, 800 builder units wide.
Mesh Keyboard() {
  Mesh mesh;
  mesh.Box({-400, -30, -150}, {400, 0, 150});
  for (int row = 0; row < 4; ++row) {
    for (int key = 0; key < 12; ++key) {
      double x = -372 + key * 62 + (row % 2) * 16, z = -120 + row * 62;
      mesh.Box({x, 0, z}, {x + 50, 24, z + 50});
    }
  }
  return mesh;
}

// `scale` sizes the builder's units for the file.
bool WriteAsc(const std::string& path, const char* objectName, Mesh mesh, bool mapped, double scale = 1.0) {
  mesh.FlagOutlineEdges();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    std::fprintf(stderr, "datakit: cannot write %s\n", path.c_str());
    return false;
  }
  std::fprintf(file, "Named object: \"%s\"\n", objectName);
  std::fprintf(file, "Tri-mesh, Vertices: %zu     Faces: %zu\n", mesh.positions.size(), mesh.faces.size());
  std::fputs(mapped ? "Mapped Vertex list:\n" : "Vertex list:\n", file);
  for (size_t i = 0; i < mesh.positions.size(); ++i) {
    // Turned half a circle about x: the builders' up (+y) becomes the
    // screen's up (negative y) and their front (+z) faces the viewer.
    const Vec& p = mesh.positions[i];
    double x = p[0] * scale + 0.0, y = -p[1] * scale + 0.0, z = -p[2] * scale + 0.0;
    if (mapped) {
      std::fprintf(file, "Vertex %zu:  X:%.6f  Y:%.6f  Z:%.6f  U:%.6f  V:%.6f\n", i, x, y, z, mesh.mapping[i][0],
                   mesh.mapping[i][1]);
    } else {
      std::fprintf(file, "Vertex %zu:  X: %.6f  Y: %.6f  Z: %.6f\n", i, x, y, z);
    }
  }
  std::fputs("Face list:\n", file);
  for (size_t f = 0; f < mesh.faces.size(); ++f) {
    const Tri& t = mesh.faces[f];
    std::fprintf(file, "Face %zu:    A:%d B:%d C:%d AB:%d BC:%d CA:%d\n", f, t.a, t.b, t.c, t.edges[0], t.edges[1],
                 t.edges[2]);
    if (f % 8 == 7) std::fputs("Smoothing:  1\n", file);
  }
  bool ok = std::fclose(file) == 0;
  if (!ok) std::fprintf(stderr, "datakit: cannot write %s\n", path.c_str());
  return ok;
}

// The credits draw the wireframes with the projection centre only 256 units
// plus a depth of 20 to 40 (the keyboard -10 to 10) away, so each is kept
// within about 220 units of its centre (the keyboard 200): no corner comes
// nearer than about 50 units to the viewer at any turn.
// The factor by which the show's start-up scales a slot's mesh (the
// manifest's); the file holds the object at its inverse.
double FileScale(int slot) {
  for (const MeshAsset& asset : kMeshAssets)
    if (asset.slot == slot) return 1.0 / static_cast<double>(asset.scale);
  return 1.0;
}

constexpr double kWireScale[3] = {0.52, 0.56, 0.46};

}  // namespace

bool KIT_WriteMeshes(const std::string& dir) {
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(dir) / "data", error);
  const std::string data = dir + "/data/";
  return WriteAsc(data + "kugle.asc", "Ball", Ball(), true) &&
         WriteAsc(data + "indiobj1.asc", "Column", Column(kSolidRadius[0]), true, FileScale(1)) &&
         WriteAsc(data + "indiobj2.asc", "Ring", Ring(kSolidRadius[1]), false, FileScale(2)) &&
         WriteAsc(data + "loud.asc", "Loudspeaker", Loudspeaker(), false, kWireScale[0]) &&
         WriteAsc(data + "spray.asc", "SprayCan", SprayCan(), false, kWireScale[1]) &&
         WriteAsc(data + "keyb.asc", "Keyboard", Keyboard(), false, kWireScale[2]);
}
