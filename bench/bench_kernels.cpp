// The rewritten kernels beside their first versions, on the kit's data, in
// pairs (BM_Kernel<name> and BM_Reference<name>) so that their ratio comes
// from one run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "engine3d/mesh.h"
#include "engine3d/raster.h"
#include "engine3d/sort.h"
#include "engine3d/transform.h"
#include "engine3d/wire.h"
#include "gfx/pixel.h"
#include "kit.h"
#include "reference/reference.h"
#include "shell/memory.h"

namespace {

// The kernel and its reference below take the same picture, destination and key of 255, so only
// the implementation differs. ClobberMemory makes the compiler treat workA as read after every
// pass, which keeps the writes from being dropped.
void BM_KernelCopyKeyed(benchmark::State& state) {
  bench::UseKitShow();
  for (auto _ : state) {
    PIX_CopyKeyed(creditsPicture, workA, 255);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_KernelCopyKeyed);

void BM_ReferenceCopyKeyed(benchmark::State& state) {
  bench::UseKitShow();
  for (auto _ : state) {
    ref::CopyKeyed(creditsPicture, workA, 255);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ReferenceCopyKeyed);

void BM_KernelOverlayShifted(benchmark::State& state) {
  bench::UseKitShow();
  // The kernel takes its shift from this global, while the reference gets it as its last argument.
  // Both must be 0 for the pair to do the same work, and another benchmark may have left a
  // different value here.
  overlayOffset = 0;
  for (auto _ : state) {
    PIX_OverlayShifted(introPicture, workB);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_KernelOverlayShifted);

void BM_ReferenceOverlayShifted(benchmark::State& state) {
  bench::UseKitShow();
  for (auto _ : state) {
    ref::OverlayShifted(introPicture, workB, 0);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ReferenceOverlayShifted);

// The kit's later object (slot 2) placed as in an object scene.
void PlaceObject() {
  // The reference loop names meshSlots[2] and texturePages[1] outright, so this slot and the
  // texture index below must change together with it.
  currentSlot = 2;
  textureIndex = 1;
  R3D_ResetPlane();
  objectOffset[0] = 30, objectOffset[1] = -20, objectOffset[2] = 250;
  lightPosition[0] = 200, lightPosition[1] = 300, lightPosition[2] = -1200;
  for (int32_t& angle : meshSlots[2].angle) angle = 37;
  // The whole pipeline short of drawing runs once, outside the timed loops. It leaves the face
  // order, shadow vertices and screen positions that the draw benchmarks then reuse unchanged in
  // every iteration.
  R3D_UpdateLight();
  R3D_BuildMatrix();
  R3D_TransformObject();
  R3D_SortFaces();
  R3D_ProjectShadow();
  R3D_Project();
}

void BM_KernelDrawObject(benchmark::State& state) {
  bench::UseKitShow();
  PlaceObject();
  for (auto _ : state) {
    R3D_DrawObject(workA);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_KernelDrawObject);

// The same faces through the first fillers.
void BM_ReferenceDrawObject(benchmark::State& state) {
  bench::UseKitShow();
  PlaceObject();
  const MeshSlot& slot = meshSlots[2];
  for (auto _ : state) {
    // Every shadow triangle goes down before the first lit one, because both passes write workA
    // and the object has to cover its own shadow. This pass has no facing test.
    for (int32_t i = 0; i < slot.faceCount; ++i) {
      const Face& f = slot.faces[faceOrder[i]];
      const Vertex &a = shadowVertices[f.a], &b = shadowVertices[f.b], &c = shadowVertices[f.c];
      ref::FillShadowTriangle(a.screenX, a.screenY, b.screenX, b.screenY, c.screenX, c.screenY, 253, workA);
    }
    for (int32_t i = 0; i < slot.faceCount; ++i) {
      const Face& f = slot.faces[faceOrder[i]];
      // Only faces with a negative rnz are filled; one that is exactly edge-on, with rnz 0, is
      // skipped too.
      if (f.rnz >= 0) continue;
      const Vertex &a = slot.vertices[f.a], &b = slot.vertices[f.b], &c = slot.vertices[f.c];
      // Halving and adding 32768 turns a signed normal component into an unsigned 16-bit map
      // coordinate: -65536 gives 0, 0 gives 32768 and 65535 gives 65535.
      ref::FillLitTriangle(a.screenX, a.screenY, a.u, a.v, (a.rnx >> 1) + 32768, (a.rny >> 1) + 32768, b.screenX,
                           b.screenY, b.u, b.v, (b.rnx >> 1) + 32768, (b.rny >> 1) + 32768, c.screenX, c.screenY, c.u,
                           c.v, (c.rnx >> 1) + 32768, (c.rny >> 1) + 32768, lightMap, texturePages[1].pixels,
                           shadeTable, workA);
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ReferenceDrawObject);

// Nothing is transformed inside the loop, so each call sorts the same vertices.
void BM_KernelSortFaces(benchmark::State& state) {
  bench::UseKitShow();
  PlaceObject();
  for (auto _ : state) {
    R3D_SortFaces();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_KernelSortFaces);

void BM_ReferenceSortFaces(benchmark::State& state) {
  bench::UseKitShow();
  PlaceObject();
  // The reference sorts into its own buffer, allocated before timing starts so that the loop
  // measures no allocation.
  std::vector<int32_t> order(kMaxProjected);
  for (auto _ : state) {
    ref::SortFaces(order.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ReferenceSortFaces);

}  // namespace
