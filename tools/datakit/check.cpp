// `datakit check`: reads a whole data set through the show's own readers, by
// the names the show stores, and reports every file the show would fail on
// or show wrongly.  Owns only its findings; it loads meshes into slot 9 and
// the animation into the frame table, and releases both before returning.
#include <xmp.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "engine3d/mesh.h"
#include "gfx/flc.h"
#include "gfx/pcx.h"
#include "platform/endian.h"
#include "platform/files.h"
#include "platform/sound.h"
#include "platform/types.h"
#include "scenes/cues.h"
#include "shell/manifest.h"
#include "shell/memory.h"
#include "tools/datakit/directory.h"
#include "tools/datakit/kit.h"
#include "tools/datakit/pcx_writer.h"

namespace fs = std::filesystem;

namespace {

// Order positions count from 0, so a cue at position P can only be reached in a module of at least
// P + 1 positions.
constexpr int kNeededPositions = static_cast<int>(kCueCreditsEnd.position) + 1;
constexpr int kAnimationFrames = 101;  // the totem scene plays frames 0..100
constexpr int kFigureRows = 110;       // the lowest figure ends at row 110
constexpr int kCheckSlot = 9;          // a slot the show never fills
constexpr uint8_t kMaxLightLevel = 63;
// ReadStored tests this bound between blocks, so a buffer can grow past it by up to one block
// before the file is refused.
constexpr size_t kMaxCheckedBytes = size_t{64} << 20;

// The two counters say whether the data set passes. The animation and music sizes stay 0 when
// their files are rejected, but such a run also has an error, so the closing summary never prints
// those zeros.
struct CheckState {
  int errors = 0;
  int warnings = 0;
  int animationFrames = 0;
  int musicPositions = 0;
};

// Shared by every check below and reset at the start of KIT_Check, so a second run in the same
// process starts from zero.
CheckState findings;

}  // namespace

// Returns nothing so that a check can write `return ReportError(...)` to report and stop in one
// statement. A single error is enough to make KIT_Check return 1.
static void ReportError(const std::string& file, const std::string& text) {
  std::printf("error: %s: %s\n", file.c_str(), text.c_str());
  ++findings.errors;
}

// Warnings are counted apart from errors and leave the result of KIT_Check unchanged.
static void ReportWarning(const std::string& file, const std::string& text) {
  std::printf("warning: %s: %s\n", file.c_str(), text.c_str());
  ++findings.warnings;
}

// Adds a plain "s" for any count but 1: "1 frame", "0 frames", "3 frames". Pass only nouns that
// form their plural that way.
static std::string Plural(long count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// Reads a stored name whole; false with the reason when it cannot be opened
// or read, or is larger than any file of a data set could be.
static bool ReadStored(const char* storedName, std::vector<uint8_t>& bytes, const char** reason) {
  // The callers turn `reason` straight into a std::string, which must not be given null, so every
  // path that returns false has to leave a text in it.
  std::FILE* stream = FIL_Open(storedName, reason);
  if (!stream) return false;
  bytes.clear();
  uint8_t block[65536];
  size_t got;
  // The size is tested before each read, so an oversized file stops the loop with more than the
  // limit in hand, which is how the test below recognises it. A file of exactly 64 MiB is read to
  // its end and accepted.
  while (bytes.size() <= kMaxCheckedBytes && (got = std::fread(block, 1, sizeof block, stream)) > 0)
    bytes.insert(bytes.end(), block, block + got);
  // The error flag belongs to the stream, so it has to be asked for before fclose.
  bool read = !std::ferror(stream);
  std::fclose(stream);
  if (!read) *reason = "cannot be read";
  if (bytes.size() > kMaxCheckedBytes) {
    read = false;
    *reason = "larger than 64 MiB, far more than any file of a data set";
  }
  return read;
}

// Words the reason for a rejected picture. If the kind of picture is one the show reads, the fault
// lies elsewhere and the size is given; otherwise the header fields that decide the kind are
// listed.
static std::string DescribeHeader(const std::vector<uint8_t>& bytes, int width, int height) {
  if (bytes.size() < 128) return "shorter than the 128-byte PCX header";
  bool known = bytes[0] == 10 && bytes[1] == 5 && bytes[2] == 1 &&
               ((bytes[3] == 8 && bytes[65] == 1) || (bytes[3] == 1 && bytes[65] == 4));
  if (known) return "its header gives " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
  return "manufacturer " + std::to_string(bytes[0]) + ", version " + std::to_string(bytes[1]) + ", encoding " +
         std::to_string(bytes[2]) + ", " + std::to_string(bytes[3]) + " bits per pixel, " + std::to_string(bytes[65]) +
         " planes; the show reads version 5 run-length pictures of 256 colours "
         "or of 16 colours in four planes";
}

// Walks the run-length data the way the reader decodes it, by pixel count,
// and tells whether it all lies before `limit`.
static bool PixelDataFits(const std::vector<uint8_t>& bytes, int width, int height, size_t limit) {
  int planes = bytes[65];
  // In a four-plane picture one byte holds eight pixels of one plane, so a row 12 pixels wide
  // takes two bytes per plane, with x going 0, 8, 16.
  int step = bytes[3] == 1 ? 8 : 1;
  size_t at = 128;
  for (int row = 0; row < height; ++row) {
    for (int plane = 0; plane < planes; ++plane) {
      int x = 0;
      while (x < width) {
        if (at >= limit) return false;
        uint8_t code = bytes[at++];
        // A code of 192 or more is a run: its low six bits are the count and the next byte is the
        // value. A run stops at the end of the row and the rest of it is dropped: code 197 at x =
        // 318 of 320 is a run of 5, of which 2 are used. A run of 0 takes two bytes and moves x
        // nowhere, but `at` still advances, so the loop ends at `limit` at the latest.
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

// Holds the decoded size against the way the scene uses the picture. A size the scene cannot work
// with is an error; one that merely looks wrong on screen is a warning.
static void CheckPlacement(const std::string& file, const PictureAsset& entry, int width, int height) {
  std::string size = std::to_string(width) + " x " + std::to_string(height);
  switch (entry.use) {
    case PictureUse::kPalette:
      break;
    case PictureUse::kFrame:
      if (width != kScreenWidth)
        ReportWarning(file, size + ": the show uses it as a 320-wide frame, so it shows sheared");
      break;
    case PictureUse::kExactScreen:
      if (width != kScreenWidth || height != kScreenHeight)
        ReportError(file, size + ": the scene needs a 320 x 200 picture");
      break;
    case PictureUse::kWidth320:
      if (width != kScreenWidth) ReportError(file, size + ": the totem scene reads it as a 320-wide picture");
      break;
    case PictureUse::kFigures:
      if (width != kScreenWidth || height < kFigureRows)
        ReportError(file, size + ": the totem figures are cut from a 320-wide picture of at least " +
                              std::to_string(kFigureRows) + " rows");
      break;
    case PictureUse::kTexture:
      if (width != 256 || height != 256)
        ReportWarning(file, size + ": the objects map it as a 256 x 256 texture, so it shows distorted");
      break;
    case PictureUse::kZoomCentre:
    case PictureUse::kZoomAt170:
    case PictureUse::kZoomAt0: {
      // The centred zoom has its middle at column 75, so a picture 150 wide starts at column 0 and
      // one 152 wide would start at -1 and is refused. From column 170 there is room for 150
      // pixels, from column 0 for the full 320.
      int left = entry.use == PictureUse::kZoomCentre  ? 75 - (width >> 1)
                 : entry.use == PictureUse::kZoomAt170 ? 170
                                                       : 0;
      if (left < 0 || left + width > kScreenWidth)
        ReportError(file, size + ": laid at its natural size from column " + std::to_string(left) +
                              ", it does not fit in columns 0..319");
      if (height > kScreenHeight)
        ReportError(file, size + ": laid at its natural size it does not fit in the 200 rows of the frame");
      break;
    }
  }
}

// Calls the picture reader twice: first without a pixel buffer, to learn the size, then into a
// buffer of the capacity the asset table gives. The raw bytes are read separately because the
// later tests look at the file's layout, which the reader does not hand back.
static void CheckPicture(const PictureAsset& entry) {
  std::string file = FIL_Resolve(entry.storedName);
  std::vector<uint8_t> bytes;
  const char* reason = nullptr;
  if (!ReadStored(entry.storedName, bytes, &reason)) return ReportError(file, reason);
  uint8_t palette[kPaletteBytes];
  int width = 0, height = 0;
  // The length test also covers the header bytes that are indexed directly from here on, the
  // highest being the word at offset 66.
  if (!PCX_Load(entry.storedName, nullptr, palette, &width, &height, 0) || bytes.size() < 128)
    return ReportError(file, "rejected by the picture reader (" + DescribeHeader(bytes, width, height) + ")");
  bool planar = bytes[3] == 1;
  // Four-plane rows decode in whole groups of eight pixels: a width of 100 gives 8 * 13 = 104
  // bytes, so 200 rows need 20800 bytes and not 20000.
  size_t rowBytes = planar ? 8 * ((static_cast<size_t>(width) + 7) / 8) : static_cast<size_t>(width);
  size_t decoded = rowBytes * static_cast<size_t>(height);
  // Has to come before the second load, which writes the decoded pixels into a buffer of just this
  // capacity.
  if (decoded > entry.capacity)
    return ReportError(file, std::to_string(width) + " x " + std::to_string(height) + " decodes to " +
                                 std::to_string(decoded) + " bytes; its buffer holds " +
                                 std::to_string(entry.capacity));
  std::vector<uint8_t> pixels(entry.capacity);
  if (!PCX_Load(entry.storedName, pixels.data(), palette, &width, &height, pixels.size()))
    return ReportError(file, "rejected by the picture reader");
  // A 256-colour picture ends with its palette, so its pixel data must stop before the last 768
  // bytes. If the file is too short for header and palette together the limit is 0, and the walk
  // fails at its first pixel byte. A four-plane picture has no palette at the end, so its data may
  // run to the end of the file.
  size_t limit = planar ? bytes.size() : (bytes.size() >= 128 + kPaletteBytes ? bytes.size() - kPaletteBytes : 0);
  if (!PixelDataFits(bytes, width, height, limit)) {
    ReportError(file, planar ? "the pixel data ends early: the file is truncated"
                             : "the pixel data runs into the palette at the end of the file: the file is truncated");
  } else if (!planar && bytes[bytes.size() - kPaletteBytes - 1] != kPcxPaletteMarker) {
    // The reader takes the last 768 bytes as the palette wherever they
    // begin, so a byte lost or added at the end shifts every colour.
    ReportError(file,
                "no palette marker (12) 769 bytes before the end: the file is cut or has bytes added, so the "
                "palette read from its last 768 bytes puts every colour wrong");
  }
  // The header's own line length, at offset 66. PCX lines are often padded to an even length, so a
  // 256-colour picture 101 pixels wide may declare 102 and is then warned about here.
  unsigned bytesPerLine = LE_Read16(&bytes[66]);
  unsigned needed = planar ? static_cast<unsigned>((width + 7) / 8) : static_cast<unsigned>(width);
  if (bytesPerLine != needed)
    ReportWarning(file, "bytes per line is " + std::to_string(bytesPerLine) + " but " + std::to_string(width) +
                            " pixels need " + std::to_string(needed) +
                            ": the show decodes lines by pixel count, so such a picture shows sheared");
  bool zoomed =
      entry.use == PictureUse::kZoomCentre || entry.use == PictureUse::kZoomAt170 || entry.use == PictureUse::kZoomAt0;
  // With a width of 100 the rows lie 104 bytes apart but are read 100 apart, so each row slips 4
  // pixels further and row 10 is already 40 off.
  if (zoomed && planar && width % 8 != 0)
    ReportWarning(file, "16 colours, " + std::to_string(width) + " pixels wide: its rows are stored " +
                            std::to_string(rowBytes) + " bytes apart but zoomed and laid " + std::to_string(width) +
                            " apart, so it shows sheared (use a width that is a multiple of 8)");
  CheckPlacement(file, entry, width, height);
}

// A longer file is accepted, and only its first kTableBytes bytes are looked at. `lightLevels`
// adds the range test, which KIT_Check asks for on the light map alone.
static void CheckTable(const char* storedName, bool lightLevels) {
  std::string file = FIL_Resolve(storedName);
  std::vector<uint8_t> bytes;
  const char* reason = nullptr;
  if (!ReadStored(storedName, bytes, &reason)) return ReportError(file, reason);
  if (bytes.size() < static_cast<size_t>(kTableBytes))
    return ReportError(
        file, "holds " + std::to_string(bytes.size()) + " bytes; the table needs " + std::to_string(kTableBytes));
  if (!lightLevels) return;
  // One message covers the whole table: the count of bad levels and the place of the first. The
  // table is laid out in rows of 256, so index 515 is named as row 2, column 3.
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
  const char* storedName = kAnimationFile;
  std::string file = FIL_Resolve(storedName);
  const char* reason = nullptr;
  // Opened and closed again only to get the reason when the file cannot be opened; FLC_Load then
  // has just the contents left to object to.
  std::FILE* stream = FIL_Open(storedName, &reason);
  if (!stream) return ReportError(file, reason);
  std::fclose(stream);
  // Stands in the message if FLC_Load fails without setting a reason of its own.
  const char* problem = "unreadable";
  if (!FLC_Load(storedName, kAnimationCanvasBytes, &problem))
    return ReportError(file, std::string("rejected by the animation reader: ") + problem);
  // Frame count and size describe the loaded animation, so they are copied out before
  // FLC_FreeFrames releases it.
  findings.animationFrames = FLC_FrameCount();
  int width = FLC_Width(), height = FLC_Height();
  FLC_FreeFrames();
  if (width != kScreenWidth)
    ReportError(file, "is " + std::to_string(width) + " x " + std::to_string(height) +
                          "; the totem window reads it as a 320-wide canvas");
  if (findings.animationFrames < kAnimationFrames)
    ReportError(file, "has " + Plural(findings.animationFrames, "frame") + "; the totem scene plays frames 0..100");
}

// Splits at the six characters that count as white space in the C locale, listed here so that the
// result does not depend on the locale in force. Runs of blanks give no empty words.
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
  // The last word has no blank after it when the file ends without a newline.
  if (!word.empty()) words.push_back(word);
  return words;
}

// An unmapped mesh must write each vertex label and its value as two words;
// count the coordinates written joined, as in "X:1.5".
static long CountJoinedLabels(const std::vector<uint8_t>& bytes) {
  std::vector<std::string> words = SplitWords(bytes);
  size_t faces = 0;
  while (faces < words.size() && words[faces].rfind("Faces:", 0) != 0) ++faces;
  // In "Faces: 12 Mapped: Yes" the word two places after "Faces:" starts with "Mapped", so the
  // mesh has mapping and joined labels do no harm. Without a "Faces:" word the index is past the
  // end and the mesh is treated as unmapped.
  if (faces + 2 < words.size() && words[faces + 2].rfind("Mapped", 0) == 0) return 0;
  long joined = 0;
  for (const std::string& word : words) {
    // More than two characters means something follows the colon: "X:1.5 Y:2.0 Z: 3.0" counts as
    // 2, because "Z:" stands alone.
    bool label = word.size() > 2 && (word[0] == 'X' || word[0] == 'Y' || word[0] == 'Z') && word[1] == ':';
    if (label) ++joined;
  }
  return joined;
}

static void CheckMesh(const MeshAsset& entry) {
  std::string file = FIL_Resolve(entry.storedName);
  std::vector<uint8_t> bytes;
  const char* reason = nullptr;
  if (!ReadStored(entry.storedName, bytes, &reason)) return ReportError(file, reason);
  // The mesh reader works on the slot that `currentSlot` names, so it is pointed at the spare slot
  // for the length of the check and put back on both ways out.
  int32_t savedSlot = currentSlot;
  currentSlot = kCheckSlot;
  MeshSlot& slot = meshSlots[kCheckSlot];
  // The reader prints its own message on a rejection. Flushing before and after the call keeps
  // that message between this check's lines, whichever stream it goes to.
  std::fflush(stdout);
  if (!R3D_LoadAsc(entry.storedName, false)) {
    std::fflush(stdout);
    slot = MeshSlot{};
    currentSlot = savedSlot;
    return ReportError(file, "rejected by the mesh reader (its message is above)");
  }
  std::fflush(stdout);
  bool projected = entry.projected;
  if (slot.vertexCount <= 0) ReportError(file, "has no vertices");
  if (projected && slot.vertexCount > kMaxProjected)
    ReportError(file, "has " + std::to_string(slot.vertexCount) + " vertices; a lit object may have at most " +
                          std::to_string(kMaxProjected));
  if (projected && slot.faceCount > kMaxProjected)
    ReportError(file, "has " + std::to_string(slot.faceCount) + " faces; a lit object may have at most " +
                          std::to_string(kMaxProjected));
  // Takes no argument, so it must run while `currentSlot` still names the spare slot, and before
  // the slot is overwritten, while it still describes what is to be freed. The counts above are
  // read first for the same reason.
  R3D_FreeMesh();
  slot = MeshSlot{};
  currentSlot = savedSlot;
  long joined = CountJoinedLabels(bytes);
  if (joined > 0)
    ReportWarning(file, Plural(joined, "vertex coordinate") +
                            " written with the label joined to the value (\"X:1.5\"): "
                            "in a mesh without mapping the reader takes label and value as two words, so the mesh "
                            "collapses; write \"X: 1.5\"");
}

// How far a version 0x0104 module's own headers say it reaches: the song
// header, then each pattern (its header and packed data), then each
// instrument with its sample headers and sample data.  The player takes a
// cut module without complaint and plays silence for what is missing, so
// the file is held to the sizes it declares.  False, with the first part
// that lies past the end, when the file is shorter than it declares.
static bool ModuleFitsItsFile(const std::vector<uint8_t>& bytes, std::string* missing) {
  constexpr size_t kSongHeaderAt = 60;
  const size_t size = bytes.size();
  // Compares by subtraction after making sure `at` is within the file, so a huge declared size can
  // neither wrap round nor pass as small.
  auto fits = [&](uint64_t at, uint64_t count) { return at <= size && count <= size - at; };
  auto cut = [&](const std::string& part, uint64_t end) {
    *missing = part + " ends at byte " + std::to_string(end) + ", but the file holds " + std::to_string(size) +
               " bytes: the module is cut";
    return false;
  };
  // Sixteen bytes from offset 60 take in the header size and the pattern and instrument counts at
  // 70 and 72, which are read next.
  if (!fits(kSongHeaderAt, 16)) return cut("the song header", kSongHeaderAt + 16);
  const int patterns = LE_Read16(&bytes[70]), instruments = LE_Read16(&bytes[72]);
  // The header size is counted from its own field at offset 60: a stored 276 puts the first
  // pattern at 336.
  uint64_t at = kSongHeaderAt + LE_Read32(&bytes[kSongHeaderAt]);
  if (!fits(0, at)) return cut("the song header", at);
  for (int i = 0; i < patterns; ++i) {
    const std::string part = "pattern " + std::to_string(i) + " of " + std::to_string(patterns);
    // Nine bytes reach the packed size, a word at offset 7. The pattern then ends after its
    // declared header plus that size: a pattern at 336 with a 9-byte header and 64 packed bytes
    // ends at 409.
    if (!fits(at, 9)) return cut(part + "'s header", at + 9);
    const uint64_t end = at + LE_Read32(&bytes[at]) + LE_Read16(&bytes[at + 7]);
    if (!fits(0, end)) return cut(part, end);
    at = end;
  }
  for (int i = 0; i < instruments; ++i) {
    const std::string part = "instrument " + std::to_string(i + 1) + " of " + std::to_string(instruments);
    if (!fits(at, 29)) return cut(part + "'s header", at + 29);
    const uint64_t headerBytes = LE_Read32(&bytes[at]);
    const int samples = LE_Read16(&bytes[at + 27]);
    uint64_t sampleHeaderBytes = 0;
    // The size of a sample header is read only when there are samples, since an instrument without
    // any may be too short to hold the field.
    if (samples > 0) {
      if (!fits(at, 33)) return cut(part + "'s header", at + 33);
      sampleHeaderBytes = LE_Read32(&bytes[at + 29]);
    }
    at += headerBytes;
    uint64_t data = 0;
    // All sample headers of an instrument come first and their data follows in one block, so the
    // lengths are added up on the way. Two samples of 1000 and 500 bytes with 40-byte headers move
    // `at` by 80, then by 1500.
    for (int s = 0; s < samples; ++s) {
      // The 4 bytes of the length are tested on their own because the declared sample header size
      // may be smaller than that.
      if (!fits(at, 4) || !fits(at, sampleHeaderBytes)) return cut(part + "'s sample headers", at + sampleHeaderBytes);
      data += LE_Read32(&bytes[at]);
      at += sampleHeaderBytes;
    }
    // Also catches an instrument without samples whose header runs past the end: `data` is 0 then,
    // and the test comes down to whether `at` is still within the file.
    if (!fits(at, data)) return cut(part + "'s sample data", at + data);
    at += data;
  }
  return true;
}

// A sync point (P, R) is reached when some order position from P on plays a
// pattern of more than R rows before the song ends.
static void CheckMusic() {
  const char* storedName = kMusicFile;
  std::string file = FIL_Resolve(storedName);
  std::error_code error;
  // The size is asked for first so that an oversized module is refused without being read. A
  // failure here is passed over, because ReadStored then gives the reason.
  uintmax_t size = fs::file_size(file, error);
  if (!error && size > kXmMaxBytes)
    return ReportError(file, "holds " + std::to_string(size) + " bytes; the show reads a module of at most " +
                                 std::to_string(kXmMaxBytes) + " bytes");
  std::vector<uint8_t> bytes;
  const char* reason = nullptr;
  if (!ReadStored(storedName, bytes, &reason)) return ReportError(file, reason);
  if (bytes.size() < kXmSignatureBytes || std::memcmp(bytes.data(), kXmSignature, kXmSignatureBytes) != 0)
    return ReportError(file, "not an XM module");
  constexpr unsigned kWalkedVersion = 0x0104;  // the layout the show's module has
  std::string missing;
  // Sixty bytes are needed to read the version word at offset 58. Modules of other versions skip
  // the walk and are judged by the player alone.
  if (bytes.size() >= 60 && LE_Read16(&bytes[58]) == kWalkedVersion && !ModuleFitsItsFile(bytes, &missing))
    return ReportError(file, missing + ", and the show would play it with its notes or samples missing");
  xmp_context context = xmp_create_context();
  if (xmp_load_module_from_memory(context, bytes.data(), static_cast<long>(bytes.size())) != 0) {
    xmp_free_context(context);
    return ReportError(file, "rejected by the module player");
  }
  xmp_module_info info;
  xmp_get_module_info(context, &info);
  // Points into data the context owns, so all use of it has to end before xmp_release_module.
  const xmp_module& module = *info.mod;
  findings.musicPositions = module.len;
  if (module.len < kNeededPositions)
    ReportError(file, "has " + Plural(module.len, "order position") + "; the timeline runs to position " +
                          std::to_string(kCueCreditsEnd.position) + " and needs " + std::to_string(kNeededPositions));
  for (const MusicCue& cue : kShowCues) {
    int from = static_cast<int>(cue.position), row = static_cast<int>(cue.row);
    if (from >= module.len) continue;  // already reported as too short
    bool reached = false;
    for (int position = from; position < module.len && !reached; ++position) {
      // An order entry can name a pattern the module does not have, so it is compared with the
      // pattern count before it is used as an index.
      int pattern = module.xxo[position];
      // Rows count from 0. For a sync point (5, 32) a 32-row pattern at position 5 is not enough,
      // but a 64-row one at position 6 is.
      reached = pattern < module.pat && module.xxp[pattern]->rows > row;
    }
    if (!reached)
      ReportError(file, "sync point (" + std::to_string(from) + ", " + std::to_string(row) +
                            ") is never reached: no order position from " + std::to_string(from) +
                            " on plays a pattern of more than " + std::to_string(row) + " rows");
  }
  xmp_release_module(context);
  xmp_free_context(context);
}

// Each directory and file along a stored name's path that more than one
// entry answers to (names that differ only in case, as Gul.pcx and GUL.PCX):
// the show reads one of them, the one named exactly as stored if there is
// one, else whichever the directory lists first, and the other is never seen.
static void CheckNameTwins(const char* storedName, std::set<std::string>* reported) {
  const fs::path host = FIL_HostName(storedName);
  fs::path directory = ".";
  fs::path resolved;  // as the show resolves it, one component at a time
  // Walked in step with the host name, so that each stored component is matched with the spelling
  // the show actually finds.
  const fs::path whole = FIL_Resolve(storedName);
  auto next = whole.begin();
  for (const fs::path& part : host) {
    const std::string want = FIL_FoldName(part.string());
    std::vector<std::string> twins;
    std::error_code error;
    // A directory that cannot be listed leaves `twins` without a pair and gives no warning; a file
    // that cannot be opened is reported by its own check.
    for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
      const std::string name = it->path().filename().string();
      if (FIL_FoldName(name) == want) twins.push_back(name);
    }
    if (next == whole.end()) return;
    resolved /= *next++;
    // The set lets a path through once only, so a doubled directory is reported a single time and
    // not again for each file in it.
    if (twins.size() > 1 && reported->insert(resolved.string()).second) {
      // Directories are listed in no fixed order; sorting keeps the message the same from run to
      // run.
      std::sort(twins.begin(), twins.end());
      std::string others;
      for (const std::string& twin : twins) {
        if (twin == resolved.filename().string()) continue;
        others += (others.empty() ? "" : ", ") + (directory / twin).lexically_normal().string();
      }
      const bool one = twins.size() == 2;
      ReportWarning(resolved.string(), others + (one ? " answers" : " answer") +
                                           " to the same name (the names differ only in case): the show reads " +
                                           resolved.string() + " and never " + (one ? "the other" : "the others") +
                                           "; keep one");
    }
    // Goes down only into the directory the show would use; what lies in its twins is not
    // searched.
    directory = resolved;
  }
}

// One set serves all names, since many of them can share the same directories.
static void CheckAllNameTwins() {
  std::set<std::string> reported;
  for (const char* name : {kMusicFile, kLightMapFile, kShadeTableFile, kAnimationFile}) CheckNameTwins(name, &reported);
  for (const PictureAsset& entry : kPictureAssets) CheckNameTwins(entry.storedName, &reported);
  for (const MeshAsset& entry : kMeshAssets) CheckNameTwins(entry.storedName, &reported);
}

// Returns 0 when the data set has no errors, even with warnings, and 1 otherwise or when the
// directory cannot be entered. `visit` has to outlive every check, because the stored names are
// resolved from the current directory; its destructor goes back on each return.
int KIT_Check(const std::string& dir) {
  findings = CheckState{};
  DirectoryVisit visit(dir);
  if (!visit.entered()) {
    std::fprintf(stderr, "datakit: %s: cannot enter the directory\n", dir.c_str());
    return 1;
  }
  CheckMusic();
  CheckTable(kLightMapFile, true);
  CheckTable(kShadeTableFile, false);
  for (const PictureAsset& entry : kPictureAssets) CheckPicture(entry);
  CheckAnimation();
  for (const MeshAsset& entry : kMeshAssets) CheckMesh(entry);
  CheckAllNameTwins();

  std::string warnings = Plural(findings.warnings, "warning");
  if (findings.errors > 0) {
    std::printf("data set not usable: %s, %s\n", Plural(findings.errors, "error").c_str(), warnings.c_str());
    return 1;
  }
  std::printf("data set OK: %d pictures, 1 animation (%d frames), %d meshes, 2 tables, music (%d positions); %s\n",
              kPictureAssetCount, findings.animationFrames, kMeshAssetCount, findings.musicPositions, warnings.c_str());
  return 0;
}
