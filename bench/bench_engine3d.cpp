// Benchmarks of the 3D engine: each triangle filler in pixels per second,
// the per-frame pipeline of a textured object with its shadow, and the
// start-up load and preparation of each of the kit's meshes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine3d/mesh.h"
#include "engine3d/raster.h"
#include "engine3d/sort.h"
#include "engine3d/transform.h"
#include "platform/types.h"

namespace {

struct Sources {
  std::vector<uint8_t> lightMap = std::vector<uint8_t>(65536);
  std::vector<uint8_t> shade = std::vector<uint8_t>(65536);
  std::vector<TexturePage> pages = std::vector<TexturePage>(2);
  std::vector<uint8_t> mask = std::vector<uint8_t>(76800, 1);
  std::vector<int32_t> rowOffset = std::vector<int32_t>(200);
  std::vector<uint8_t> frame = std::vector<uint8_t>(kFrameBytes);
  Sources() {
    for (int i = 0; i < 65536; ++i) {
      lightMap[i] = static_cast<uint8_t>(i % 64);
      shade[i] = static_cast<uint8_t>(i >> 4);
      pages[0].pixels[i] = pages[1].pixels[i] = static_cast<uint8_t>(i * 7);
    }
    for (int y = 0; y < 200; ++y) rowOffset[y] = 320 * y;
    R3D_BindSources({lightMap.data(), shade.data(), pages.data(), mask.data(), rowOffset.data()});
  }
};

Sources& Bound() {
  static Sources sources;
  return sources;
}

// A typical object face: about 80 x 60 pixels, half of it covered.
constexpr int32_t kTriangle[3][2] = {{100, 60}, {180, 80}, {120, 120}};

// The pixels the shadow filler covers on that face, counted once.
int64_t TrianglePixels() {
  static int64_t count = -1;
  if (count < 0) {
    std::vector<uint8_t> frame(kFrameBytes, 0);
    R3D_FillShadowTriangle(kTriangle[0][0], kTriangle[0][1], kTriangle[1][0], kTriangle[1][1], kTriangle[2][0],
                           kTriangle[2][1], 253, frame.data());
    count = 0;
    for (uint8_t p : frame) count += p != 0;
  }
  return count;
}

void BM_FillLitTriangle(benchmark::State& state) {
  Sources& s = Bound();
  for (auto _ : state) {
    R3D_FillLitTriangle(kTriangle[0][0], kTriangle[0][1], 0, 0, 20000, 20000, kTriangle[1][0], kTriangle[1][1], 60000,
                        9000, 40000, 30000, kTriangle[2][0], kTriangle[2][1], 20000, 50000, 30000, 50000,
                        s.lightMap.data(), s.pages[0].pixels, s.frame.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * TrianglePixels());
}
BENCHMARK(BM_FillLitTriangle);

void BM_FillMaskTriangle(benchmark::State& state) {
  Sources& s = Bound();
  for (auto _ : state) {
    R3D_FillMaskTriangle(kTriangle[0][0], kTriangle[0][1], 0, 0, kTriangle[1][0], kTriangle[1][1], 60000, 9000,
                         kTriangle[2][0], kTriangle[2][1], 20000, 50000, s.mask.data(), s.frame.data(), 320, 240, 3);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * TrianglePixels());
}
BENCHMARK(BM_FillMaskTriangle);

void BM_FillShadowTriangle(benchmark::State& state) {
  Sources& s = Bound();
  for (auto _ : state) {
    R3D_FillShadowTriangle(kTriangle[0][0], kTriangle[0][1], kTriangle[1][0], kTriangle[1][1], kTriangle[2][0],
                           kTriangle[2][1], 253, s.frame.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * TrianglePixels());
}
BENCHMARK(BM_FillShadowTriangle);

// The kit's meshes, made by the datakit program built next to this one into
// a scratch directory, which becomes the working directory for the reader's
// stored names.
const std::string& KitDirectory() {
  static std::string dir;
  if (dir.empty()) {
    char pattern[] = "/tmp/bench-meshes-XXXXXX";
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string kit = self.substr(0, self.rfind('/')) + "/datakit";
    if (!mkdtemp(pattern)) std::abort();
    std::string make = "'" + kit + "' make '" + pattern + "' > /dev/null";
    if (std::system(make.c_str()) != 0 || chdir(pattern) != 0) std::abort();
    dir = pattern;
  }
  return dir;
}

const char* const kMeshNames[6] = {"data\\kugle.asc", "data\\indiobj1.asc", "data\\indiobj2.asc",
                                   "data\\loud.asc",  "data\\spray.asc",    "data\\keyb.asc"};

// Mesh k of the show, read and prepared as start-up does, into `slot`.
void LoadAndPrepare(int mesh, int slot) {
  currentSlot = slot;
  if (!R3D_LoadAsc(kMeshNames[mesh], mesh <= 2)) std::abort();
  if (mesh <= 2) {
    R3D_CentreOnMean();
    if (mesh > 0) R3D_SphereMap();
    R3D_ComputeNormals();
    if (mesh == 1) R3D_ScaleObject(0.5f, 0.5f, 0.5f);
    if (mesh == 2) R3D_ScaleObject(3.0f, 3.0f, 3.0f);
  } else {
    R3D_CentreOnBounds();
    R3D_ComputeNormals();
  }
}

// Into the spare slot 6, so that the show's own slots keep the meshes the
// scene benchmarks draw.
constexpr int kSpareSlot = 6;

void BM_LoadAndPrepare(benchmark::State& state) {
  KitDirectory();
  int mesh = static_cast<int>(state.range(0));
  for (auto _ : state) {
    LoadAndPrepare(mesh, kSpareSlot);
    state.PauseTiming();
    currentSlot = kSpareSlot;
    R3D_FreeMesh();
    state.ResumeTiming();
  }
  state.SetLabel(kMeshNames[mesh]);
}
BENCHMARK(BM_LoadAndPrepare)->DenseRange(0, 5);

// One frame of an object scene on the textured ring of slot 2.
void BM_EngineObjectFrame(benchmark::State& state) {
  Sources& s = Bound();
  KitDirectory();
  LoadAndPrepare(2, kSpareSlot);
  textureIndex = 1;
  objectOffset[0] = 40, objectOffset[1] = 10, objectOffset[2] = 300;
  lightPosition[0] = 200, lightPosition[1] = 300, lightPosition[2] = -1200;
  R3D_ResetPlane();
  int32_t frame = 0;
  for (auto _ : state) {
    ++frame;
    lightAngle[2] += 5;
    for (int32_t& angle : meshSlots[kSpareSlot].angle) angle = frame;
    R3D_UpdateLight();
    R3D_BuildMatrix();
    R3D_TransformObject();
    R3D_SortFaces();
    R3D_ProjectShadow();
    R3D_Project();
    R3D_DrawObject(s.frame.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  currentSlot = kSpareSlot;
  R3D_FreeMesh();
}
BENCHMARK(BM_EngineObjectFrame);

}  // namespace

namespace {

// A mapped mesh of 5,000 vertices and 9,800 faces written as the exporter
// writes the kit's, with six-decimal coordinates.
std::string LargeMeshText() {
  std::string text = "Named object: \"Big\"\nTri-mesh, Vertices: 5000     Faces: 9800\nMapped Vertex list:\n";
  char line[200];
  for (int i = 0; i < 5000; ++i) {
    const double a = i * 0.0123, b = i * 0.0071;
    std::snprintf(line, sizeof line, "Vertex %d:  X:%f  Y:%f  Z:%f  U:%f  V:%f\n", i, 100.0 * std::cos(a),
                  160.0 - i * 0.064, 100.0 * std::sin(b), (i % 50) / 49.0, (i / 50) / 99.0);
    text += line;
  }
  text += "Face list:\n";
  for (int j = 0; j < 9800; ++j) {
    const int a = j / 2, b = (a + 1) % 5000, c = (a + 50) % 5000;
    std::snprintf(line, sizeof line, "Face %d:    A:%d B:%d C:%d AB:1 BC:1 CA:0\nSmoothing:  1\n", j, a, b, c);
    text += line;
  }
  return text;
}

// Parsing alone, from memory; items are vertices, so the time per item is
// the time per vertex of the whole mesh, faces included.
void BM_ParseAsc5000(benchmark::State& state) {
  const std::string text = LargeMeshText();
  currentSlot = kSpareSlot;
  for (auto _ : state) {
    if (!R3D_ParseAsc(text.data(), text.size(), false)) std::abort();
    benchmark::ClobberMemory();
  }
  R3D_FreeMesh();
  state.SetItemsProcessed(state.iterations() * 5000);
}
BENCHMARK(BM_ParseAsc5000)->Unit(benchmark::kMicrosecond);

}  // namespace
