// FLIC encoding for the data kit: palette, full-picture and delta chunks,
// frames and the file header.  Owns no state.
#include "tools/datakit/flc_writer.h"

#include <cstring>

#include "platform/endian.h"
#include "platform/vga.h"

// Turns pictures and palettes into chunk payloads and joins these into a complete file in memory.
// The caller picks the chunks of each frame and passes them to FLCW_Encode, which adds the headers
// and sizes. Counts and sizes known only afterwards are written as zeros and filled in later, by
// offset, because a growing vector may move its data. The delta encoders need two pictures of
// equal size. Single bytes keep the low 8 bits of a value, so a count of -3 is stored as 253.
static void Put8(std::vector<uint8_t>& out, int value) { out.push_back(static_cast<uint8_t>(value & 255)); }

// One packet that skips no entries; its components are widened from 6 to 8 bits.
FlcChunkOut FLCW_Color256(const Palette6& palette) {
  FlcChunkOut chunk{kFlcColor256, {}};
  LE_Append16(chunk.data, 1);
  Put8(chunk.data, 0);
  Put8(chunk.data, 0);  // count 0: all 256 entries
  for (uint8_t c : palette.rgb) Put8(chunk.data, VGA_ExpandComponent(c));
  return chunk;
}

// One packet whose skip is first, as it counts from entry 0. A count of 256 is stored as 0, which
// the format reads as 256. first + count must not exceed 256, or the loop leaves the palette.
FlcChunkOut FLCW_Color64(const Palette6& palette, int first, int count) {
  FlcChunkOut chunk{kFlcColor64, {}};
  LE_Append16(chunk.data, 1);
  Put8(chunk.data, first);
  Put8(chunk.data, count);
  for (int i = first * 3; i < (first + count) * 3; ++i) Put8(chunk.data, palette.rgb[i]);
  return chunk;
}

FlcChunkOut FLCW_ByteRun(const Image& frame) {
  FlcChunkOut chunk{kFlcByteRun, {}};
  for (int y = 0; y < frame.height; ++y) {
    const uint8_t* line = &frame.pixels[static_cast<size_t>(y) * frame.width];
    size_t countAt = chunk.data.size();
    Put8(chunk.data, 0);
    int packets = 0, x = 0;
    while (x < frame.width) {
      int run = 1;
      while (x + run < frame.width && run < 127 && line[x + run] == line[x]) ++run;
      if (run >= 3) {
        Put8(chunk.data, run);
        Put8(chunk.data, line[x]);
        x += run;
      } else {
        // Literal bytes up to the next run of three or the limit of 127.
        int start = x, n = 0;
        // No run of three starts at x here, so the first pass takes a byte and the outer loop
        // advances.
        while (x < frame.width && n < 127) {
          if (x + 2 < frame.width && line[x] == line[x + 1] && line[x] == line[x + 2]) break;
          ++x;
          ++n;
        }
        Put8(chunk.data, -n);
        for (int i = 0; i < n; ++i) Put8(chunk.data, line[start + i]);
      }
      ++packets;
    }
    chunk.data[countAt] = static_cast<uint8_t>(packets);
  }
  return chunk;
}

static bool SameLine(const Image& a, const Image& b, int y) {
  return std::memcmp(&a.pixels[static_cast<size_t>(y) * a.width], &b.pixels[static_cast<size_t>(y) * b.width],
                     a.width) == 0;
}

// Works in pairs of pixels. Equal pictures give just a line count of 0.
FlcChunkOut FLCW_DeltaFlc(const Image& previous, const Image& next) {
  FlcChunkOut chunk{kFlcDeltaFlc, {}};
  LE_Append16(chunk.data, 0);
  int width = next.width, pairs = width / 2, lines = 0, pendingSkip = 0;
  for (int y = 0; y < next.height; ++y) {
    if (SameLine(previous, next, y)) {
      ++pendingSkip;
      continue;
    }
    // Unchanged lines are written only once a changed line follows, as a negative word: three
    // become -3, or 0xFFFD. Those at the bottom cost nothing, and skips do not count in lines.
    if (pendingSkip) LE_Append16(chunk.data, -pendingSkip);
    pendingSkip = 0;
    const uint8_t* was = &previous.pixels[static_cast<size_t>(y) * width];
    const uint8_t* now = &next.pixels[static_cast<size_t>(y) * width];
    auto changed = [&](int j) { return was[2 * j] != now[2 * j] || was[2 * j + 1] != now[2 * j + 1]; };
    // The left pixel goes in the low byte, so the little-endian word keeps the screen order.
    auto word = [&](int j) { return now[2 * j] | (now[2 * j + 1] << 8); };
    size_t countAt = chunk.data.size();
    LE_Append16(chunk.data, 0);
    int packets = 0, position = 0, j = 0;
    while (j < pairs) {
      if (!changed(j)) {
        ++j;
        continue;
      }
      // A changed stretch, with gaps of one unchanged pair bridged.
      int end = j;
      while (end < pairs && (changed(end) || (end + 1 < pairs && changed(end + 1)))) ++end;
      while (j < end) {
        int skip = 2 * j - position;
        // A skip is one byte, so a longer one goes through packets without data: 300 becomes 255
        // with count 0, then 45.
        while (skip > 255) {
          Put8(chunk.data, 255);
          Put8(chunk.data, 0);
          ++packets;
          skip -= 255;
          position += 255;
        }
        int same = 1;
        while (j + same < end && same < 127 && word(j + same) == word(j)) ++same;
        Put8(chunk.data, skip);
        // A negative count repeats one word. Shorter repeats stay literal, and the literal loop
        // then takes at least one pair.
        if (same >= 3) {
          Put8(chunk.data, -same);
          LE_Append16(chunk.data, word(j));
          j += same;
        } else {
          int n = 0, start = j;
          while (j < end && n < 127) {
            if (j + 2 < end && word(j) == word(j + 1) && word(j) == word(j + 2)) break;
            ++j;
            ++n;
          }
          Put8(chunk.data, n);
          for (int k = 0; k < n; ++k) LE_Append16(chunk.data, word(start + k));
        }
        position = 2 * j;
        ++packets;
      }
    }
    LE_Write16(chunk.data.data() + countAt, packets);
    ++lines;
  }
  LE_Write16(chunk.data.data() + 0, lines);
  return chunk;
}

// Stores one band of lines, from the first changed to the last. An unchanged line inside it costs
// one byte, a packet count of 0.
FlcChunkOut FLCW_DeltaFli(const Image& previous, const Image& next) {
  FlcChunkOut chunk{kFlcDeltaFli, {}};
  int first = 0, last = next.height - 1;
  while (first < next.height && SameLine(previous, next, first)) ++first;
  while (last >= first && SameLine(previous, next, last)) --last;
  if (first > last) first = last = 0;
  LE_Append16(chunk.data, first);
  LE_Append16(chunk.data, last - first + 1);
  int width = next.width;
  for (int y = first; y <= last; ++y) {
    const uint8_t* was = &previous.pixels[static_cast<size_t>(y) * width];
    const uint8_t* now = &next.pixels[static_cast<size_t>(y) * width];
    size_t countAt = chunk.data.size();
    Put8(chunk.data, 0);
    int packets = 0, position = 0, x = 0;
    while (x < width) {
      if (was[x] == now[x]) {
        ++x;
        continue;
      }
      int skip = x - position;
      while (skip > 255) {
        Put8(chunk.data, 255);
        Put8(chunk.data, 0);
        ++packets;
        skip -= 255;
        position += 255;
      }
      Put8(chunk.data, skip);
      // The run may go on over unchanged pixels, since it writes the value they already have: 1 5
      // 5 5 turning into 5 5 5 5 is one packet, -4 and 5.
      int same = 1;
      while (x + same < width && same < 127 && now[x + same] == now[x]) ++same;
      if (same >= 3) {
        Put8(chunk.data, -same);
        Put8(chunk.data, now[x]);
        x += same;
      } else {
        int start = x, n = 0;
        while (x < width && n < 127 && was[x] != now[x]) {
          if (x + 2 < width && now[x] == now[x + 1] && now[x] == now[x + 2]) break;
          ++x;
          ++n;
        }
        Put8(chunk.data, n);
        for (int k = 0; k < n; ++k) Put8(chunk.data, now[start + k]);
      }
      position = x;
      ++packets;
    }
    chunk.data[countAt] = static_cast<uint8_t>(packets);
  }
  return chunk;
}

FlcChunkOut FLCW_Black() { return FlcChunkOut{kFlcBlack, {}}; }

FlcChunkOut FLCW_Copy(const Image& frame) { return FlcChunkOut{kFlcCopy, frame.pixels}; }

// Frame and chunk sizes include their own headers. The frame count must fit in 16 bits.
std::vector<uint8_t> FLCW_Encode(int width, int height, int msPerFrame, const std::vector<FlcFrameOut>& frames) {
  std::vector<uint8_t> out(128, 0);
  LE_Write16(out.data() + 4, 0xAF12);
  LE_Write16(out.data() + 6, static_cast<int>(frames.size()));
  LE_Write16(out.data() + 8, width);
  LE_Write16(out.data() + 10, height);
  LE_Write16(out.data() + 12, 8);
  LE_Write32(out.data() + 16, static_cast<uint32_t>(msPerFrame));
  LE_Write16(out.data() + 22, 1);  // aspect 1:1
  LE_Write16(out.data() + 24, 1);
  LE_Write32(out.data() + 80, 128);
  for (size_t f = 0; f < frames.size(); ++f) {
    // Offset 84 holds the second frame's position; it stays 0 when there is only one frame.
    if (f == 1) LE_Write32(out.data() + 84, static_cast<uint32_t>(out.size()));
    size_t frameAt = out.size();
    out.resize(out.size() + 16, 0);
    LE_Write16(out.data() + frameAt + 4, 0xF1FA);
    LE_Write16(out.data() + frameAt + 6, static_cast<int>(frames[f].size()));
    for (const FlcChunkOut& chunk : frames[f]) {
      // Chunks take an even length: 5 data bytes are padded with a zero to 6, and the stored size
      // is 12.
      size_t padded = chunk.data.size() + (chunk.data.size() & 1);
      size_t chunkAt = out.size();
      out.resize(out.size() + 6 + padded, 0);
      LE_Write32(out.data() + chunkAt, static_cast<uint32_t>(6 + padded));
      LE_Write16(out.data() + chunkAt + 4, chunk.type);
      // An empty chunk, such as FLCW_Black's, is a header alone and may have a null data pointer,
      // which memcpy must not get.
      if (!chunk.data.empty()) std::memcpy(&out[chunkAt + 6], chunk.data.data(), chunk.data.size());
    }
    LE_Write32(out.data() + frameAt, static_cast<uint32_t>(out.size() - frameAt));
  }
  LE_Write32(out.data() + 0, static_cast<uint32_t>(out.size()));
  return out;
}
