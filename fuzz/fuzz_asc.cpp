// Fuzzes the ASC reader and everything a loaded mesh goes through: the
// preparation, the transform, sort and projections, and the draw loops into
// a frame with 200 rows of margin on either side, then the release.
#include <unistd.h>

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
  char pattern[] = "/tmp/fuzz-asc-XXXXXX";
  if (!mkdtemp(pattern) || chdir(pattern) != 0) std::abort();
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::FILE* file = std::fopen("fuzz.asc", "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  // The first bytes also pick the pose, so the fillers see many angles.
  int32_t pose = size >= 4 ? data[0] | data[1] << 8 | data[2] << 16 | data[3] << 24 : 0;
  currentSlot = 1;
  if (R3D_LoadAsc("fuzz.asc", true)) {
    R3D_CentreOnMean();
    R3D_SphereMap();
    R3D_ComputeNormals();
    R3D_ScaleObject(3.0f, 3.0f, 3.0f);
    MeshSlot& slot = meshSlots[1];
    slot.angle[0] = pose;
    slot.angle[1] = pose >> 8;
    slot.angle[2] = pose >> 16;
    lightPosition[0] = 200.0f;
    lightPosition[1] = 300.0f;
    lightPosition[2] = static_cast<float>(-1000 - (pose & 1023));
    planeAngle = static_cast<float>(pose % 90);
    objectOffset[2] = pose & 1023;
    uint8_t* frame = tables->block.data() + 64000;
    R3D_UpdateLight();
    R3D_RotatePlane();
    R3D_UpdatePlane();
    R3D_BuildMatrix();
    R3D_TransformObject();
    R3D_SortFaces();
    R3D_ProjectShadow();
    R3D_Project();
    R3D_DrawObject(frame);
    maskValue = 3;
    R3D_DrawShadowMask(frame);
    R3D_DrawWire(frame);
    R3D_FreeMesh();
  }
  meshSlots[1] = MeshSlot{};
  return 0;
}
