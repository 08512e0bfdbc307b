// The graphics-mode window: a thread of its own creates it, pumps its
// events, turns display memory through the DAC into RGBA and presents at the
// monitor's refresh, so the monitor never holds up the show's clock.  Owns
// the SDL video objects; reads display state only through DSP_TakeChanged.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/vga.h"

namespace {
constexpr int kOpenWidth = 960, kOpenHeight = 720;
// Each pixel 1.2 times as tall as wide: the picture fills a 4:3 box.
constexpr int kAspectWidth = 4, kAspectHeight = 3;
}  // namespace

static struct {
  std::mutex lock;  // guards the opening hand-shake and `error`
  std::condition_variable opened;
  bool ready = false;
  bool failed = false;
  std::string error;
  std::thread thread;
  std::atomic<bool> open{false};
  std::atomic<bool> stop{false};
  std::atomic<bool> wakePending{false};
  std::atomic<uint32_t> wakeEvent{0};
} win;

// Window thread only.
static struct {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* picture = nullptr;   // 320x200, converted pixels
  SDL_Texture* upscaled = nullptr;  // the picture scaled up by whole factors, nearest
  int upscaleX = 0, upscaleY = 0;
  uint8_t pixels[kFrameBytes];
  uint8_t dac[kPaletteBytes];
  uint32_t rgba[kFrameBytes];
  uint32_t colours[256];
} view;

static bool IsModifier(SDL_Keycode key) {
  switch (key) {
    case SDLK_LSHIFT: case SDLK_RSHIFT: case SDLK_LCTRL: case SDLK_RCTRL: case SDLK_LALT:
    case SDLK_RALT: case SDLK_LGUI: case SDLK_RGUI: case SDLK_CAPSLOCK: case SDLK_NUMLOCKCLEAR:
    case SDLK_SCROLLLOCK: case SDLK_MODE:
      return true;
    default:
      return false;
  }
}

// The character code of a press: Esc 27, Enter 13, Space 32, letters and
// digits as typed (Shift or Caps Lock giving capitals), 0 for keys without one.
static int CharacterOf(const SDL_Keysym& key) {
  SDL_Keycode sym = key.sym;
  if (sym == SDLK_KP_ENTER) return 13;
  if (sym == SDLK_BACKSPACE || sym == SDLK_TAB || sym == SDLK_RETURN || sym == SDLK_ESCAPE) return sym;
  if (sym >= 'a' && sym <= 'z') {
    bool capital = ((key.mod & KMOD_SHIFT) != 0) != ((key.mod & KMOD_CAPS) != 0);
    return capital ? sym - 'a' + 'A' : sym;
  }
  if (sym >= ' ' && sym < 127) return sym;
  return 0;
}

static void ToggleFullscreen() {
  bool full = (SDL_GetWindowFlags(view.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(view.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  DSP_MarkChanged();
}

static void HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      PLT_RequestQuit(0);
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) PLT_RequestQuit(0);
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        DSP_MarkChanged();
      }
      break;
    case SDL_KEYDOWN: {
      const SDL_Keysym& key = event.key.keysym;
      bool altEnter = (key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER) && (key.mod & KMOD_ALT);
      if (altEnter || key.sym == SDLK_F11) {
        if (!event.key.repeat) ToggleFullscreen();
      } else if (key.sym == SDLK_F12 || key.sym == SDLK_PRINTSCREEN) {
        if (!event.key.repeat) PLT_RequestScreenshot();
      } else if (!IsModifier(key.sym)) {
        KBF_Push(CharacterOf(key));
      }
      break;
    }
    default:
      break;
  }
}

// The picture goes to a 4:3 box centred in the window: first scaled up by
// whole factors with nearest sampling, then smoothly to the box's size.
static void Draw() {
  int outputW = 0, outputH = 0;
  SDL_GetRendererOutputSize(view.renderer, &outputW, &outputH);
  SDL_Rect box;
  if (outputW * kAspectHeight > outputH * kAspectWidth) {
    box.h = outputH;
    box.w = outputH * kAspectWidth / kAspectHeight;
  } else {
    box.w = outputW;
    box.h = outputW * kAspectHeight / kAspectWidth;
  }
  box.x = (outputW - box.w) / 2;
  box.y = (outputH - box.h) / 2;
  int factorX = std::max(1, (box.w + kScreenWidth - 1) / kScreenWidth);
  int factorY = std::max(1, (box.h + kScreenHeight - 1) / kScreenHeight);
  if (!view.upscaled || factorX != view.upscaleX || factorY != view.upscaleY) {
    if (view.upscaled) SDL_DestroyTexture(view.upscaled);
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    view.upscaled = SDL_CreateTexture(view.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                      kScreenWidth * factorX, kScreenHeight * factorY);
    view.upscaleX = factorX;
    view.upscaleY = factorY;
  }
  SDL_SetRenderDrawColor(view.renderer, 0, 0, 0, 255);
  if (view.upscaled && SDL_SetRenderTarget(view.renderer, view.upscaled) == 0) {
    SDL_RenderCopy(view.renderer, view.picture, nullptr, nullptr);
    SDL_SetRenderTarget(view.renderer, nullptr);
    SDL_RenderClear(view.renderer);
    SDL_RenderCopy(view.renderer, view.upscaled, nullptr, &box);
  } else {
    SDL_RenderClear(view.renderer);
    SDL_RenderCopy(view.renderer, view.picture, nullptr, &box);
  }
  SDL_RenderPresent(view.renderer);  // waits for the monitor's refresh (vsync)
}

static void Redraw() {
  if (!DSP_TakeChanged(view.pixels, view.dac)) return;
  VGA_DacToRgba(view.dac, view.colours);
  for (int i = 0; i < kFrameBytes; ++i) view.rgba[i] = view.colours[view.pixels[i]];
  SDL_UpdateTexture(view.picture, nullptr, view.rgba, kScreenWidth * 4);
  Draw();
}

static bool CreateView(std::string* error) {
  {
    std::lock_guard<std::mutex> guard(PLT_SdlLock());
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // SIGINT and SIGTERM stay the platform's
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      *error = SDL_GetError();
      return false;
    }
    // Without a display SDL falls back to drivers that show nothing; a user
    // who asks for one by name through SDL_VIDEODRIVER still gets it.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (driver && (!asked || !*asked) &&
        (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
         std::strcmp(driver, "evdev") == 0)) {
      *error = "no display (DISPLAY and WAYLAND_DISPLAY are not set)";
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      return false;
    }
  }
  view.window = SDL_CreateWindow("demo", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kOpenWidth, kOpenHeight,
                                 SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (view.window) {
    view.renderer = SDL_CreateRenderer(view.window, -1, SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE);
    if (!view.renderer) view.renderer = SDL_CreateRenderer(view.window, -1, SDL_RENDERER_PRESENTVSYNC);
  }
  if (view.renderer) {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    view.picture = SDL_CreateTexture(view.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                     kScreenWidth, kScreenHeight);
  }
  if (!view.picture) {
    *error = SDL_GetError();
    return false;
  }
  return true;
}

static void DestroyView() {
  if (view.upscaled) SDL_DestroyTexture(view.upscaled);
  if (view.picture) SDL_DestroyTexture(view.picture);
  if (view.renderer) SDL_DestroyRenderer(view.renderer);
  if (view.window) SDL_DestroyWindow(view.window);
  view.upscaled = view.picture = nullptr;
  view.renderer = nullptr;
  view.window = nullptr;
  view.upscaleX = view.upscaleY = 0;
  std::lock_guard<std::mutex> guard(PLT_SdlLock());
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

static void RunWindow() {
  std::string error;
  bool created = CreateView(&error);
  if (created) win.wakeEvent = SDL_RegisterEvents(1);
  {
    std::lock_guard<std::mutex> guard(win.lock);
    win.ready = true;
    win.failed = !created;
    win.error = error;
  }
  win.opened.notify_all();
  if (!created) {
    DestroyView();
    return;
  }
  DSP_MarkChanged();
  while (!win.stop.load()) {
    SDL_Event event;
    if (SDL_WaitEvent(&event)) {
      do {
        if (event.type == win.wakeEvent.load()) win.wakePending = false;
        HandleEvent(event);
      } while (SDL_PollEvent(&event));
    }
    if (!win.stop.load()) Redraw();
  }
  DestroyView();
}

bool WIN_Open(std::string* error) {
  if (win.open.load()) return true;
  {
    std::lock_guard<std::mutex> guard(win.lock);
    win.ready = win.failed = false;
    win.error.clear();
  }
  win.stop = false;
  win.wakePending = false;
  win.thread = std::thread(RunWindow);
  std::unique_lock<std::mutex> hold(win.lock);
  win.opened.wait(hold, [] { return win.ready; });
  if (win.failed) {
    *error = win.error.empty() ? "unknown error" : win.error;
    hold.unlock();
    win.thread.join();
    return false;
  }
  win.open = true;
  return true;
}

// Wakes the window thread once for any number of changes before its next look.
void WIN_Notify() {
  if (!win.open.load() || win.wakePending.exchange(true)) return;
  SDL_Event event;
  SDL_zero(event);
  event.type = win.wakeEvent.load();
  if (SDL_PushEvent(&event) < 0) win.wakePending = false;
}

void WIN_Close() {
  if (!win.open.exchange(false)) return;
  win.stop = true;
  SDL_Event event;
  SDL_zero(event);
  event.type = win.wakeEvent.load();
  SDL_PushEvent(&event);
  win.thread.join();
}
