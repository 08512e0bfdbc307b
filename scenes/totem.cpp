// The totem scene: three figures ride a tilted, turning ring around a
// window onto the looping animation, entering and leaving at fixed music
// positions.  Owns the ring's points, angles and draw order; decodes the
// animation into animationFrame and its colours into workPalette only.
#include "scenes/totem.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "engine3d/fixed.h"
#include "gfx/flc.h"
#include "gfx/pixel.h"
#include "platform/types.h"
#include "platform/vga.h"
#include "scenes/cues.h"
#include "scenes/scenes.h"
#include "scenes/timeline.h"
#include "shell/clock.h"
#include "shell/memory.h"

// Turns the refresh counter into a spin angle and an animation frame, and the music position into
// a stage, the number of items on show. Each pass rotates the four model points afresh, projects
// and sorts them, then builds the frame in workA over the background and presents it. The steps
// pass results through the shared arrays, so rotation must precede projection, and both must
// precede composing. workB is scratch space for the scaled figures.
TotemPoint totemPoints[4];
int32_t totemDrawOrder[4];
int32_t tiltAngle, spinAngle, rollAngle;

constexpr int kWindowItem = 3;
constexpr uint8_t kFigureKey = 1;
constexpr uint8_t kWindowKey = 36;
constexpr uint32_t kAnimationLastFrame = 100;

void TOT_SetModelPositions() {
  // The ring's angles as stored, not 2 pi / 3 and 4 pi / 3 in full.
  static const double kRingAngle[3] = {0.0, 2.094395102666667, 4.188790205333334};
  for (int i = 0; i < 3; ++i) {
    totemPoints[i].x = R3D_Trunc(70.0 * std::sin(kRingAngle[i]));
    totemPoints[i].y = 0;
    // The stored digits matter: 70 cos of the third angle is about -34.99999997, which truncates
    // to -34, while the second angle gives -35.
    totemPoints[i].z = R3D_Trunc(70.0 * std::cos(kRingAngle[i]));
  }
  // Close to the centre, so its depth stays near 0: figures on one half of the ring sort before
  // it, those on the other half after it.
  totemPoints[kWindowItem].x = totemPoints[kWindowItem].y = totemPoints[kWindowItem].z = 1;
}

// Starts from the untouched x, y, z, so rounding does not build up between passes. With tilt 10
// and the other angles 0, (0, 0, 70) becomes (0, 12, 68).
void TOT_RotatePoints() {
  const auto radians = [](int32_t degrees) { return degrees * kShowPi / 180.0; };
  const double sT = static_cast<float>(std::sin(radians(tiltAngle)));
  const double cT = static_cast<float>(std::cos(radians(tiltAngle)));
  const double sS = static_cast<float>(std::sin(radians(spinAngle)));
  const double cS = static_cast<float>(std::cos(radians(spinAngle)));
  const double sR = static_cast<float>(std::sin(radians(rollAngle)));
  const double cR = static_cast<float>(std::cos(radians(rollAngle)));
  const double m[3][3] = {
      {static_cast<float>(cS * cR + sT * sS * sR), static_cast<float>(cT * sR),
       static_cast<float>(sT * cS * sR - sS * cR)},
      {static_cast<float>(sT * sS * cR - cS * sR), static_cast<float>(cT * cR),
       static_cast<float>(sT * cS * cR + sS * sR)},
      {static_cast<float>(cT * sS), static_cast<float>(-sT), static_cast<float>(cT * cS)},
  };
  for (TotemPoint& p : totemPoints) {
    int32_t* rotated[3] = {&p.rx, &p.ry, &p.rz};
    for (int r = 0; r < 3; ++r) {
      const float dot = static_cast<float>(m[r][0] * p.x + m[r][1] * p.y + m[r][2] * p.z);
      *rotated[r] = R3D_Trunc(dot);
    }
  }
}

void TOT_ProjectAndSort() {
  int32_t key[4];
  for (int i = 0; i < 4; ++i) {
    TotemPoint& p = totemPoints[i];
    const int32_t w = p.rz + 256;
    // The ring keeps rz within +-71; a zero divisor leaves the old position.
    if (w != 0) {
      // Multiplying before the integer division keeps precision: (0, 12, 68) has w = 324 and lands
      // at (160, 109).
      p.screenX = (p.rx * 256) / w + 160;
      p.screenY = (p.ry * 256) / w + 100;
    }
    p.depth = p.rz;
    totemDrawOrder[i] = i;
    key[i] = p.depth;
  }
  // This exact exchange procedure fixes the order among equal depths.
  for (int i = 0; i < 4; ++i) {
    // As j starts at 0, the first pass brings the largest key to the front and later passes insert
    // into the sorted part. Depths end ascending, so the figures with the largest zoom are drawn
    // last.
    for (int j = 0; j < 4; ++j) {
      if (key[i] < key[j]) {
        std::swap(key[i], key[j]);
        std::swap(totemDrawOrder[i], totemDrawOrder[j]);
      }
    }
  }
}

int32_t SCN_AdvanceTotemStage(uint32_t position, uint32_t row, int32_t stage) {
  for (const TotemStageCue& cue : kTotemStageCues) {
    // The test >= still catches a cue whose exact row fell between two polls. Without a match the
    // stage passed in is kept; of several matches the last in the table wins.
    if (position == cue.at.position && row >= cue.at.row) stage = cue.stage;
  }
  return stage;
}

// A 16.16 factor: depth 50 gives 100 percent, 65536; depth 0 gives 80 percent, 52428.
int32_t SCN_ComputeFigureZoom(int32_t depth) { return R3D_Trunc(((depth + 200) / 2.5) * 65536.0 / 100.0); }

static void drawFigure(int item) {
  const TotemPoint& p = totemPoints[item];
  PIX_Zoom(spriteWidth[item], spriteHeight[item], SCN_ComputeFigureZoom(p.depth), totemSprites[item], workB);
  if (scaledWidth <= 0 || scaledHeight <= 0) return;
  PIX_CopyKeyedBlock(workB, scaledWidth, 0, 0, scaledWidth, scaledHeight, p.screenX - (scaledWidth >> 1),
                     p.screenY - (scaledHeight >> 1), workA, kFigureKey);
}

// The window shows the animation canvas under it, at the same screen place.
static void drawWindow() {
  const TotemPoint& p = totemPoints[kWindowItem];
  const int32_t left = p.screenX - spriteWidth[kWindowItem] / 2;
  const int32_t top = p.screenY - spriteHeight[kWindowItem] / 2;
  PIX_CopyKeyedBlock(animationFrame, kScreenWidth, left, top, spriteWidth[kWindowItem], spriteHeight[kWindowItem], left,
                     top, workA, kWindowKey);
}

void SCN_ComposeTotemFrame(int32_t stage) {
  std::memcpy(workA, totemBackground, kFrameBytes);
  if (stage == 0) return;
  for (int k = 0; k < 4; ++k) {
    const int item = totemDrawOrder[k];
    // Items appear by index, not depth: stage 2 shows items 0 and 1, and the window needs stage 4.
    if (item < 0 || item >= stage) continue;
    if (item == kWindowItem) {
      drawWindow();
    } else {
      drawFigure(item);
    }
  }
}

int SCN_TotemAnimationFrame(uint32_t refresh, uint32_t* animStart) {
  // Unsigned subtraction stays right when the counter wraps. An elapsed 201 gives frame 100; 202
  // gives 101 and restarts at 0.
  float t = static_cast<float>((refresh - *animStart) >> 1);
  if (t > static_cast<float>(kAnimationLastFrame)) {
    t = 0.0f;
    *animStart = refresh;
  }
  return static_cast<int>(t);
}

void SCN_Totem() {
  VGA_Fill(0);
  tiltAngle = 10;
  spinAngle = 0;
  rollAngle = 0;
  TOT_SetModelPositions();
  VGA_SetPalette(totemPalette);
  VGA_Present(totemBackground);
  SCN_WaitUntil(kCueTotem.position, kCueTotem.row);
  int32_t stage = 0;
  uint32_t animStart = frameCount;
  ScenePacing pacing;
  while (!MUS_Reached(kCueTotemEnd.position, kCueTotemEnd.row)) {
    CLK_BeginPass(&pacing);
    // Two degrees a refresh, a full turn in 180; the unsigned product wraps without signed
    // overflow.
    spinAngle = static_cast<int32_t>(2u * frameCount.load());
    const int animation = SCN_TotemAnimationFrame(frameCount, &animStart);
    stage = SCN_AdvanceTotemStage(playPosition.position, playPosition.row, stage);
    TOT_RotatePoints();
    TOT_ProjectAndSort();
    FLC_DecodeFrame(animation, animationFrame, workPalette);
    SCN_ComposeTotemFrame(stage);
    VGA_Present(workA);
    MUS_PollPosition();
  }
}
