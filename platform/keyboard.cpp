// The keyboard operations: in text mode they go to the terminal, in
// graphics mode to the key buffer that the window (or the headless key
// schedule) fills.  Owns the key buffer; touches no display state.
#include "platform/keyboard.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/types.h"
#include "platform/vga.h"

namespace {
constexpr int kBufferKeys = 64;  // presses beyond this, unread, are dropped
}  // namespace

static struct {
  std::mutex lock;
  std::condition_variable arrived;
  int keys[kBufferKeys] = {};
  int head = 0;
  int count = 0;
} kbf;

void KBF_Push(int code) {
  {
    std::lock_guard<std::mutex> guard(kbf.lock);
    if (kbf.count == kBufferKeys) return;
    kbf.keys[(kbf.head + kbf.count) % kBufferKeys] = code;
    ++kbf.count;
  }
  kbf.arrived.notify_all();
}

void KBF_WakeReaders() {
  { std::lock_guard<std::mutex> guard(kbf.lock); }
  kbf.arrived.notify_all();
}

void KBF_Reset() {
  std::lock_guard<std::mutex> guard(kbf.lock);
  kbf.head = 0;
  kbf.count = 0;
}

static bool TakeKey(int* code) {
  std::lock_guard<std::mutex> guard(kbf.lock);
  if (kbf.count == 0) return false;
  *code = kbf.keys[kbf.head];
  kbf.head = (kbf.head + 1) % kBufferKeys;
  --kbf.count;
  return true;
}

bool KEY_Waiting() {
  if (!VGA_InGraphicsMode()) return TRM_KeyWaiting();
  std::lock_guard<std::mutex> guard(kbf.lock);
  return kbf.count > 0;
}

// Headless, a blocking read lets the virtual clock run to the next
// scheduled key; with none left it returns 0 at once, as with no keyboard.
static int ReadHeadless() {
  int code = 0;
  while (!TakeKey(&code)) {
    if (!HLS_KeysAhead()) return 0;
    TIM_WaitTick();
    PLT_TakeQuit();
  }
  return code;
}

int KEY_Read() {
  PLT_TakeQuit();
  if (!VGA_InGraphicsMode()) {
    int code = TRM_ReadKey();
    PLT_TakeQuit();
    return code < 0 ? 0 : code;
  }
  if (PLT_Options().headless) return ReadHeadless();
  int code = 0;
  for (;;) {
    if (TakeKey(&code)) return code;
    {
      std::unique_lock<std::mutex> hold(kbf.lock);
      auto ready = [] { return kbf.count > 0 || PLT_QuitPending() || PLT_ScreenshotPending(); };
      // The tick relays a signal's request; without a tick the wait looks itself.
      if (TCK_Started()) {
        kbf.arrived.wait(hold, ready);
      } else {
        kbf.arrived.wait_for(hold, std::chrono::milliseconds(1000 / kRefreshesPerSecond), ready);
      }
    }
    PLT_TakeQuit();
  }
}
