// PCX encoding for the data kit: version 5, run-length encoded, in the
// 256-colour and the 16-colour four-plane kinds.  Owns no state; writes only
// the files it is asked to.
#include "tools/datakit/pcx_writer.h"

#include <cstdio>
#include <filesystem>

#include "platform/endian.h"
#include "platform/vga.h"

// 6-bit DAC values go to the file's 8-bit scale as the display shows them;
// the reader's division by 4 gives the DAC value back.

static std::vector<uint8_t> Header(int width, int height, int bitsPerPixel, int planes, int bytesPerLine,
                                   const Palette6& palette) {
  std::vector<uint8_t> out(128, 0);
  out[0] = 10;
  out[1] = 5;
  out[2] = 1;
  out[3] = static_cast<uint8_t>(bitsPerPixel);
  LE_Write16(out.data() + 8, width - 1);
  LE_Write16(out.data() + 10, height - 1);
  LE_Write16(out.data() + 12, 72);
  LE_Write16(out.data() + 14, 72);
  for (int i = 0; i < 48; ++i) out[16 + i] = VGA_ExpandComponent(palette.rgb[i]);
  out[65] = static_cast<uint8_t>(planes);
  LE_Write16(out.data() + 66, bytesPerLine);
  LE_Write16(out.data() + 68, 1);
  return out;
}

// One line of bytes; runs stop at the line end, and a single byte of value
// 192 or more is written as a run of one.
static void EncodeLine(std::vector<uint8_t>& out, const uint8_t* line, int count) {
  int i = 0;
  while (i < count) {
    int run = 1;
    while (i + run < count && run < 63 && line[i + run] == line[i]) ++run;
    if (run > 1 || line[i] >= 192) out.push_back(static_cast<uint8_t>(192 | run));
    out.push_back(line[i]);
    i += run;
  }
}

std::vector<uint8_t> PCXW_Encode256(const Image& image, const Palette6& palette) {
  std::vector<uint8_t> out = Header(image.width, image.height, 8, 1, image.width, palette);
  for (int y = 0; y < image.height; ++y)
    EncodeLine(out, &image.pixels[static_cast<size_t>(y) * image.width], image.width);
  out.push_back(kPcxPaletteMarker);
  for (int i = 0; i < 768; ++i) out.push_back(VGA_ExpandComponent(palette.rgb[i]));
  return out;
}

std::vector<uint8_t> PCXW_Encode16(const Image& image, const Palette6& palette) {
  int bytesPerLine = image.width / 8;
  std::vector<uint8_t> out = Header(image.width, image.height, 1, 4, bytesPerLine, palette);
  std::vector<uint8_t> plane(bytesPerLine);
  for (int y = 0; y < image.height; ++y)
    for (int p = 0; p < 4; ++p) {
      for (int b = 0; b < bytesPerLine; ++b) {
        uint8_t bits = 0;
        for (int k = 0; k < 8; ++k) bits = static_cast<uint8_t>((bits << 1) | ((image.At(b * 8 + k, y) >> p) & 1));
        plane[b] = bits;
      }
      EncodeLine(out, plane.data(), bytesPerLine);
    }
  return out;
}

bool PCXW_WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  bool ok = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (file && std::fclose(file) != 0) ok = false;
  if (!ok) std::fprintf(stderr, "datakit: cannot write %s\n", path.c_str());
  return ok;
}
