// The headless run's audio file: 16-bit stereo PCM at the mixing rate,
// written as the music is rendered; the header's sizes are filled in when
// the file is closed.  Owns the open file; knows nothing of the music.
#include <algorithm>
#include <cstdio>
#include <mutex>

#include "platform/backend.h"

namespace {
constexpr uint32_t kHeaderBytes = 44;
constexpr uint32_t kMaxDataBytes = 0xFFFFFFFFu - kHeaderBytes;  // what the 32-bit sizes can hold
}  // namespace

static struct {
  std::mutex lock;
  std::FILE* file = nullptr;
  uint32_t dataBytes = 0;
  uint32_t rate = 44100;
} wav;

static void PutLe(uint8_t* at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

static void FillHeader(uint8_t* header, uint32_t rate, uint32_t dataBytes) {
  const uint16_t channels = 2, bits = 16;
  const uint32_t blockAlign = channels * bits / 8;
  std::copy_n("RIFF", 4, header);
  PutLe(header + 4, kHeaderBytes - 8 + dataBytes, 4);
  std::copy_n("WAVEfmt ", 8, header + 8);
  PutLe(header + 16, 16, 4);
  PutLe(header + 20, 1, 2);  // PCM
  PutLe(header + 22, channels, 2);
  PutLe(header + 24, rate, 4);
  PutLe(header + 28, rate * blockAlign, 4);
  PutLe(header + 32, blockAlign, 2);
  PutLe(header + 34, bits, 2);
  std::copy_n("data", 4, header + 36);
  PutLe(header + 40, dataBytes, 4);
}

bool WAV_Open(const std::string& path, int rate) {
  std::lock_guard<std::mutex> guard(wav.lock);
  if (wav.file) return true;
  wav.file = std::fopen(path.c_str(), "wb");
  if (!wav.file) return false;
  wav.rate = static_cast<uint32_t>(rate);
  wav.dataBytes = 0;
  uint8_t header[kHeaderBytes];
  FillHeader(header, wav.rate, 0);
  std::fwrite(header, 1, kHeaderBytes, wav.file);
  return true;
}

void WAV_Write(const uint8_t* bytes, uint32_t length) {
  std::lock_guard<std::mutex> guard(wav.lock);
  if (!wav.file) return;
  if (length > kMaxDataBytes - wav.dataBytes) length = kMaxDataBytes - wav.dataBytes;
  length -= length % 4;  // whole sample frames only
  wav.dataBytes += static_cast<uint32_t>(std::fwrite(bytes, 1, length, wav.file));
}

void WAV_Close() {
  std::lock_guard<std::mutex> guard(wav.lock);
  if (!wav.file) return;
  uint8_t header[kHeaderBytes];
  FillHeader(header, wav.rate, wav.dataBytes);
  std::fseek(wav.file, 0, SEEK_SET);
  std::fwrite(header, 1, kHeaderBytes, wav.file);
  std::fclose(wav.file);
  wav.file = nullptr;
}

bool WAV_IsOpen() {
  std::lock_guard<std::mutex> guard(wav.lock);
  return wav.file != nullptr;
}
