// `datakit check`: reads a whole data set through the show's own readers, by
// the names the show stores, and reports every file the show would fail on
// or show wrongly.  Owns only its findings; it loads meshes into slot 9 and
// the animation into the frame table, and releases both before returning.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <xmp.h>

#include "engine3d/mesh.h"
#include "gfx/flc.h"
#include "gfx/pcx.h"
#include "platform/files.h"
#include "platform/sound.h"
#include "platform/types.h"
#include "shell/memory.h"
#include "tools/datakit/directory.h"
#include "tools/datakit/kit.h"

namespace fs = std::filesystem;

namespace {

// What the scenes do with a picture beyond keeping it in its buffer.
enum class Use {
  kPalette,      // decoded into a scratch frame for its palette only
  kFrame,        // shown or copied as a 320-wide frame
  kExactScreen,  // must be exactly 320 x 200
  kWidth320,     // read as a 320-wide picture
  kFigures,      // the totem figures are cut from it
  kTexture,      // a 256 x 256 texture page
  kZoomCentre,   // zoom picture laid at x = 75 - width / 2
  kZoomAt170,    // zoom picture laid at x = 170
  kZoomAt0,      // zoom picture laid at x = 0
};

struct PictureEntry {
  const char* storedName;
  size_t capacity;
  Use use;
};

constexpr size_t kScratchBytes = kPictureBytes;  // the scratch frames must stay inside 320 x 240

constexpr PictureEntry kPictures[] = {
    {"data\\twirl\\stjerne.pcx ", kFrameBytes, Use::kExactScreen},
    {"data\\twirl\\baggrund.pcx", kFrameBytes, Use::kExactScreen},
    {"data\\twirl\\pal4.pcx    ", kScratchBytes, Use::kPalette},
    {"data\\gul.pcx     ", kTableBytes, Use::kTexture},
    {"data\\bl\x86.pcx     ", kTableBytes, Use::kTexture},
    {"data\\baggrund.pcx", kFrameBytes, Use::kFrame},
    {"data\\s1.pcx      ", kZoomPictureBytes, Use::kZoomCentre},
    {"data\\s2.pcx      ", kZoomPictureBytes, Use::kZoomAt170},
    {"data\\s5.pcx      ", kZoomPictureBytes, Use::kZoomAt170},
    {"data\\s9.pcx      ", kZoomPictureBytes, Use::kZoomAt0},
    {"data\\pal5.pcx    ", kScratchBytes, Use::kPalette},
    {"data\\pal2.pcx    ", kScratchBytes, Use::kPalette},
    {"data\\totemdel\\backgrnd.pcx", kPictureBytes, Use::kWidth320},
    {"data\\totemdel\\indianer.pcx", kPictureBytes, Use::kFigures},
    {"data\\credz.pcx             ", kFrameBytes, Use::kExactScreen},
    {"data\\totemdel\\pal3.pcx    ", kScratchBytes, Use::kPalette},
    {"data\\pic00000.pcx", kPictureBytes, Use::kFrame},
    {"data\\pic00001.pcx", kPictureBytes, Use::kFrame},
    {"data\\pic00002.pcx", kPictureBytes, Use::kFrame},
    {"data\\pic00003.pcx", kPictureBytes, Use::kFrame},
    {"data\\pic00004.pcx", kPictureBytes, Use::kFrame},
    {"data\\pic00005.pcx", kPictureBytes, Use::kFrame},
    {"data\\pic00006.pcx", kPictureBytes, Use::kFrame},
    {"data\\pic00007.pcx", kPictureBytes, Use::kFrame},
    {"data\\pic00008.pcx", kPictureBytes, Use::kFrame},
    {"data\\pic00009.pcx", kPictureBytes, Use::kFrame},
    {"data\\pic00010.pcx", kPictureBytes, Use::kFrame},
    {"data\\pic00011.pcx", kPictureBytes, Use::kFrame},
    {"data\\pic00012.pcx", kPictureBytes, Use::kFrame},
    {"data\\pic00013.pcx", kPictureBytes, Use::kFrame},
    {"data\\pic00014.pcx", kPictureBytes, Use::kFrame},
    {"data\\pic00015.pcx", kPictureBytes, Use::kFrame},
    {"data\\pic00016.pcx", kPictureBytes, Use::kFrame},
    {"data\\pic00017.pcx", kPictureBytes, Use::kFrame},
    {"data\\pic00018.pcx", kPictureBytes, Use::kFrame},
    {"data\\pic00019.pcx", kPictureBytes, Use::kFrame},
    {"data\\pic00020.pcx", kPictureBytes, Use::kFrame},
    {"data\\pic00021.pcx", kPictureBytes, Use::kFrame},
    {"data\\pic00022.pcx", kPictureBytes, Use::kFrame},
    {"data\\pic00023.pcx", kPictureBytes, Use::kFrame},
    {"data\\pic00024.pcx", kPictureBytes, Use::kFrame},
    {"data\\start2.pcx", kPictureBytes, Use::kFrame},
    {"data\\pal1.pcx", kScratchBytes, Use::kPalette},
    {"data\\fade1.pcx", kFrameBytes, Use::kFrame},
    {"data\\fade2.pcx", kFrameBytes, Use::kFrame},
};

struct MeshEntry {
  const char* storedName;
  int slot;
};

// In the order the show loads them.
constexpr MeshEntry kMeshes[] = {
    {"data\\kugle.asc", 0}, {"data\\indiobj1.asc", 1}, {"data\\indiobj2.asc", 2},
    {"data\\spray.asc", 4}, {"data\\loud.asc", 3},     {"data\\keyb.asc", 5},
};

// Every sync point of the timeline, as (order position, row).
constexpr int kSyncPoints[][2] = {
    {3, 32},  {5, 50},  {6, 20},  {8, 31},  {9, 1},   {11, 32}, {13, 1},  {14, 1},  {14, 31},
    {15, 31}, {19, 31}, {20, 31}, {21, 1},  {21, 40}, {25, 50}, {26, 61}, {30, 61},
};
constexpr int kNeededPositions = 31;   // the credits end at position 30
constexpr int kAnimationFrames = 101;  // the totem scene plays frames 0..100
constexpr int kFigureRows = 110;       // the lowest figure ends at row 110
constexpr int kCheckSlot = 9;          // a slot the show never fills
constexpr uint8_t kMaxLightLevel = 63;

struct CheckState {
  int errors = 0;
  int warnings = 0;
  int animationFrames = 0;
  int musicPositions = 0;
};

CheckState findings;


}  // namespace

static void ReportError(const std::string& file, const std::string& text) {
  std::printf("error: %s: %s\n", file.c_str(), text.c_str());
  ++findings.errors;
}

static void ReportWarning(const std::string& file, const std::string& text) {
  std::printf("warning: %s: %s\n", file.c_str(), text.c_str());
  ++findings.warnings;
}

static std::string Plural(long count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// Reads a stored name whole; false with the reason when it cannot be opened.
static bool ReadStored(const char* storedName, std::vector<uint8_t>& bytes, const char** reason) {
  std::FILE* stream = FIL_Open(storedName, reason);
  if (!stream) return false;
  bytes.clear();
  uint8_t block[65536];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, stream)) > 0) bytes.insert(bytes.end(), block, block + got);
  bool read = !std::ferror(stream);
  std::fclose(stream);
  if (!read) *reason = "cannot be read";
  return read;
}

static unsigned ReadU16(const uint8_t* bytes) { return bytes[0] | (bytes[1] << 8); }

static std::string DescribeHeader(const std::vector<uint8_t>& bytes, int width, int height) {
  if (bytes.size() < 128) return "shorter than the 128-byte PCX header";
  bool known = bytes[0] == 10 && bytes[1] == 5 && bytes[2] == 1 &&
               ((bytes[3] == 8 && bytes[65] == 1) || (bytes[3] == 1 && bytes[65] == 4));
  if (known) return "its header gives " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
  return "manufacturer " + std::to_string(bytes[0]) + ", version " + std::to_string(bytes[1]) + ", encoding " +
         std::to_string(bytes[2]) + ", " + std::to_string(bytes[3]) + " bits per pixel, " +
         std::to_string(bytes[65]) + " planes; the show reads version 5 run-length pictures of 256 colours "
         "or of 16 colours in four planes";
}

// Walks the run-length data the way the reader decodes it, by pixel count,
// and tells whether it all lies before `limit`.
static bool PixelDataFits(const std::vector<uint8_t>& bytes, int width, int height, size_t limit) {
  int planes = bytes[65];
  int step = bytes[3] == 1 ? 8 : 1;
  size_t at = 128;
  for (int row = 0; row < height; ++row) {
    for (int plane = 0; plane < planes; ++plane) {
      int x = 0;
      while (x < width) {
        if (at >= limit) return false;
        uint8_t code = bytes[at++];
        if (code >= 192) {
          if (at >= limit) return false;
          ++at;
          for (int run = code & 63; run > 0 && x < width; --run) x += step;
        } else {
          x += step;
        }
      }
    }
  }
  return true;
}

static void CheckPlacement(const std::string& file, const PictureEntry& entry, int width, int height) {
  std::string size = std::to_string(width) + " x " + std::to_string(height);
  switch (entry.use) {
    case Use::kPalette:
      break;
    case Use::kFrame:
      if (width != kScreenWidth)
        ReportWarning(file, size + ": the show uses it as a 320-wide frame, so it shows sheared");
      break;
    case Use::kExactScreen:
      if (width != kScreenWidth || height != kScreenHeight)
        ReportError(file, size + ": the scene needs a 320 x 200 picture");
      break;
    case Use::kWidth320:
      if (width != kScreenWidth) ReportError(file, size + ": the totem scene reads it as a 320-wide picture");
      break;
    case Use::kFigures:
      if (width != kScreenWidth || height < kFigureRows)
        ReportError(file, size + ": the totem figures are cut from a 320-wide picture of at least " +
                              std::to_string(kFigureRows) + " rows");
      break;
    case Use::kTexture:
      if (width != 256 || height != 256)
        ReportWarning(file, size + ": the objects map it as a 256 x 256 texture, so it shows distorted");
      break;
    case Use::kZoomCentre:
    case Use::kZoomAt170:
    case Use::kZoomAt0: {
      int left = entry.use == Use::kZoomCentre ? 75 - (width >> 1) : entry.use == Use::kZoomAt170 ? 170 : 0;
      if (left < 0 || left + width > kScreenWidth)
        ReportError(file, size + ": laid at its natural size from column " + std::to_string(left) +
                              ", it does not fit in columns 0..319");
      if (height > kScreenHeight)
        ReportError(file, size + ": laid at its natural size it does not fit in the 200 rows of the frame");
      break;
    }
  }
}

static void CheckPicture(const PictureEntry& entry) {
  std::string file = FIL_Resolve(entry.storedName);
  std::vector<uint8_t> bytes;
  const char* reason = nullptr;
  if (!ReadStored(entry.storedName, bytes, &reason)) return ReportError(file, reason);
  uint8_t palette[kPaletteBytes];
  int width = 0, height = 0;
  if (!PCX_Load(entry.storedName, nullptr, palette, &width, &height, 0) || bytes.size() < 128)
    return ReportError(file, "rejected by the picture reader (" + DescribeHeader(bytes, width, height) + ")");
  bool planar = bytes[3] == 1;
  size_t rowBytes = planar ? 8 * ((static_cast<size_t>(width) + 7) / 8) : static_cast<size_t>(width);
  size_t decoded = rowBytes * static_cast<size_t>(height);
  if (decoded > entry.capacity)
    return ReportError(file, std::to_string(width) + " x " + std::to_string(height) + " decodes to " +
                                 std::to_string(decoded) + " bytes; its buffer holds " +
                                 std::to_string(entry.capacity));
  std::vector<uint8_t> pixels(entry.capacity);
  if (!PCX_Load(entry.storedName, pixels.data(), palette, &width, &height, pixels.size()))
    return ReportError(file, "rejected by the picture reader");
  size_t limit = planar ? bytes.size() : (bytes.size() >= 128 + kPaletteBytes ? bytes.size() - kPaletteBytes : 0);
  if (!PixelDataFits(bytes, width, height, limit))
    ReportError(file, planar ? "the pixel data ends early: the file is truncated"
                             : "the pixel data runs into the palette at the end of the file: the file is truncated");
  unsigned bytesPerLine = ReadU16(&bytes[66]);
  unsigned needed = planar ? static_cast<unsigned>((width + 7) / 8) : static_cast<unsigned>(width);
  if (bytesPerLine != needed)
    ReportWarning(file, "bytes per line is " + std::to_string(bytesPerLine) + " but " + std::to_string(width) +
                            " pixels need " + std::to_string(needed) +
                            ": the show decodes lines by pixel count, so such a picture shows sheared");
  bool zoomed = entry.use == Use::kZoomCentre || entry.use == Use::kZoomAt170 || entry.use == Use::kZoomAt0;
  if (zoomed && planar && width % 8 != 0)
    ReportWarning(file, "16 colours, " + std::to_string(width) + " pixels wide: its rows are stored " +
                            std::to_string(rowBytes) + " bytes apart but zoomed and laid " + std::to_string(width) +
                            " apart, so it shows sheared (use a width that is a multiple of 8)");
  CheckPlacement(file, entry, width, height);
}

static void CheckTable(const char* storedName, bool lightLevels) {
  std::string file = FIL_Resolve(storedName);
  std::vector<uint8_t> bytes;
  const char* reason = nullptr;
  if (!ReadStored(storedName, bytes, &reason)) return ReportError(file, reason);
  if (bytes.size() < static_cast<size_t>(kTableBytes))
    return ReportError(file, "holds " + std::to_string(bytes.size()) + " bytes; the table needs " +
                                 std::to_string(kTableBytes));
  if (!lightLevels) return;
  long above = 0;
  size_t first = 0;
  for (size_t i = 0; i < static_cast<size_t>(kTableBytes); ++i) {
    if (bytes[i] <= kMaxLightLevel) continue;
    if (above++ == 0) first = i;
  }
  if (above > 0)
    ReportError(file, Plural(above, "light level") + " above 63 (the first, " + std::to_string(bytes[first]) +
                          ", at row " + std::to_string(first / 256) + ", column " + std::to_string(first % 256) +
                          "): the shade table holds levels 0..63 only");
}

static void CheckAnimation() {
  const char* storedName = "data\\totemdel\\pic.flc";
  std::string file = FIL_Resolve(storedName);
  const char* reason = nullptr;
  std::FILE* stream = FIL_Open(storedName, &reason);
  if (!stream) return ReportError(file, reason);
  std::fclose(stream);
  const char* problem = "unreadable";
  if (!FLC_Load(storedName, kPictureBytes, &problem))
    return ReportError(file, std::string("rejected by the animation reader: ") + problem);
  findings.animationFrames = FLC_FrameCount();
  int width = FLC_Width(), height = FLC_Height();
  FLC_FreeFrames();
  if (width != kScreenWidth)
    ReportError(file, "is " + std::to_string(width) + " x " + std::to_string(height) +
                          "; the totem window reads it as a 320-wide canvas");
  if (findings.animationFrames < kAnimationFrames)
    ReportError(file, "has " + Plural(findings.animationFrames, "frame") + "; the totem scene plays frames 0..100");
}

static std::vector<std::string> SplitWords(const std::vector<uint8_t>& bytes) {
  std::vector<std::string> words;
  std::string word;
  for (uint8_t byte : bytes) {
    bool blank = byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r' || byte == '\v' || byte == '\f';
    if (!blank) {
      word += static_cast<char>(byte);
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

// An unmapped mesh must write each vertex label and its value as two words;
// count the coordinates written joined, as in "X:1.5".
static long CountJoinedLabels(const std::vector<uint8_t>& bytes) {
  std::vector<std::string> words = SplitWords(bytes);
  size_t faces = 0;
  while (faces < words.size() && words[faces].rfind("Faces:", 0) != 0) ++faces;
  if (faces + 2 < words.size() && words[faces + 2].rfind("Mapped", 0) == 0) return 0;
  long joined = 0;
  for (const std::string& word : words) {
    bool label = word.size() > 2 && (word[0] == 'X' || word[0] == 'Y' || word[0] == 'Z') && word[1] == ':';
    if (label) ++joined;
  }
  return joined;
}

static void CheckMesh(const MeshEntry& entry) {
  std::string file = FIL_Resolve(entry.storedName);
  std::vector<uint8_t> bytes;
  const char* reason = nullptr;
  if (!ReadStored(entry.storedName, bytes, &reason)) return ReportError(file, reason);
  int32_t savedSlot = currentSlot;
  currentSlot = kCheckSlot;
  MeshSlot& slot = meshSlots[kCheckSlot];
  std::fflush(stdout);
  if (!R3D_LoadAsc(entry.storedName, false)) {
    std::fflush(stdout);
    slot = MeshSlot{};
    currentSlot = savedSlot;
    return ReportError(file, "rejected by the mesh reader (its message is above)");
  }
  std::fflush(stdout);
  bool projected = entry.slot <= 2;
  if (slot.vertexCount <= 0) ReportError(file, "has no vertices");
  if (projected && slot.vertexCount > kMaxProjected)
    ReportError(file, "has " + std::to_string(slot.vertexCount) + " vertices; a lit object may have at most " +
                          std::to_string(kMaxProjected));
  if (projected && slot.faceCount > kMaxProjected)
    ReportError(file, "has " + std::to_string(slot.faceCount) + " faces; a lit object may have at most " +
                          std::to_string(kMaxProjected));
  R3D_FreeMesh();
  slot = MeshSlot{};
  currentSlot = savedSlot;
  long joined = CountJoinedLabels(bytes);
  if (joined > 0)
    ReportWarning(file, Plural(joined, "vertex coordinate") + " written with the label joined to the value (\"X:1.5\"): "
                        "in a mesh without mapping the reader takes label and value as two words, so the mesh "
                        "collapses; write \"X: 1.5\"");
}

// A sync point (P, R) is reached when some order position from P on plays a
// pattern of more than R rows before the song ends.
static void CheckMusic() {
  const char* storedName = "SAD.XM";
  std::string file = FIL_Resolve(storedName);
  std::error_code error;
  uintmax_t size = fs::file_size(file, error);
  if (!error && size > kXmMaxBytes)
    return ReportError(file, "holds " + std::to_string(size) + " bytes; the show reads a module of at most " +
                                 std::to_string(kXmMaxBytes) + " bytes");
  std::vector<uint8_t> bytes;
  const char* reason = nullptr;
  if (!ReadStored(storedName, bytes, &reason)) return ReportError(file, reason);
  if (bytes.size() < kXmSignatureBytes || std::memcmp(bytes.data(), kXmSignature, kXmSignatureBytes) != 0)
    return ReportError(file, "not an XM module");
  xmp_context context = xmp_create_context();
  if (xmp_load_module_from_memory(context, bytes.data(), static_cast<long>(bytes.size())) != 0) {
    xmp_free_context(context);
    return ReportError(file, "rejected by the module player");
  }
  xmp_module_info info;
  xmp_get_module_info(context, &info);
  const xmp_module& module = *info.mod;
  findings.musicPositions = module.len;
  if (module.len < kNeededPositions)
    ReportError(file, "has " + Plural(module.len, "order position") + "; the timeline runs to position 30 and needs " +
                          std::to_string(kNeededPositions));
  for (const auto& point : kSyncPoints) {
    if (point[0] >= module.len) continue;  // already reported as too short
    bool reached = false;
    for (int position = point[0]; position < module.len && !reached; ++position) {
      int pattern = module.xxo[position];
      reached = pattern < module.pat && module.xxp[pattern]->rows > point[1];
    }
    if (!reached)
      ReportError(file, "sync point (" + std::to_string(point[0]) + ", " + std::to_string(point[1]) +
                            ") is never reached: no order position from " + std::to_string(point[0]) +
                            " on plays a pattern of more than " + std::to_string(point[1]) + " rows");
  }
  xmp_release_module(context);
  xmp_free_context(context);
}

int KIT_Check(const std::string& dir) {
  findings = CheckState{};
  DirectoryVisit visit(dir);
  if (!visit.entered()) {
    std::fprintf(stderr, "datakit: %s: cannot enter the directory\n", dir.c_str());
    return 1;
  }
  CheckMusic();
  CheckTable("data\\light.raw", true);
  CheckTable("data\\use.fix", false);
  for (const PictureEntry& entry : kPictures) CheckPicture(entry);
  CheckAnimation();
  for (const MeshEntry& entry : kMeshes) CheckMesh(entry);

  std::string warnings = Plural(findings.warnings, "warning");
  if (findings.errors > 0) {
    std::printf("data set not usable: %s, %s\n", Plural(findings.errors, "error").c_str(), warnings.c_str());
    return 1;
  }
  constexpr long kPictureTotal = sizeof kPictures / sizeof kPictures[0];
  constexpr long kMeshTotal = sizeof kMeshes / sizeof kMeshes[0];
  std::printf("data set OK: %ld pictures, 1 animation (%d frames), %ld meshes, 2 tables, music (%d positions); %s\n",
              kPictureTotal, findings.animationFrames, kMeshTotal, findings.musicPositions, warnings.c_str());
  return 0;
}
