// Fuzzes the ASC reader, fed from memory, and what the show does with a
// mesh it loaded: the preparation and per-frame pipeline of one of the
// show's slots (the ball's shadow mask, one of the two lit objects at its own
// scale, or a wireframe object), drawn into a frame with 200 rows of margin
// on either side, then the release.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine3d/mesh.h"
#include "engine3d/raster.h"
#include "engine3d/sort.h"
#include "engine3d/transform.h"
#include "engine3d/wire.h"

namespace {

struct Tables {
  std::vector<uint8_t> lightMap = std::vector<uint8_t>(65536);
  std::vector<uint8_t> shade = std::vector<uint8_t>(65536);
  std::vector<TexturePage> pages = std::vector<TexturePage>(2);
  std::vector<uint8_t> mask = std::vector<uint8_t>(76800);
  std::vector<int32_t> rowOffset = std::vector<int32_t>(200);
  std::vector<uint8_t> block = std::vector<uint8_t>(192000);  // the frame is the middle 64000 bytes
};

Tables* tables = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The reader's messages would flood the run.
  if (!std::freopen("/dev/null", "w", stdout)) std::abort();
  tables = new Tables();
  for (int i = 0; i < 65536; ++i) {
    // Levels up to 255 exercise the shade table's wrap.
    tables->lightMap[i] = static_cast<uint8_t>(i * 31);
    tables->shade[i] = static_cast<uint8_t>(i);
    tables->pages[0].pixels[i] = tables->pages[1].pixels[i] = static_cast<uint8_t>(i >> 3);
  }
  for (int i = 0; i < 76800; ++i) tables->mask[i] = static_cast<uint8_t>(i & 1);
  for (int y = 0; y < 200; ++y) tables->rowOffset[y] = 320 * y;
  R3D_BindSources({tables->lightMap.data(), tables->shade.data(), tables->pages.data(), tables->mask.data(),
                   tables->rowOffset.data()});
  return 0;
}

// The show's slots: 0 the ball, 1 and 2 the lit objects, 3 a wireframe one.
static void Prepare(int use) {
  if (use == 3) {
    R3D_CentreOnBounds();
    R3D_ComputeNormals();
    return;
  }
  R3D_CentreOnMean();
  if (use != 0) R3D_SphereMap();
  R3D_ComputeNormals();
  if (use == 1) R3D_ScaleObject(0.5f, 0.5f, 0.5f);
  if (use == 2) R3D_ScaleObject(3.0f, 3.0f, 3.0f);
}

static void Draw(int use, int32_t pose, uint8_t* frame) {
  MeshSlot& slot = meshSlots[currentSlot];
  slot.angle[0] = pose;
  slot.angle[1] = pose >> 8;
  slot.angle[2] = pose >> 16;
  if (use == 3) {
    wireDepth[0] = pose;
    R3D_BuildMatrix();
    R3D_TransformObject();
    R3D_ProjectWire();
    R3D_DrawWire(frame);
    return;
  }
  lightPosition[0] = 200.0f;
  lightPosition[1] = 300.0f;
  lightPosition[2] = static_cast<float>(-1000 - (pose & 1023));
  planeAngle = static_cast<float>(pose % 90);
  objectOffset[2] = pose & 1023;
  R3D_UpdateLight();
  R3D_RotatePlane();
  R3D_UpdatePlane();
  R3D_BuildMatrix();
  R3D_TransformObject();
  R3D_SortFaces();
  R3D_ProjectShadow();
  R3D_Project();
  if (use == 0) {
    maskValue = 3;
    R3D_DrawShadowMask(frame);
  } else {
    R3D_DrawObject(frame);
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The length picks the slot and the first bytes the pose, so every use
  // sees many meshes and angles.
  const int use = static_cast<int>(size % 4);
  const int32_t pose = size >= 4 ? data[0] | data[1] << 8 | data[2] << 16 | data[3] << 24 : 0;
  currentSlot = use == 3 ? 3 : use;
  if (R3D_ParseAsc(reinterpret_cast<const char*>(data), size, use != 3)) {
    Prepare(use);
    Draw(use, pose, tables->block.data() + 64000);
    R3D_FreeMesh();
  }
  meshSlots[currentSlot] = MeshSlot{};
  return 0;
}
