// Time to compose one typical frame of each scene (no present), over
// synthetic pictures and a generated sphere mesh in the slots the scene uses.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

#include "engine3d/mesh.h"
#include "engine3d/raster.h"
#include "engine3d/transform.h"
#include "gfx/pixel.h"
#include "scenes/scenes.h"
#include "scenes/totem.h"
#include "shell/memory.h"

namespace {

constexpr int kRings = 16;
constexpr int kSegments = 32;
constexpr int kSphereVertices = (kRings + 1) * kSegments;
constexpr int kSphereFaces = 2 * kRings * kSegments;

struct Sphere {
  Vertex vertices[kSphereVertices];
  Face faces[kSphereFaces];
};

// A sphere of the given radius in mesh units, its centre `lift` units down
// the y axis, sphere-mapped, with unit normals; every edge flagged so that
// the wireframe draws it.
void BuildSphere(Sphere& sphere, double radius, double lift) {
  const double pi = 3.141592653589793;
  for (int ring = 0; ring <= kRings; ++ring) {
    const double theta = pi * ring / kRings;
    for (int segment = 0; segment < kSegments; ++segment) {
      const double phi = 2.0 * pi * segment / kSegments;
      const double nx = std::sin(theta) * std::cos(phi), ny = std::cos(theta), nz = std::sin(theta) * std::sin(phi);
      Vertex& v = sphere.vertices[ring * kSegments + segment];
      v = Vertex{};
      v.x = static_cast<int32_t>(nx * radius * 65536.0);
      v.y = static_cast<int32_t>((ny * radius + lift) * 65536.0);
      v.z = static_cast<int32_t>(nz * radius * 65536.0);
      v.nx = static_cast<int32_t>(nx * 65536.0);
      v.ny = static_cast<int32_t>(ny * 65536.0);
      v.nz = static_cast<int32_t>(nz * 65536.0);
      v.u = static_cast<int32_t>(65535.0 * segment / kSegments);
      v.v = static_cast<int32_t>(65535.0 * ring / kRings);
    }
  }
  int f = 0;
  for (int ring = 0; ring < kRings; ++ring) {
    for (int segment = 0; segment < kSegments; ++segment) {
      const int a = ring * kSegments + segment, b = ring * kSegments + (segment + 1) % kSegments;
      const int c = a + kSegments, d = b + kSegments;
      const int corners[2][3] = {{a, b, c}, {b, d, c}};
      for (const auto& corner : corners) {
        Face& face = sphere.faces[f++];
        face = Face{};
        face.a = corner[0];
        face.b = corner[1];
        face.c = corner[2];
        face.edgeAB = face.edgeBC = face.edgeCA = 1;
        const Vertex& v = sphere.vertices[corner[0]];
        face.nx = v.nx;
        face.ny = v.ny;
        face.nz = v.nz;
      }
    }
  }
}

void PutSphere(int slot, Sphere& sphere) {
  MeshSlot& s = meshSlots[slot];
  s.vertices = sphere.vertices;
  s.faces = sphere.faces;
  s.vertexCount = kSphereVertices;
  s.faceCount = kSphereFaces;
}

Sphere spheres[5];  // the ball, the object, the three credits objects

void FillPattern(uint8_t* bytes, int count, int modulus, int base) {
  for (int i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>((i * 7 + i / 320) % modulus + base);
}

void SetUpShow() {
  static const bool ready = [] {
    DEMO_AllocateBuffers();
    DEMO_FillRowOffset();
    DEMO_ComputeTables();
    FillPattern(introPicture, kPictureBytes, 60, 0);
    FillPattern(fadePicture, kFrameBytes, 100, 40);
    FillPattern(backdrop, kFrameBytes, 100, 10);
    FillPattern(lightMap, kTableBytes, 64, 0);
    FillPattern(shadeTable, kTableBytes, 256, 0);
    FillPattern(texturePages[1].pixels, 65536, 256, 0);
    for (int n = 0; n < 4; ++n) {
      zoomWidth[n] = 100;
      zoomHeight[n] = 80;
      FillPattern(zoomPictures[n], 8000, 50, 0);
    }
    FillPattern(totemBackground, kPictureBytes, 100, 2);
    FillPattern(animationFrame, kPictureBytes, 100, 0);
    const SpriteRect figures[3] = {{31, 19, 95, 108}, {130, 19, 202, 108}, {237, 21, 287, 110}};
    for (int i = 0; i < 3; ++i) {
      spriteWidth[i] = figures[i].right - figures[i].left;
      spriteHeight[i] = figures[i].bottom - figures[i].top;
      FillPattern(totemSprites[i], spriteWidth[i] * spriteHeight[i], 30, 0);
    }
    spriteWidth[3] = 67;
    spriteHeight[3] = 181;
    FillPattern(twirlBackground, kFrameBytes, 100, 1);
    FillPattern(twirlStar, kFrameBytes, 9, 0);
    FillPattern(creditsPicture, kFrameBytes, 200, 0);
    // The ball's shadow falls inside the frame; the others are sized like the show's objects.
    BuildSphere(spheres[0], 20.0, 37.0);
    BuildSphere(spheres[1], 60.0, 0.0);
    for (int k = 2; k < 5; ++k) BuildSphere(spheres[k], 250.0, 0.0);
    textureIndex = 1;
    return true;
  }();
  (void)ready;
}

void BM_IntroFrame(benchmark::State& state) {
  SetUpShow();
  for (auto _ : state) SCN_ComposeIntroFrame(-100);
}
BENCHMARK(BM_IntroFrame);

void BM_BallFrame(benchmark::State& state) {
  SetUpShow();
  PutSphere(0, spheres[0]);
  currentSlot = 0;
  maskValue = 8;
  int32_t phase = 100;
  for (auto _ : state) SCN_ComposeBallFrame(2, phase += 10);
}
BENCHMARK(BM_BallFrame);

void BM_ZoomFrame(benchmark::State& state) {
  SetUpShow();
  PutSphere(1, spheres[1]);
  currentSlot = 1;
  SCN_SetObjectCounters({-90, 0, 0});
  uint32_t since = 0;
  for (auto _ : state) SCN_ComposeZoomFrame(2, since++ % 135);
}
BENCHMARK(BM_ZoomFrame);

void BM_ObjectFrame(benchmark::State& state) {
  SetUpShow();
  PutSphere(1, spheres[1]);
  currentSlot = 1;
  SCN_SetObjectCounters({-90, 0, 0});
  for (auto _ : state) SCN_ComposeObjectFrame(2);
}
BENCHMARK(BM_ObjectFrame);

void BM_TotemFrame(benchmark::State& state) {
  SetUpShow();
  tiltAngle = 10;
  rollAngle = 0;
  TOT_SetModelPositions();
  int32_t spin = 0;
  for (auto _ : state) {
    spinAngle = spin += 2;
    TOT_RotatePoints();
    TOT_ProjectAndSort();
    SCN_ComposeTotemFrame(4);
  }
}
BENCHMARK(BM_TotemFrame);

void BM_TwirlFrame(benchmark::State& state) {
  SetUpShow();
  const int variant = static_cast<int>(state.range(0));
  int32_t spin = 100;
  for (auto _ : state) SCN_ComposeTwirlFrame(variant, spin++);
}
BENCHMARK(BM_TwirlFrame)->Arg(1)->Arg(2);

void BM_CreditsFrame(benchmark::State& state) {
  SetUpShow();
  for (int k = 0; k < 3; ++k) PutSphere(3 + k, spheres[2 + k]);
  uint32_t frames = 0;
  for (auto _ : state) SCN_ComposeCreditsFrame(frames++);
}
BENCHMARK(BM_CreditsFrame);

}  // namespace
