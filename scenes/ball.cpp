// The ball scene: the ball's shadow embossed by the subtracting blur into a
// flat field, then into the fade picture while 32 colours fade, then while
// the start picture slides out; then the 25-picture flip-book and the
// release of the ball's mesh.  Owns ballPhase; writes the engine's light,
// plane and mask state and overlayOffset.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine3d/fixed.h"
#include "engine3d/mesh.h"
#include "engine3d/raster.h"
#include "engine3d/sort.h"
#include "engine3d/transform.h"
#include "gfx/pixel.h"
#include "platform/types.h"
#include "platform/vga.h"
#include "scenes/cues.h"
#include "scenes/scenes.h"
#include "scenes/timeline.h"
#include "shell/clock.h"
#include "shell/memory.h"

constexpr uint8_t kBallField = 190;
constexpr int kFadeFirst = 144;  // the fading colours, 144..175
constexpr int kFadeLast = 175;
constexpr uint32_t kSlideRefreshes = 200;
constexpr uint32_t kBookRefreshes = 50;
constexpr int kBookLastPicture = 24;

static struct {
  int32_t ballPhase;  // degrees; carries through the three phases
} ball;

int32_t SCN_ComputeMaskValue(int32_t ballPhase) { return std::min(ballPhase / 100, 8); }

void SCN_ComputeFadePalette(uint32_t sinceFadeStart) {
  float f = static_cast<float>(static_cast<double>(sinceFadeStart) / 3.1);
  if (f > 90.0f) f = 90.0f;
  const float k = static_cast<float>(std::fabs(std::sin(static_cast<double>(f + 90.0f) * kShowPi / 180.0)));
  for (int i = kFadeFirst; i <= kFadeLast; ++i) {
    for (int j = 0; j < 3; ++j) {
      const int from = fadePalette1[i * 3 + j];
      const int to = fadePalette2[i * 3 + j];
      // Formed in double: the tiny k left at the end of the fade still pulls
      // a rising component one below its target, as it always has.
      const double value = static_cast<double>(from - to) * static_cast<double>(k) + to;
      introPalette[i * 3 + j] = static_cast<uint8_t>(R3D_Trunc(value));
    }
  }
}

// Every vertex of the ball one mesh unit further along its y axis.
static void driftBall() {
  MeshSlot& slot = meshSlots[currentSlot];
  for (int32_t i = 0; i < slot.vertexCount; ++i) slot.vertices[i].y += 65536;
}

void SCN_ComposeBallFrame(int phase, int32_t ballPhase) {
  const double s = std::sin(ballPhase * kShowPi / 180.0);
  planeAngle = static_cast<float>(50.0 * s);
  lightPosition[0] = static_cast<float>(100.0 * s);
  lightPosition[1] = static_cast<float>(100.0 * s + 400.0);
  lightPosition[2] = static_cast<float>(100.0 * s + 1000.0);
  lightAngle[2] += 5;
  R3D_UpdateLight();
  if (phase == 3) driftBall();
  R3D_BuildMatrix();
  R3D_TransformObject();
  R3D_SortFaces();
  R3D_RotatePlane();
  R3D_UpdatePlane();
  R3D_ProjectShadow();
  R3D_Project();
  std::memset(workA, 0, kFrameBytes);
  if (phase == 1) {
    std::memset(workB, kBallField, kFrameBytes);
  } else {
    std::memcpy(workB, fadePicture, kFrameBytes);
  }
  R3D_DrawShadowMask(workA);
  PIX_SubtractBlur(workA, workB);
  PIX_OverlayShifted(introPicture, workB);
}

int SCN_SelectFlipBookPicture(uint32_t sinceStart) {
  return static_cast<int>(std::min<uint32_t>(sinceStart / 2, kBookLastPicture));
}

void SCN_ComposeFlipBookFrame(uint32_t sinceStart) {
  std::memcpy(workA, pictures[SCN_SelectFlipBookPicture(sinceStart)], kFrameBytes);
}

static void presentAndPoll() {
  VGA_Present(workB);
  MUS_PollPosition();
}

static void runFlatField() {
  timelineStep = kStepBall;
  ball.ballPhase = 0;
  overlayOffset = 0;
  ScenePacing pacing;
  while (!MUS_Reached(kCueBallFade.position, kCueBallFade.row)) {
    CLK_BeginPass(&pacing);
    ball.ballPhase += 10;
    maskValue = SCN_ComputeMaskValue(ball.ballPhase);
    SCN_ComposeBallFrame(1, ball.ballPhase);
    presentAndPoll();
  }
}

static void runPaletteFade() {
  timelineStep = kStepBallFade;
  const uint32_t fadeStart = frameCount;
  ScenePacing pacing;
  while (!MUS_Reached(kCueBallSlideOut.position, kCueBallSlideOut.row)) {
    CLK_BeginPass(&pacing);
    ball.ballPhase += 10;
    SCN_ComputeFadePalette(frameCount - fadeStart);
    VGA_SetPalette(introPalette);
    SCN_ComposeBallFrame(2, ball.ballPhase);
    presentAndPoll();
  }
}

static void runSlideOut() {
  timelineStep = kStepBallSlide;
  overlayOffset = 0;
  const uint32_t slideStart = frameCount;
  ScenePacing pacing;
  while (CLK_BeginCountedPass(&pacing, slideStart, kSlideRefreshes)) {
    ball.ballPhase += 10;
    overlayOffset = static_cast<int32_t>(std::min<uint32_t>(frameCount - slideStart, kSlideRefreshes - 1));
    SCN_ComposeBallFrame(3, ball.ballPhase);
    presentAndPoll();
  }
}

static void runFlipBook() {
  timelineStep = kStepFlipBook;
  VGA_SetPalette(picturePalettes[1]);
  VGA_Present(pictures[0]);
  const uint32_t bookStart = frameCount;
  ScenePacing pacing;
  while (CLK_BeginCountedPass(&pacing, bookStart, kBookRefreshes)) {
    SCN_ComposeFlipBookFrame(frameCount - bookStart);
    VGA_Present(workA);
  }
}

void SCN_BallScene() {
  runFlatField();
  runPaletteFade();
  runSlideOut();
  runFlipBook();
  timelineStep = kStepBallEnd;
  R3D_FreeMesh();
  VGA_Fill(0);
  KBD_AbortOnAnyKey();
}
