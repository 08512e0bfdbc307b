// Time to compose one frame of each scene (no present) on the kit's own
// data, with the floor kernels of this machine beside them in the same
// binary: a 64000-byte copy, the 8-neighbour blur and the twirl formula
// evaluated naively per pixel.  Ratios to the copy come from one run:
//   build/bench --benchmark_filter='Floor|Scene' --benchmark_repetitions=5
//     --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "engine3d/mesh.h"
#include "engine3d/raster.h"
#include "engine3d/transform.h"
#include "gfx/pixel.h"
#include "kit.h"
#include "reference/reference.h"
#include "scenes/scenes.h"
#include "scenes/totem.h"
#include "shell/clock.h"
#include "shell/memory.h"

namespace {

void BM_FloorMemcpy(benchmark::State& state) {
  bench::UseKitShow();
  for (auto _ : state) {
    std::memcpy(workA, creditsPicture, kFrameBytes);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FloorMemcpy);

void BM_FloorBlur(benchmark::State& state) {
  bench::UseKitShow();
  std::memcpy(workA, creditsPicture, kFrameBytes);
  for (auto _ : state) {
    PIX_Blur(workA, workB);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FloorBlur);

void BM_FloorNaiveTwirl(benchmark::State& state) {
  bench::UseKitShow();
  const int variant = static_cast<int>(state.range(0));
  int32_t spin = 100;
  for (auto _ : state) {
    ref::ComposeTwirlFrameNaive(variant, spin++);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FloorNaiveTwirl)->Arg(1)->Arg(2);

void BM_SceneIntro(benchmark::State& state) {
  bench::UseKitShow();
  uint32_t since = 0;
  for (auto _ : state) SCN_ComposeIntroFrame(SCN_ComputeIntroOffset(since++ % 400));
}
BENCHMARK(BM_SceneIntro);

// Phases 1 to 3 of the ball scene; phase 3's drift is undone after every
// frame so that the ball stays where the show has it.
void BM_SceneBall(benchmark::State& state) {
  bench::UseKitShow();
  const int phase = static_cast<int>(state.range(0));
  currentSlot = 0;
  maskValue = 8;
  MeshSlot& slot = meshSlots[0];
  int32_t ballPhase = 100;
  uint32_t frame = 0;
  for (auto _ : state) {
    overlayOffset = phase == 3 ? static_cast<int32_t>(frame++ % 200) : 0;
    SCN_ComposeBallFrame(phase, ballPhase += 10);
    if (phase == 3)
      for (int32_t i = 0; i < slot.vertexCount; ++i) slot.vertices[i].y -= 65536;
  }
  overlayOffset = 0;
}
BENCHMARK(BM_SceneBall)->Arg(1)->Arg(2)->Arg(3);

void PrepareAlternation(int alternation) {
  currentSlot = alternation <= 2 ? 1 : 2;
  textureIndex = 1;
  planeAngle = 30.0f;
  R3D_RotatePlane();
  R3D_UpdatePlane();
  SCN_SetObjectCounters({-90, 0, 0});
}

void BM_SceneZoom(benchmark::State& state) {
  bench::UseKitShow();
  const int alternation = static_cast<int>(state.range(0));
  PrepareAlternation(alternation);
  uint32_t since = 0;
  for (auto _ : state) {
    frameCount.store(frameCount.load() + 1);
    SCN_ComposeZoomFrame(alternation, since++ % 135);
  }
}
BENCHMARK(BM_SceneZoom)->Arg(2)->Arg(3)->Arg(4);

void BM_SceneObject(benchmark::State& state) {
  bench::UseKitShow();
  const int alternation = static_cast<int>(state.range(0));
  PrepareAlternation(alternation);
  SCN_BeginObjectCounters(alternation);
  for (auto _ : state) {
    frameCount.store(frameCount.load() + 1);
    SCN_ComposeObjectFrame(alternation);
  }
}
BENCHMARK(BM_SceneObject)->DenseRange(1, 4);

void BM_SceneTotem(benchmark::State& state) {
  bench::UseKitShow();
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
BENCHMARK(BM_SceneTotem);

void BM_SceneFlipBook(benchmark::State& state) {
  bench::UseKitShow();
  uint32_t since = 0;
  for (auto _ : state) SCN_ComposeFlipBookFrame(since++ % 50);
}
BENCHMARK(BM_SceneFlipBook);

void BM_SceneTwirl(benchmark::State& state) {
  bench::UseKitShow();
  const int variant = static_cast<int>(state.range(0));
  int32_t spin = 100;
  for (auto _ : state) SCN_ComposeTwirlFrame(variant, spin++);
}
BENCHMARK(BM_SceneTwirl)->Arg(1)->Arg(2);

// The kernel without vector instructions, which machines without SSE2 use.
void BM_SceneTwirlPlain(benchmark::State& state) {
  bench::UseKitShow();
  const int variant = static_cast<int>(state.range(0));
  int32_t spin = 100;
  for (auto _ : state) SCN_ComposeTwirlFramePlain(variant, spin++);
}
BENCHMARK(BM_SceneTwirlPlain)->Arg(1)->Arg(2);

// The first version of the twirl, from the sine-product tables.
void BM_ReferenceTwirl(benchmark::State& state) {
  bench::UseKitShow();
  const int variant = static_cast<int>(state.range(0));
  int32_t spin = 100;
  for (auto _ : state) ref::ComposeTwirlFrame(variant, spin++);
}
BENCHMARK(BM_ReferenceTwirl)->Arg(1)->Arg(2);

void BM_SceneCredits(benchmark::State& state) {
  bench::UseKitShow();
  uint32_t frames = 0;
  for (auto _ : state) SCN_ComposeCreditsFrame(frames++);
}
BENCHMARK(BM_SceneCredits);

}  // namespace
