// The animation read from its bytes in memory gives what the file gives:
// the same frames and chunks, or the same problem, for the kit's animation
// whole and cut short.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gfx/flc.h"
#include "support/test_support.h"

namespace {

struct Loaded {
  bool ok = false;
  std::string problem;
  std::vector<uint8_t> everything;  // header, then every chunk's type, size and data
};

Loaded Snapshot(bool ok, const char* problem) {
  Loaded l;
  l.ok = ok;
  l.problem = problem ? problem : "";
  l.everything.assign(flcHeader, flcHeader + sizeof flcHeader);
  for (int f = 0; f < kFlcMaxFrames; ++f) {
    for (int c = 0; c < flcFrames[f].chunkCount; ++c) {
      const FlcChunk& chunk = flcFrames[f].chunks[c];
      l.everything.push_back(static_cast<uint8_t>(chunk.type));
      l.everything.push_back(static_cast<uint8_t>(chunk.size));
      if (chunk.data) l.everything.insert(l.everything.end(), chunk.data, chunk.data + chunk.size);
    }
  }
  FLC_FreeFrames();
  return l;
}

TEST(FlcBytes, ReadsWhatTheFileReadsWholeAndCutShort) {
  const std::string path = test::KitData() + "/data/totemdel/pic.flc";
  const std::vector<uint8_t> bytes = test::ReadFile(path);
  test::ScratchDir scratch;
  for (size_t cut : {bytes.size(), bytes.size() - 1, bytes.size() / 2, size_t{200}, size_t{128}, size_t{20}}) {
    const std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<long>(cut));
    test::WriteFile(scratch.file("a.flc"), part);
    const char* problem = nullptr;
    bool ok = FLC_Load(scratch.file("a.flc").c_str(), 76800, &problem);
    const Loaded fromFile = Snapshot(ok, problem);
    ok = FLC_LoadBytes(part.data(), part.size(), 76800, &problem);
    const Loaded fromMemory = Snapshot(ok, problem);
    EXPECT_EQ(fromFile.ok, fromMemory.ok) << cut;
    EXPECT_EQ(fromFile.problem, fromMemory.problem) << cut;
    EXPECT_TRUE(fromFile.everything == fromMemory.everything) << cut;
    if (cut == bytes.size()) {
      EXPECT_TRUE(fromMemory.ok);
    }
  }
}

}  // namespace
