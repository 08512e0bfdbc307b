// The headless run's audio file: 16-bit stereo PCM at the mixing rate,
// written as the clock passes the music.  The header's sizes are filled in
// when the file is closed, so that a file cut short by a failed write still
// describes the data it holds.  Owns the open file; knows nothing of the
// music.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <mutex>

#include "platform/backend.h"
#include "platform/endian.h"
#include "platform/platform.h"

namespace {
constexpr uint32_t kHeaderBytes = 44;
constexpr uint32_t kFrameBytes = 4;                             // one stereo 16-bit sample frame
constexpr uint32_t kMaxDataBytes = 0xFFFFFFFCu - kHeaderBytes;  // what the 32-bit sizes can hold
}  // namespace

static struct {
  std::mutex lock;
  int fd = -1;
  std::string path;
  bool failed = false;   // a write failed: nothing more is written
  bool seekable = true;  // a pipe's header cannot be mended at the end
  uint32_t dataBytes = 0;
  uint32_t rate = 44100;
} wav;

static void FillHeader(uint8_t* header, uint32_t rate, uint32_t dataBytes) {
  const uint16_t channels = 2, bits = 16;
  const uint32_t blockAlign = channels * bits / 8;
  std::copy_n("RIFF", 4, header);
  LE_Write32(header + 4, kHeaderBytes - 8 + dataBytes);
  std::copy_n("WAVEfmt ", 8, header + 8);
  LE_Write32(header + 16, 16);
  LE_Write16(header + 20, 1);  // PCM
  LE_Write16(header + 22, channels);
  LE_Write32(header + 24, rate);
  LE_Write32(header + 28, rate * blockAlign);
  LE_Write16(header + 32, blockAlign);
  LE_Write16(header + 34, bits);
  std::copy_n("data", 4, header + 36);
  LE_Write32(header + 40, dataBytes);
}

// The first failure is the file's last write (lock held).
static void Fail(int error) {
  wav.failed = true;
  PLT_OutputFailed(wav.path, error);
}

// Writes all of `length` bytes at the file's end; returns how many landed.
static uint32_t WriteAll(const uint8_t* bytes, uint32_t length) {
  uint32_t done = 0;
  while (done < length) {
    ssize_t wrote = write(wav.fd, bytes + done, length - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      Fail(wrote < 0 ? errno : ENOSPC);
      break;
    }
    done += static_cast<uint32_t>(wrote);
  }
  return done;
}

bool WAV_Open(const std::string& path, int rate) {
  std::lock_guard<std::mutex> guard(wav.lock);
  if (wav.fd >= 0) return true;
  wav.fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (wav.fd < 0) return false;
  wav.path = path;
  wav.failed = false;
  wav.rate = static_cast<uint32_t>(rate);
  wav.dataBytes = 0;
  // Streamed into a pipe, the header says "as long as it goes on".
  wav.seekable = lseek(wav.fd, 0, SEEK_CUR) >= 0;
  uint8_t header[kHeaderBytes];
  FillHeader(header, wav.rate, wav.seekable ? 0 : kMaxDataBytes);
  WriteAll(header, kHeaderBytes);
  return true;
}

void WAV_Write(const uint8_t* bytes, uint32_t length) {
  std::lock_guard<std::mutex> guard(wav.lock);
  if (wav.fd < 0 || wav.failed) return;
  length = std::min(length - length % kFrameBytes, kMaxDataBytes - wav.dataBytes);
  wav.dataBytes += WriteAll(bytes, length);
}

void WAV_Close() {
  std::lock_guard<std::mutex> guard(wav.lock);
  if (wav.fd < 0) return;
  // A write cut short may have left part of a sample frame: the data ends
  // with the last whole one.
  wav.dataBytes -= wav.dataBytes % kFrameBytes;
  if (wav.seekable) {
    uint8_t header[kHeaderBytes];
    FillHeader(header, wav.rate, wav.dataBytes);
    if (wav.failed && ftruncate(wav.fd, kHeaderBytes + wav.dataBytes) != 0) Fail(errno);
    ssize_t wrote;
    do {
      wrote = pwrite(wav.fd, header, kHeaderBytes, 0);
    } while (wrote < 0 && errno == EINTR);
    if (wrote != static_cast<ssize_t>(kHeaderBytes)) Fail(wrote < 0 ? errno : ENOSPC);
  }
  if (close(wav.fd) != 0 && errno != EINTR) Fail(errno);
  wav.fd = -1;
}

bool WAV_IsOpen() {
  std::lock_guard<std::mutex> guard(wav.lock);
  return wav.fd >= 0;
}
