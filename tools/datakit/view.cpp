// `datakit view`: draws one data file into an indexed PNG picture through the
// show's own readers: a PCX picture, one frame of a FLIC animation, or an ASC
// mesh as a wireframe at a fixed pose.  Uses mesh slot 9, which the show
// leaves empty, and releases it again; touches no other engine state.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "engine3d/mesh.h"
#include "engine3d/transform.h"
#include "engine3d/wire.h"
#include "gfx/flc.h"
#include "gfx/pcx.h"
#include "gfx/png.h"
#include "platform/endian.h"
#include "platform/files.h"
#include "platform/types.h"
#include "tools/datakit/directory.h"
#include "tools/datakit/kit.h"

namespace fs = std::filesystem;

namespace {

constexpr int kViewSlot = 9;  // a slot the show never fills
constexpr int kPoseAngle[3] = {20, 30, 0};
constexpr int32_t kViewDepth = 768;       // whole units between the object's centre and the projection's 256
constexpr double kFitPixels = 80.0;       // bounding radius on screen at the object's centre
constexpr size_t kMaxCanvas = 16u << 20;  // largest FLIC canvas the viewer decodes

}  // namespace

static int Fail(const std::string& file, const std::string& problem) {
  std::fprintf(stderr, "datakit: %s: %s\n", file.c_str(), problem.c_str());
  return 1;
}

// Writes the picture, or says why it could not be written.
static int WritePicture(const std::string& out, const uint8_t* pixels, int width, int height, const uint8_t* palette) {
  errno = 0;
  if (PNG_WriteIndexed(out.c_str(), pixels, width, height, palette)) return 0;
  return Fail(out, std::string("cannot write the picture: ") +
                       (errno != 0 ? std::strerror(errno) : "the picture could not be encoded"));
}

static bool EndsWithAsc(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& ch : tail) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
  return tail == ".asc";
}

static int ViewPicture(const std::string& file, const char* name, const uint8_t* header, int frame,
                       const std::string& out) {
  if (frame != 0) return Fail(file, "a PCX picture has no frames; --frame is for FLIC animations");
  uint8_t palette[kPaletteBytes] = {};
  int width = 0, height = 0;
  if (!PCX_Load(name, nullptr, palette, &width, &height, 0))
    return Fail(file,
                "not a PCX picture the show reads (it takes version 5, run-length encoded, "
                "256 colours or 16 colours in four planes)");
  if (width <= 0 || height <= 0) return Fail(file, "the picture has no pixels");
  // The 16-colour kind decodes whole bytes of eight pixels per row.
  bool planar = header[3] == 1 && header[65] == 4;
  size_t rowBytes = planar ? 8 * ((static_cast<size_t>(width) + 7) / 8) : static_cast<size_t>(width);
  std::vector<uint8_t> decoded(rowBytes * static_cast<size_t>(height));
  if (!PCX_Load(name, decoded.data(), palette, &width, &height, decoded.size()))
    return Fail(file, "the picture reader rejected the file");
  std::vector<uint8_t> packed(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    std::copy_n(decoded.begin() + static_cast<std::ptrdiff_t>(y * rowBytes), width,
                packed.begin() + static_cast<std::ptrdiff_t>(y) * width);
  return WritePicture(out, packed.data(), width, height, palette);
}

static int ViewAnimation(const std::string& file, const char* name, const uint8_t* header, int frame,
                         const std::string& out) {
  size_t width = LE_Read16(header + 8), height = LE_Read16(header + 10);
  if (width == 0 || height == 0) return Fail(file, "the animation has an empty canvas");
  if (width * height > kMaxCanvas) return Fail(file, "the animation's canvas is too large to view");
  const char* problem = "unreadable";
  if (!FLC_Load(name, width * height, &problem)) return Fail(file, std::string("animation rejected: ") + problem);
  int frames = FLC_FrameCount();
  if (frame >= frames) {
    FLC_FreeFrames();
    return Fail(file, "frame " + std::to_string(frame) + " is out of range: the animation has " +
                          std::to_string(frames) + " frames (0.." + std::to_string(frames - 1) + ")");
  }
  // Delta frames build on their predecessors: decode every frame up to the
  // one asked for onto the same canvas and palette.
  std::vector<uint8_t> canvas(width * height, 0);
  uint8_t palette[kPaletteBytes] = {};
  for (int i = 0; i <= frame; ++i) FLC_DecodeFrame(i, canvas.data(), palette);
  FLC_FreeFrames();
  return WritePicture(out, canvas.data(), static_cast<int>(width), static_cast<int>(height), palette);
}

// Fits the centred object into the view: its bounding radius, seen at the
// object's centre, spans kFitPixels.
static void FitToView(MeshSlot& slot) {
  double radius = 0.0;
  for (int i = 0; i < slot.vertexCount; ++i) {
    const Vertex& vertex = slot.vertices[i];
    double x = vertex.x / 65536.0, y = vertex.y / 65536.0, z = vertex.z / 65536.0;
    radius = std::max(radius, std::sqrt(x * x + y * y + z * z));
  }
  if (radius <= 0.0) return;
  double wanted = kFitPixels * (kViewDepth + 256) / 256.0;
  float factor = static_cast<float>(wanted / radius);
  R3D_ScaleObject(factor, factor, factor);
}

// The perspective projection of the solid objects, with the view depth as
// the object offset; vertices on or behind the projection centre are marked.
static void ProjectForView(MeshSlot& slot, std::vector<bool>& visible) {
  visible.assign(static_cast<size_t>(slot.vertexCount), false);
  for (int i = 0; i < slot.vertexCount; ++i) {
    Vertex& vertex = slot.vertices[i];
    int32_t w = kViewDepth + (vertex.rz >> 16) + 256;
    if (w <= 0) continue;
    vertex.screenX = ((vertex.rx >> 16) * 256) / w + kScreenWidth / 2;
    vertex.screenY = ((vertex.ry >> 16) * 256) / w + kScreenHeight / 2;
    visible[static_cast<size_t>(i)] = true;
  }
}

static void DrawEdge(const MeshSlot& slot, const std::vector<bool>& visible, int32_t from, int32_t to, uint8_t* frame) {
  if (from < 0 || to < 0 || from >= slot.vertexCount || to >= slot.vertexCount) return;
  if (!visible[static_cast<size_t>(from)] || !visible[static_cast<size_t>(to)]) return;
  const Vertex& a = slot.vertices[from];
  const Vertex& b = slot.vertices[to];
  R3D_DrawLine(static_cast<int16_t>(a.screenX), static_cast<int16_t>(a.screenY), static_cast<int16_t>(b.screenX),
               static_cast<int16_t>(b.screenY), kWireColour, frame);
}

static int ViewMesh(const std::string& file, const char* name, int frame, const std::string& out) {
  if (frame != 0) return Fail(file, "a mesh has no frames; --frame is for FLIC animations");
  int32_t savedSlot = currentSlot;
  currentSlot = kViewSlot;
  MeshSlot& slot = meshSlots[kViewSlot];
  if (!R3D_LoadAsc(name, false)) {
    currentSlot = savedSlot;
    return Fail(file, "the mesh reader rejected the file (its message is above)");
  }
  // The normals are not needed for the outline; clear them so that the
  // transform reads defined values.
  for (int i = 0; i < slot.vertexCount; ++i) slot.vertices[i].nx = slot.vertices[i].ny = slot.vertices[i].nz = 0;
  for (int i = 0; i < slot.faceCount; ++i) slot.faces[i].nx = slot.faces[i].ny = slot.faces[i].nz = 0;
  R3D_CentreOnBounds();
  FitToView(slot);
  for (int axis = 0; axis < 3; ++axis) slot.angle[axis] = kPoseAngle[axis];
  R3D_BuildMatrix();
  R3D_TransformObject();
  std::vector<bool> visible;
  ProjectForView(slot, visible);

  // The edges the file flags, as the credits draw them, white on black.
  std::vector<uint8_t> picture(kFrameBytes, 0);
  for (int i = 0; i < slot.faceCount; ++i) {
    const Face& face = slot.faces[i];
    if (face.edgeAB) DrawEdge(slot, visible, face.a, face.b, picture.data());
    if (face.edgeBC) DrawEdge(slot, visible, face.b, face.c, picture.data());
    if (face.edgeCA) DrawEdge(slot, visible, face.c, face.a, picture.data());
  }
  R3D_FreeMesh();
  slot = MeshSlot{};
  currentSlot = savedSlot;

  uint8_t palette[kPaletteBytes];
  for (int i = 0; i < 256; ++i) {
    uint8_t grey = static_cast<uint8_t>(i >= kWireColour ? 63 : i * 63 / kWireColour);
    palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = grey;
  }
  return WritePicture(out, picture.data(), kScreenWidth, kScreenHeight, palette);
}

int KIT_View(const std::string& file, int frame, const std::string& out) {
  std::error_code error;
  if (frame < 0) return Fail(file, "the frame number must not be negative");
  uint8_t header[128] = {};
  const char* openProblem = nullptr;
  std::FILE* stream = FIL_OpenPath(file, &openProblem);
  if (!stream) return Fail(file, openProblem);
  size_t headerBytes = std::fread(header, 1, sizeof header, stream);
  bool readError = std::ferror(stream) != 0;
  std::fclose(stream);
  if (readError) return Fail(file, "cannot be read");

  std::string outPath = fs::absolute(out, error).string();
  if (error) return Fail(out, "cannot write the picture");
  fs::path path(file);
  std::string name = path.filename().string();
  // The readers resolve names from the current directory: work from the file's own.
  DirectoryVisit visit(path.parent_path());
  if (!visit.entered()) return Fail(file, "cannot enter its directory");

  bool isPicture = headerBytes == sizeof header && header[0] == 10;
  bool isAnimation = headerBytes == sizeof header && header[5] == 0xAF && (header[4] == 0x11 || header[4] == 0x12);
  if (isPicture) return ViewPicture(file, name.c_str(), header, frame, outPath);
  if (isAnimation) return ViewAnimation(file, name.c_str(), header, frame, outPath);
  if (EndsWithAsc(name)) return ViewMesh(file, name.c_str(), frame, outPath);
  return Fail(file, "not a PCX picture, a FLIC animation or an ASC mesh");
}
