// FLIC reader and decoder tests: every chunk type built byte by byte, the
// bounds of damaged chunks (guard bytes around canvas and palette), and the
// loader's errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gfx/flc.h"
#include "support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Twelve pixels are few enough for the tests to write every expected canvas out in full, and
// kCanvas also serves as the exact capacity passed to the loader.
constexpr int kWidth = 4, kHeight = 3, kCanvas = kWidth * kHeight;
// GuardsIntact can see stray writes up to 16 bytes outside either buffer. The guard value lies
// outside both the canvas start values (0x50 to 0x5B) and the palette start values (0 to 60).
constexpr int kGuard = 16;
constexpr uint8_t kGuardByte = 0xA5;

// Appends the low 16 bits, low byte first; the casts drop everything above. 0xF1FA becomes FA F1.
void Put16(Bytes& b, int v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
// The low word goes first, so all four bytes end up little-endian: 22 becomes 16 00 00 00 in hex.
void Put32(Bytes& b, uint32_t v) {
  Put16(b, static_cast<int>(v & 0xFFFF));
  Put16(b, static_cast<int>(v >> 16));
}

// Here data is the payload only; MakeFlic puts the 6-byte size and type header in front of it.
struct Chunk {
  uint16_t type;
  Bytes data;
};
using Frame = std::vector<Chunk>;

// A FLIC file: the 128-byte header, then each frame's 16-byte header and chunks.
Bytes MakeFlic(const std::vector<Frame>& frames, int width = kWidth, int height = kHeight, int frameCount = -1) {
  Bytes file(128, 0);
  // A negative frameCount means the true number of frames. An explicit one lets the header
  // disagree with the contents, as when 4 frames are stored but 3 are announced.
  const int count = frameCount < 0 ? static_cast<int>(frames.size()) : frameCount;
  file[4] = 0x12;
  file[5] = 0xAF;
  file[6] = static_cast<uint8_t>(count);
  file[7] = static_cast<uint8_t>(count >> 8);
  file[8] = static_cast<uint8_t>(width);
  file[9] = static_cast<uint8_t>(width >> 8);
  file[10] = static_cast<uint8_t>(height);
  file[11] = static_cast<uint8_t>(height >> 8);
  for (const Frame& frame : frames) {
    Bytes header;
    // The frame size covers its own 16-byte header, and each chunk adds 6 header bytes to its
    // data. A frame with one empty chunk is 16 + 6 = 22 bytes.
    uint32_t size = 16;
    for (const Chunk& c : frame) size += 6 + static_cast<uint32_t>(c.data.size());
    Put32(header, size);
    Put16(header, 0xF1FA);
    Put16(header, static_cast<int>(frame.size()));
    // Only 8 bytes have been written so far (size, type, chunk count); zeros fill the header up to
    // its fixed 16.
    header.resize(16, 0);
    file.insert(file.end(), header.begin(), header.end());
    for (const Chunk& c : frame) {
      // The stored chunk size includes these 6 header bytes, so a chunk without data is stored as
      // 6, the smallest valid size.
      Put32(file, 6 + static_cast<uint32_t>(c.data.size()));
      Put16(file, c.type);
      file.insert(file.end(), c.data.begin(), c.data.end());
    }
  }
  return file;
}

// Writes the file and loads it by a name relative to the working directory.
bool LoadFlic(const Bytes& file, size_t capacity, const char** problem) {
  test::ScratchDir dir;
  test::WriteFile(dir.file("anim.flc"), file);
  // The working directory belongs to the whole process, so it is put back straight after the load.
  // The result is held in a variable so that this also happens when the load fails.
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  bool ok = FLC_Load("anim.flc", capacity, problem);
  std::filesystem::current_path(previous);
  return ok;
}

// A canvas and a palette with guard bytes on both sides.
struct Target {
  Bytes canvas = Bytes(kGuard + kCanvas + kGuard, kGuardByte);
  Bytes palette = Bytes(kGuard + 768 + kGuard, kGuardByte);
  Target() {
    // Every pixel starts with a different value, so an untouched, shifted or wrongly copied pixel
    // shows up. kStart must list these same twelve values.
    for (int i = 0; i < kCanvas; ++i) canvas[kGuard + i] = static_cast<uint8_t>(0x50 + i);
    for (int i = 0; i < 768; ++i) palette[kGuard + i] = static_cast<uint8_t>(i % 61);
  }
  uint8_t* pixels() { return canvas.data() + kGuard; }
  uint8_t* colours() { return palette.data() + kGuard; }
  // Copies without the guards, so a test can compare whole buffers and check the guards separately
  // with GuardsIntact.
  Bytes Pixels() const { return Bytes(canvas.begin() + kGuard, canvas.begin() + kGuard + kCanvas); }
  Bytes Colours() const { return Bytes(palette.begin() + kGuard, palette.begin() + kGuard + 768); }
  bool GuardsIntact() const {
    for (int i = 0; i < kGuard; ++i) {
      if (canvas[i] != kGuardByte || canvas[kGuard + kCanvas + i] != kGuardByte) return false;
      if (palette[i] != kGuardByte || palette[kGuard + 768 + i] != kGuardByte) return false;
    }
    return true;
  }
};

// Loads a file whose only frame holds this chunk, decodes frame 0 the given number of times onto
// one fresh Target, and returns it. The frames are released here, so callers need no cleanup.
Target DecodeOne(const Chunk& chunk, int times = 1) {
  const char* problem = "unset";
  // EXPECT is used because gtest's ASSERT macros need a function returning void. The "unset" text
  // gives the failure message something to print if the loader leaves the pointer alone.
  EXPECT_TRUE(LoadFlic(MakeFlic({{chunk}}), kCanvas, &problem)) << problem;
  Target t;
  for (int i = 0; i < times; ++i) FLC_DecodeFrame(0, t.pixels(), t.colours());
  FLC_FreeFrames();
  return t;
}

const Bytes kStart = {0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B};

// The delta frame of the line-skip case: skip one line, a last-pixel word,
// one word copied; then the next line with one word written twice.
const Bytes kDeltaFlc = {2,    0,                       // two lines with packets
                         0xFF, 0xFF,                    // skip 1 line
                         0x77, 0x80,                    // last pixel 0x77
                         1,    0,                       // one packet
                         1,    1,    0x11, 0x22, 1, 0,  // next line: one packet
                         0,    0xFE, 0x33, 0x44};

}  // namespace

TEST(FLC_DecodeFrame, AppliesEachCanvasChunkType) {
  struct Case {
    const char* what;
    Chunk chunk;
    Bytes pixels;
  };
  // The sign of a count means opposite things in the two byte formats. In BYTE_RUN a positive
  // count repeats and a negative one copies: 2, 3 gives 3 3, then 0xFE (-2), 3, 4 gives 3 4. In
  // DELTA_FLI a positive count copies and a negative one repeats: after skipping column 0, count 2
  // copies 0A 0B, then 0xFF (-1) writes 0C once.
  const Case cases[] = {
      {"BLACK", {13, {}}, Bytes(kCanvas, 0)},
      {"FLI_COPY", {16, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 99}}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {"BYTE_RUN redraws the whole canvas",
       {15, {1, 4, 1, 1, 4, 2, 2, 2, 3, 0xFE, 3, 4}},
       {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 4}},
      // Line 1 runs on into line 2, which then starts again at its own start.
      {"BYTE_RUN counts packets, not pixels",
       {15, {2, 3, 7, 0xFF, 9, 1, 6, 8, 1, 0xFE, 5, 6}},
       {7, 7, 7, 9, 8, 8, 8, 8, 5, 6, 0x5A, 0x5B}},
      {"DELTA_FLI",
       {12, {1, 0, 1, 0, 2, 1, 2, 0x0A, 0x0B, 0, 0xFF, 0x0C}},
       {0x50, 0x51, 0x52, 0x53, 0x54, 0x0A, 0x0B, 0x0C, 0x58, 0x59, 0x5A, 0x5B}},
      // A copy count of 0 copies nothing and reads no byte: the next packet
      // skips on from column 1.
      {"DELTA_FLI copy count 0 copies nothing",
       {12, {0, 0, 1, 0, 2, 1, 0, 1, 1, 0x0A}},
       {0x50, 0x51, 0x0A, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B}},
      {"DELTA_FLC line skip, last pixel, packets",
       {7, kDeltaFlc},
       {0x50, 0x51, 0x52, 0x53, 0x54, 0x11, 0x22, 0x77, 0x33, 0x44, 0x33, 0x44}},
      {"DELTA_FLC count 0 does nothing", {7, {1, 0, 1, 0, 2, 0}}, kStart},
      {"postage stamp", {18, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}, kStart},
      {"unknown type", {99, {0, 0, 0, 0}}, kStart},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Target t = DecodeOne(c.chunk);
    EXPECT_EQ(t.Pixels(), c.pixels);
    // A canvas chunk must leave the palette as a new Target has it.
    EXPECT_EQ(t.Colours(), Target().Colours());
    EXPECT_TRUE(t.GuardsIntact());
  }
}

// Delta chunks store new pixel values, not differences to add, so decoding one again over its own
// result must change nothing.
TEST(FLC_DecodeFrame, DeltaTwiceEqualsOnce) {
  EXPECT_EQ(DecodeOne({7, kDeltaFlc}, 2).Pixels(), DecodeOne({7, kDeltaFlc}, 1).Pixels());
  const Chunk fli{12, {0, 0, 1, 0, 1, 1, 0xFE, 0x42}};
  EXPECT_EQ(DecodeOne(fli, 2).Pixels(), DecodeOne(fli, 1).Pixels());
}

TEST(FLC_DecodeFrame, AppliesColourPackets) {
  // Skips add up from the entry after the last one written. The first packet skips 2 and sets
  // entry 2; the second skips 4 from entry 3 and sets entries 7 to 9.
  Bytes twoPackets = {2, 0, 2, 1, 40, 80, 120, 4, 3};
  // The values 5, 9, ... 37 are each one above a multiple of 4, so the COLOR_256 case also shows
  // that the division drops the remainder: 37 / 4 gives 9.
  for (int i = 1; i <= 9; ++i) twoPackets.push_back(static_cast<uint8_t>(4 * i + 1));
  Bytes whole = {1, 0, 0, 0};
  for (int i = 0; i < 768; ++i) whole.push_back(static_cast<uint8_t>(255 - i % 256));

  struct Case {
    const char* what;
    Chunk chunk;
    std::vector<std::pair<int, Bytes>> entries;  // entry, its (r, g, b); others unchanged
  };
  const Case cases[] = {
      {"COLOR_256 divides by 4", {4, twoPackets}, {{2, {10, 20, 30}}, {7, {1, 2, 3}}, {8, {4, 5, 6}}, {9, {7, 8, 9}}}},
      {"COLOR_64 stores as read",
       {11, twoPackets},
       {{2, {40, 80, 120}}, {7, {5, 9, 13}}, {8, {17, 21, 25}}, {9, {29, 33, 37}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Target t = DecodeOne(c.chunk);
    // Starting from the untouched palette means that any entry not listed in the case must keep
    // its old value.
    Bytes expect = Target().Colours();
    for (const auto& [entry, rgb] : c.entries)
      for (int k = 0; k < 3; ++k) expect[3 * entry + k] = rgb[k];
    EXPECT_EQ(t.Colours(), expect);
    EXPECT_EQ(t.Pixels(), kStart);
    EXPECT_TRUE(t.GuardsIntact());
  }
  Target t = DecodeOne({4, whole});
  for (int i = 0; i < 768; ++i) ASSERT_EQ(t.colours()[i], (255 - i % 256) / 4) << i;
  EXPECT_TRUE(t.GuardsIntact());

  // A count of 0 replaces all 256 entries from entry 0, whatever the skip
  // before it, and leaves the index past the end: the packet after it
  // writes nothing.
  Bytes skipped = {2, 0, 5, 0};
  for (int i = 0; i < 768; ++i) skipped.push_back(static_cast<uint8_t>(63 - i % 64));
  // Skip 0, count 1, colour 9 9 9. Were the index to wrap round to 0, entry 0 would become 9 9 9
  // instead of 63 62 61.
  skipped.insert(skipped.end(), {0, 1, 9, 9, 9});
  Target u = DecodeOne({11, skipped});
  for (int i = 0; i < 768; ++i) ASSERT_EQ(u.colours()[i], 63 - i % 64) << i;
  EXPECT_TRUE(u.GuardsIntact());
}

// Damaged chunks stop at the first packet that would read past their data or
// write outside canvas or palette; what came before stays applied.
TEST(FLC_DecodeFrame, StaysInsideCanvasAndPalette) {
  // Skip 255, count 2: the first colour fits entry 255 and the second would be entry 256. 200 / 4
  // = 50 differs from the old bytes 33, 34 and 35, so exactly 3 bytes change.
  Bytes pastEntry255 = {1, 0, 255, 2};
  for (int i = 0; i < 6; ++i) pastEntry255.push_back(200);
  // 40 bytes are 28 more than the canvas holds, so an unlimited copy would run over the whole rear
  // guard.
  Bytes longCopy(40, 0x66);
  struct Case {
    const char* what;
    Chunk chunk;
    Bytes pixels;
    // Counts bytes, not entries, so one replaced colour is 3. Canvas cases can leave it out.
    int paletteBytesChanged = 0;
  };
  // A packet that does not fit is dropped whole, not cut short. In the word case, 11 22 fills
  // columns 0 and 1 of the last line, then a skip of 1 leads to column 3, where only one byte of
  // the next word would fit, so 5A 5B stay. FLI_COPY differs: it copies as many bytes as both the
  // chunk and the canvas have.
  const Case cases[] = {
      {"DELTA_FLC skipping past the canvas", {7, {1, 0, 0xFC, 0xFF, 1, 0, 0, 1, 9, 9}}, kStart, 0},
      {"DELTA_FLC skip into the last line, then one line further",
       {7, {2, 0, 0xFE, 0xFF, 0, 0, 1, 0, 0, 1, 9, 9}},
       kStart,
       0},
      {"DELTA_FLC word past the canvas end",
       {7, {1, 0, 0xFE, 0xFF, 2, 0, 0, 1, 0x11, 0x22, 1, 1, 0x44, 0x55}},
       {0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x11, 0x22, 0x5A, 0x5B}},
      {"DELTA_FLC fill past the canvas end", {7, {1, 0, 0xFE, 0xFF, 1, 0, 0, 0x80, 0x44, 0x55}}, kStart, 0},
      {"BYTE_RUN overrunning the last line",
       {15, {1, 4, 1, 1, 4, 2, 1, 10, 3}},
       {1, 1, 1, 1, 2, 2, 2, 2, 0x58, 0x59, 0x5A, 0x5B}},
      {"BYTE_RUN copy past the end", {15, {0, 0, 1, 0x80, 1, 2, 3}}, kStart},
      {"DELTA_FLI line beyond the canvas", {12, {3, 0, 1, 0, 1, 0, 1, 9}}, kStart},
      {"DELTA_FLI negative line skip", {12, {0xFF, 0xFF, 1, 0, 1, 0, 1, 9}}, kStart},
      {"DELTA_FLI column skip past the end", {12, {2, 0, 1, 0, 1, 250, 0xFF, 9}}, kStart},
      {"DELTA_FLI truncated packet",
       {12, {0, 0, 1, 0, 2, 0, 2, 0x0A, 0x0B, 0, 3, 0x0C}},
       {0x0A, 0x0B, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B}},
      {"truncated count", {7, {1}}, kStart},
      {"FLI_COPY longer than the canvas", {16, longCopy}, Bytes(kCanvas, 0x66)},
      {"FLI_COPY shorter than the canvas",
       {16, {1, 2, 3}},
       {1, 2, 3, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B}},
      {"COLOR_256 packet past entry 255", {4, pastEntry255}, kStart, 3},
      {"COLOR_64 skips past entry 255", {11, {2, 0, 200, 1, 1, 2, 3, 100, 1, 4, 5, 6}}, kStart, 3},
      {"COLOR_256 truncated whole palette", {4, {1, 0, 0, 0, 20, 20, 20, 20}}, kStart, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Target t = DecodeOne(c.chunk);
    EXPECT_TRUE(t.GuardsIntact());
    EXPECT_EQ(t.Pixels(), c.pixels);
    const Bytes before = Target().Colours(), after = t.Colours();
    int changed = 0;
    // This sees only bytes whose value differs, so the colours in the cases are chosen to differ
    // from the i % 61 start values they replace.
    for (int i = 0; i < 768; ++i) changed += before[i] != after[i];
    EXPECT_EQ(changed, c.paletteBytesChanged);
  }
}

TEST(FLC_DecodeFrame, FramesWithoutChunksChangeNothing) {
  const char* problem = nullptr;
  // Frame 0 blackens the canvas and frame 1 is empty, so a frame number wrongly taken as 0 would
  // show up as zeroed pixels.
  ASSERT_TRUE(LoadFlic(MakeFlic({{{13, {}}}, {}}), kCanvas, &problem));
  // Frame 1 is loaded but has no chunks, 2 lies past the file's frames, and the rest include
  // negative and far too large numbers.
  for (int frame : {1, 2, kFlcMaxFrames - 1, -1, kFlcMaxFrames, 1 << 30}) {
    Target t;
    FLC_DecodeFrame(frame, t.pixels(), t.colours());
    EXPECT_EQ(t.Pixels(), kStart) << frame;
    EXPECT_TRUE(t.GuardsIntact());
  }
  FLC_FreeFrames();
}

TEST(FLC_Load, KeepsEveryChunkInFileOrderAndFreesThem) {
  const std::vector<Frame> frames = {
      {{4, {1, 0, 0, 1, 8, 8, 8}}, {15, {1, 4, 9}}, {18, {}}},
      {},
      {{7, {0, 0}}},
      {{13, {}}},  // a ring frame beyond the frame count: not loaded
  };
  // Starts as non-null, so the check below proves that a successful load resets it to null.
  const char* problem = "unset";
  // The header announces 3 of the 4 stored frames, and 320 x 200 = 64000 fills the capacity
  // exactly, which must still be accepted.
  ASSERT_TRUE(LoadFlic(MakeFlic(frames, 320, 200, 3), 64000, &problem));
  EXPECT_EQ(problem, nullptr);
  EXPECT_EQ(FLC_FrameCount(), 3);
  EXPECT_EQ(FLC_Width(), 320);
  EXPECT_EQ(FLC_Height(), 200);
  for (int f = 0; f < 4; ++f) {
    SCOPED_TRACE(f);
    const size_t expected = f < 3 ? frames[f].size() : 0;
    // Stops the test on a wrong count, before the loop below indexes chunks that may not be there.
    ASSERT_EQ(flcFrames[f].chunkCount, expected);
    for (size_t c = 0; c < expected; ++c) {
      const FlcChunk& chunk = flcFrames[f].chunks[c];
      EXPECT_EQ(chunk.type, frames[f][c].type);
      ASSERT_EQ(chunk.size, frames[f][c].data.size());
      EXPECT_EQ(Bytes(chunk.data, chunk.data + chunk.size), frames[f][c].data);
    }
  }
  FLC_FreeFrames();
  for (int f = 0; f < 4; ++f) {
    EXPECT_EQ(flcFrames[f].chunkCount, 0);
    EXPECT_EQ(flcFrames[f].chunks[0].data, nullptr);
  }
  FLC_FreeFrames();  // a second release finds nothing left to free
}

TEST(FLC_Load, RejectsDamagedFilesAndEmptiesTheTable) {
  const Frame oneChunk = {{13, {}}};
  Bytes badSize = MakeFlic({oneChunk});
  // The first chunk's size field follows the file and frame headers; its low byte goes from 6 to
  // 5.
  badSize[128 + 16] = 5;  // chunk size below its own header
  Bytes hugeSize = MakeFlic({oneChunk});
  // This is the top byte of the same little-endian field, making the size 0x7F000006.
  hugeSize[128 + 16 + 3] = 0x7F;  // a chunk far longer than the file
  Bytes truncatedChunk = MakeFlic({{{16, Bytes(kCanvas, 1)}}});
  // Leaves 11 of the 12 data bytes that the chunk size promises.
  truncatedChunk.resize(truncatedChunk.size() - 1);
  struct Case {
    const char* what;
    Bytes file;
    size_t capacity;
    const char* problem;
  };
  // The file announcing 4001 frames holds none, yet the expected error is the frame limit and not
  // a short read, so the count has to be checked before any frame is read.
  const Case cases[] = {
      {"shorter than the header", Bytes(100, 0), kCanvas, "short read"},
      {"fewer frames than counted", MakeFlic({oneChunk}, kWidth, kHeight, 2), kCanvas, "short read"},
      {"truncated chunk", truncatedChunk, kCanvas, "short read"},
      {"chunk size beyond the file", hugeSize, kCanvas, "short read"},
      {"chunk size below 6", badSize, kCanvas, "bad chunk size"},
      {"4001 frames", MakeFlic({}, kWidth, kHeight, 4001), kCanvas, "more than 4000 frames"},
      {"21 chunks", MakeFlic({Frame(21, Chunk{13, {}})}), kCanvas, "more than 20 chunks in a frame"},
      {"canvas above the capacity", MakeFlic({oneChunk}), kCanvas - 1, "canvas too large"},
      {"width 0", MakeFlic({oneChunk}, 0, kHeight), kCanvas, "empty canvas"},
      {"height 0", MakeFlic({oneChunk}, kWidth, 0), kCanvas, "empty canvas"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const char* problem = nullptr;
    // A good file is loaded first, with 2 chunks in frame 0 and 1 in frame 1, so the zero counts
    // and width below prove that the failed load cleared them.
    ASSERT_TRUE(LoadFlic(MakeFlic({{{16, {1}}, {13, {}}}, {{13, {}}}}), kCanvas, &problem));
    EXPECT_FALSE(LoadFlic(c.file, c.capacity, &problem));
    // The good load leaves problem null, so a text here must come from the failed one.
    // EXPECT_STREQ then compares the wording, not the pointer.
    ASSERT_NE(problem, nullptr);
    EXPECT_STREQ(problem, c.problem);
    EXPECT_EQ(flcFrames[0].chunkCount, 0);
    EXPECT_EQ(flcFrames[1].chunkCount, 0);
    EXPECT_EQ(FLC_Width(), 0);
  }
  // LoadFlic always writes its file first, so the missing-file case calls the loader directly from
  // a new scratch directory.
  test::ScratchDir empty;
  const char* problem = nullptr;
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(empty.path());
  EXPECT_FALSE(FLC_Load("missing.flc", kCanvas, &problem));
  std::filesystem::current_path(previous);
  EXPECT_STREQ(problem, "file not found");
}
