// The background fade-in and the four zoom-and-object alternations: a
// picture zoom over the backdrop, then the textured, light-mapped object
// with its flat shadow swaying behind the same picture.  Owns the light,
// sway and slide counters that carry across the alternations; writes the
// engine's light, plane, offset and angle state and the slot's screen x.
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

namespace {

enum class Pacing { None, Poll, PollAndWait };

struct Variant {
  ShowStep zoomStep, objectStep;
  float zoomLightX, objectLightX;  // light x in the zoom and in the object scene
  bool zoomDrawsObject;
  bool zoomCentred;  // centred on column 75, else left edge at column 170
  Pacing zoomPacing;
  MusicCue end;        // the object scene's sync point
  int objectPictureX;  // left edge of the natural-size picture; -1: centred on 75
  Pacing objectPacing;
};

constexpr Variant kVariants[4] = {
    {kStepZoom1, kStepObject1, 0.0f, 200.0f, false, true, Pacing::PollAndWait, kCueObjectEnd[0], -1, Pacing::Poll},
    {kStepZoom2, kStepObject2, 200.0f, 200.0f, true, false, Pacing::PollAndWait, kCueObjectEnd[1], 170, Pacing::Poll},
    {kStepZoom3, kStepObject3, 200.0f, 500.0f, true, false, Pacing::Poll, kCueObjectEnd[2], 170, Pacing::PollAndWait},
    {kStepZoom4, kStepObject4, 200.0f, 200.0f, true, true, Pacing::None, kCueObjectEnd[3], 0, Pacing::PollAndWait},
};

// A zoom runs while 2 x (frameCount - zoomStart) < 270: for 135 refreshes.
constexpr uint32_t kZoomRefreshes = 135;
constexpr int kBandBytes = 20 * kScreenWidth;
constexpr int kZoomCentre = 75;
constexpr int kZoomLeft = 170;
constexpr int kSlideLimit = 50;
// PIX_Scale forms side x 65536 in 32 bits.
constexpr int32_t kMaxZoomSide = 32767;
// The scaled picture lies in workA's block: from the frame on (the frame and
// the margin after it), or, when it is longer, from the block's start.
constexpr int64_t kScaledFromFrame = 2 * static_cast<int64_t>(kFrameBytes);
constexpr int64_t kScaledBlock = 3 * static_cast<int64_t>(kFrameBytes);

}  // namespace

static struct { ObjectCounters counters; } objects;

const ObjectCounters& SCN_GetObjectCounters() { return objects.counters; }
void SCN_SetObjectCounters(const ObjectCounters& counters) { objects.counters = counters; }

void SCN_ComputeObjectOffset(int32_t swayPhase, int32_t offset[3]) {
  const double b = swayPhase;
  const double sb = std::sin(b * kShowPi / 180.0);
  const double cb = std::cos(b * kShowPi / 180.0);
  const double sign = sb < 0.0 ? 1.0 : 3.0;
  offset[0] = R3D_Trunc(100.0 * cb + 100.0 * sb);
  // The last two terms take b x pi directly as radians, the last unscaled.
  offset[1] = R3D_Trunc(75.0 * std::sin(90.0 * cb * kShowPi / 180.0) + 50.0 * std::cos(b * kShowPi / 256.0) +
                        std::sin(b * kShowPi / 200.0));
  offset[2] = std::max(R3D_Trunc(300.0 * sb * sb * sign + 100.0), 0);
}

float SCN_ComputeZoomFactor(uint32_t sinceStart) {
  const float v = static_cast<float>(2u * sinceStart);
  return static_cast<float>(1.0 + 0.25 * std::cos(v * kShowPi / 180.0));
}

// A picture size the buffers and the scaler can hold.
static bool pictureUsable(int32_t width, int32_t height) {
  return width > 0 && height > 0 && width <= kMaxZoomSide && height <= kMaxZoomSide &&
         static_cast<int64_t>(width) * height <= kZoomPictureBytes;
}

// Object frame steps 1 to 10: counters, light, angles, offset, pipeline.
static void prepareObject(int alternation, bool inZoom) {
  const Variant& variant = kVariants[alternation - 1];
  ObjectCounters& c = objects.counters;
  // Object scene 1 computes its light from lightPhase before advancing it.
  const bool firstScene = alternation == 1;
  if (!firstScene) c.lightPhase += 1;
  c.swayPhase += 1;
  lightPosition[0] = inZoom ? variant.zoomLightX : variant.objectLightX;
  lightPosition[1] = 300.0f;
  lightPosition[2] = static_cast<float>(-1000.0 - 500.0 * std::sin(c.lightPhase * kShowPi / 180.0));
  if (firstScene) {
    c.lightPhase += 1;
  } else {
    lightAngle[2] += 5;
  }
  R3D_UpdateLight();
  if (firstScene) {
    // The tilted plane of the ball scene comes back and stays to the end.
    R3D_RotatePlane();
    R3D_UpdatePlane();
  }
  const int32_t turn = static_cast<int32_t>(frameCount.load());
  MeshSlot& slot = meshSlots[currentSlot];
  slot.angle[0] = slot.angle[1] = slot.angle[2] = turn;
  SCN_ComputeObjectOffset(c.swayPhase, objectOffset);
  if (firstScene) c.slideShift = std::min(c.slideShift + 1, 0);
  if (firstScene) {
    R3D_BuildMatrix();
    R3D_TransformObject();
    R3D_SortFaces();
    R3D_ProjectShadow();
    R3D_Project();
  } else {
    // The shadow comes from the transform of the frame before.
    R3D_ProjectShadow();
    R3D_BuildMatrix();
    R3D_TransformObject();
    R3D_SortFaces();
    R3D_Project();
  }
}

// Object frame steps 11 to 13: slide, draw, black bands.
static void drawObject(uint8_t* frame) {
  MeshSlot& slot = meshSlots[currentSlot];
  for (int32_t i = 0; i < slot.vertexCount; ++i) slot.vertices[i].screenX += objects.counters.slideShift;
  R3D_DrawObject(frame);
  std::memset(frame, 0, kBandBytes);
  std::memset(frame + kFrameBytes - kBandBytes, 0, kBandBytes);
}

// Lays a packed picture over the frame with its top-left pixel at (left,
// top), colour 0 transparent, writing only rows and columns from `minEdge`
// to the frame's last row and column.
static void layPicture(const uint8_t* picture, int32_t width, int32_t height, int32_t left, int32_t top, uint8_t* frame,
                       int32_t minEdge) {
  const int32_t firstRow = std::max(minEdge - top, 0);
  const int32_t lastRow = std::min(height, kScreenHeight - top);
  const int32_t firstColumn = std::max(minEdge - left, 0);
  const int32_t lastColumn = std::min(width, kScreenWidth - left);
  for (int32_t y = firstRow; y < lastRow; ++y) {
    const uint8_t* source = picture + static_cast<int64_t>(y) * width;
    const int32_t rowStart = (top + y) * kScreenWidth + left;
    if (lastColumn > firstColumn)
      PIX_CopyKeyedSpan(source + firstColumn, frame + rowStart + firstColumn, lastColumn - firstColumn, 0);
  }
}

void SCN_ComposeZoomFrame(int alternation, uint32_t sinceStart) {
  const Variant& variant = kVariants[alternation - 1];
  const int n = alternation - 1;
  const float m = SCN_ComputeZoomFactor(sinceStart);
  if (alternation == 4) objects.counters.slideShift = std::min(objects.counters.slideShift + 1, kSlideLimit);
  if (variant.zoomDrawsObject) {
    prepareObject(alternation, true);
  } else {
    objects.counters.lightPhase += 1;
    objects.counters.swayPhase += 1;
  }
  std::memset(workA, 0, kFrameBytes);
  std::memcpy(workB, backdrop, kFrameBytes);
  const int32_t width = zoomWidth[n];
  const int32_t height = zoomHeight[n];
  const int32_t w = R3D_Trunc(static_cast<double>(width) * m);
  const int32_t h = R3D_Trunc(static_cast<double>(height) * m);
  // A scaled picture larger than the frame is clipped by the copy below;
  // only one too large for the whole block is left out.
  const int64_t scaledBytes = static_cast<int64_t>(w) * h;
  const bool drawn = pictureUsable(width, height) && w > 0 && h > 0 && scaledBytes <= kScaledBlock;
  uint8_t* const scaled = scaledBytes <= kScaledFromFrame ? workA : workA - kFrameBytes;
  if (drawn) PIX_Scale(w, h, width, height, zoomPictures[n], scaled);
  if (variant.zoomDrawsObject) drawObject(workB);
  if (drawn) {
    // Row 0 and column 0 are never written by this copy.
    const int32_t left = variant.zoomCentred ? kZoomCentre - (w >> 1) : kZoomLeft;
    layPicture(scaled, w, h, left, 100 - (h >> 1), workB, 1);
  }
}

void SCN_BeginObjectCounters(int alternation) {
  if (alternation != 1) return;
  lightAngle[0] = lightAngle[1] = lightAngle[2] = 0;
  objects.counters.slideShift = -100;
}

void SCN_ComposeObjectFrame(int alternation) {
  const Variant& variant = kVariants[alternation - 1];
  const int n = alternation - 1;
  prepareObject(alternation, false);
  std::memcpy(workA, backdrop, kFrameBytes);
  drawObject(workA);
  const int32_t width = zoomWidth[n];
  const int32_t height = zoomHeight[n];
  if (!pictureUsable(width, height)) return;
  const int32_t left = variant.objectPictureX < 0 ? kZoomCentre - (width >> 1) : variant.objectPictureX;
  // Clipped at the frame, so that a picture of any size stays inside it.
  layPicture(zoomPictures[n], width, height, left, 100 - (height >> 1), workA, 0);
}

static void pace(Pacing pacing) {
  if (pacing == Pacing::None) return;
  MUS_PollPosition();
  if (pacing == Pacing::PollAndWait) CLK_WaitNextFrame();
}

static void uploadAndWait(const uint8_t* palette) {
  VGA_SetPalette(palette);
  VGA_WaitRetrace();
}

int SCN_RunFadeInSteps(void (*step)(const uint8_t* palette)) {
  int steps = 0;
  float f = 0.0f;
  while (f <= 1.0f) {
    for (int i = 0; i < kPaletteBytes; ++i) {
      workPalette[i] = static_cast<uint8_t>(R3D_Trunc(static_cast<double>(objectPalette[i]) * f));
    }
    step(workPalette);
    ++steps;
    f = static_cast<float>(f + 0.01);
  }
  return steps;
}

void SCN_BackgroundFadeIn() {
  timelineStep = kStepBackground;
  std::memset(workPalette, 0, kPaletteBytes);
  VGA_SetPalette(workPalette);
  std::memset(backdrop, 0, kBandBytes);
  std::memset(backdrop + kFrameBytes - kBandBytes, 0, kBandBytes);
  VGA_Present(backdrop);
  SCN_RunFadeInSteps(uploadAndWait);
  timelineStep = kStepZoomsWait;
  VGA_SetPalette(objectPalette);
  R3D_ResetPlane();
  currentSlot = 1;
  textureIndex = 1;
  SCN_WaitUntil(kCueZooms.position, kCueZooms.row);
}

void SCN_ZoomAndObject(int alternation) {
  if (alternation < 1 || alternation > 4) return;
  const Variant& variant = kVariants[alternation - 1];
  ObjectCounters& c = objects.counters;

  timelineStep = variant.zoomStep;
  if (alternation == 1) c.swayPhase = 0;
  c.lightPhase = -90;
  if (alternation == 4) c.slideShift = 0;
  const uint32_t zoomStart = frameCount;
  ScenePacing zoomPacing;
  for (;;) {
    // A loop that waits after each pass paces itself; the others pass the
    // pacing point.
    if (variant.zoomPacing == Pacing::PollAndWait) {
      if (frameCount - zoomStart >= kZoomRefreshes) break;
    } else if (!CLK_BeginCountedPass(&zoomPacing, zoomStart, kZoomRefreshes)) {
      break;
    }
    const uint32_t since = frameCount - zoomStart;
    SCN_ComposeZoomFrame(alternation, since);
    VGA_Present(workB);
    pace(variant.zoomPacing);
  }

  if (alternation == 4) {
    timelineStep = kStepZoom4End;
    KBD_AbortOnEscape();
    MUS_PollPosition();
  }
  timelineStep = variant.objectStep;
  if (alternation == 1) {
    SCN_BeginObjectCounters(1);
    MUS_PollPosition();
    CLK_WaitNextFrame();
  }
  ScenePacing objectPacing;
  while (!MUS_Reached(variant.end.position, variant.end.row)) {
    if (variant.objectPacing != Pacing::PollAndWait) CLK_BeginPass(&objectPacing);
    SCN_ComposeObjectFrame(alternation);
    VGA_Present(workA);
    pace(variant.objectPacing);
  }
}
