// The graphics-mode window: a thread of its own creates it, pumps its
// events, and at each vertical blank shows the picture of the latest
// completed refresh tick, scaled into a 4:3 box, so the monitor never holds
// up the show's clock.  Owns the SDL video objects and the X error path;
// reads display state only through DSP_TakeComplete.
#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/scale.h"
#include "platform/vga.h"

// Last: Xlib defines macros (None, Bool, Status) that would shadow names above.
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {
// The sizes a window opens at, the first that the screen has room for: at
// 1600x1200 each pixel is a 5 by 6 block in every mode; at 1280x960 and
// 960x720 the picture fills the window, whole across.
struct OpenSize {
  int w, h;
};
constexpr OpenSize kOpenSizes[] = {{1600, 1200}, {1280, 960}, {960, 720}};
constexpr int kTitleBarRoom = 40;  // a window manager's frame above the picture
constexpr int kMinimumWidth = 320, kMinimumHeight = 240;
constexpr int kAssumedRefreshHz = 60;  // a display that does not say its rate
constexpr int kIdleLookMs = 100;
constexpr int kLostDisplayGraceMs = 300;
constexpr int kInterruptCode = 130;  // 128 + SIGINT
constexpr char kLostDisplay[] = "demo: lost the display\n";
}  // namespace

namespace {
struct WindowState {
  std::mutex lock;                  // guards the opening hand-shake and `error`
  std::condition_variable changed;  // the opening hand-shake, the thread's end
  bool ready = false;
  bool finished = false;  // the window thread has left RunWindow
  bool failed = false;
  bool noDisplay = false;
  std::string error;
  std::thread thread;
  std::atomic<std::thread::id> threadId{};
  std::atomic<bool> open{false};
  std::atomic<bool> stop{false};
  std::atomic<bool> lost{false};    // the X connection or the window went away
  std::atomic<bool> parked{false};  // the window thread stopped for good in the lost-connection handler
  std::atomic<bool> wakePending{false};
  std::atomic<uint32_t> wakeEvent{0};
};
}  // namespace

// Never destroyed: a window thread parked after a lost connection still
// holds it when the process ends.
static WindowState& win = *new WindowState;

// Window thread only.
static struct {
  SDL_Window* window = nullptr;
  // Where a real GPU draws: the renderer scales the pre-scaled picture to the
  // box.  Elsewhere (a software GL, Xvfb) the window's own surface takes the
  // finished picture from the scaler, which costs a fraction of the GL path.
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int textureW = 0, textureH = 0;
  SDL_Surface* surface = nullptr;  // the surface path: the one the plan was made for
  bool surfaceDirect = false;      // the surface is 32-bit xRGB: the scaler writes into it
  std::vector<uint32_t> staging;   // otherwise the scaler writes here and SDL converts
  bool clearSurface = true;
  ScalePlan plan;
  bool planned = false;
  bool redraw = true;                // exposed, resized or toggled: draw even without a new picture
  uint8_t pixels[kFrameBytes] = {};  // the picture on screen, and its DAC (a screenshot's source)
  uint8_t dac[kPaletteBytes] = {};
  uint32_t colours[256] = {};
  int64_t periodNs = 1000000000 / kAssumedRefreshHz;
  int64_t originNs = 0;
} view;

// --- the lost display ---
// Xlib's own handlers end the process from the window thread, whose exit
// handlers would then join that thread from itself.  Ours turn a lost
// connection or a window destroyed under us into a quit request; the show's
// thread ends the run in order.

static void LoseDisplay() {
  win.lost = true;
  PLT_RequestQuit(1);
}

static int OnXError(Display*, XErrorEvent*) {
  LoseDisplay();  // a request on a window another client destroyed
  return 0;
}

// Must not return (Xlib would exit): the window thread parks until the
// process ends; any other thread ends the process here.  Whoever closes the
// window waits until the thread has either finished or parked, so the order
// of the quit request and the parking does not matter.
static int OnXConnectionLost(Display*) {
  win.lost = true;
  if (std::this_thread::get_id() == win.threadId.load()) {
    PLT_RequestQuit(1);
    {
      std::lock_guard<std::mutex> guard(win.lock);
      win.parked = true;
      if (!win.ready) {  // lost while the window was still opening: the opening fails
        win.ready = win.failed = true;
        win.error = "lost the display";
      }
    }
    win.changed.notify_all();
    for (;;) pause();
  }
  TRM_RestoreFromSignal();
  ssize_t ignored = write(STDERR_FILENO, kLostDisplay, sizeof kLostDisplay - 1);
  (void)ignored;
  _exit(1);
}

// --- events ---

static bool IsModifier(SDL_Keycode key) {
  switch (key) {
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LCTRL:
    case SDLK_RCTRL:
    case SDLK_LALT:
    case SDLK_RALT:
    case SDLK_LGUI:
    case SDLK_RGUI:
    case SDLK_CAPSLOCK:
    case SDLK_NUMLOCKCLEAR:
    case SDLK_SCROLLLOCK:
    case SDLK_MODE:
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
  view.redraw = true;
}

static void HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      PLT_RequestQuit(0);
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) PLT_RequestQuit(0);
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        view.redraw = true;
      }
      break;
    case SDL_KEYDOWN: {
      // Fullscreen, the screenshot and Ctrl+C are the window's own keys, never the show's.
      const SDL_Keysym& key = event.key.keysym;
      bool altEnter = (key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER) && (key.mod & KMOD_ALT);
      if (altEnter || key.sym == SDLK_F11) {
        if (!event.key.repeat) ToggleFullscreen();
      } else if (key.sym == SDLK_c && (key.mod & KMOD_CTRL)) {
        PLT_RequestQuit(kInterruptCode);  // as Ctrl+C in the terminal, which raises SIGINT
      } else if (key.sym == SDLK_F12 || key.sym == SDLK_PRINTSCREEN) {
        if (!event.key.repeat) PLT_RequestScreenshot(view.pixels, view.dac);
      } else if (!IsModifier(key.sym)) {
        KBF_Push(CharacterOf(key));
      }
      break;
    }
    default:
      break;
  }
}

// --- drawing ---

// Lays out the plan for an output size; true when it changed.
static bool Replan(int outputW, int outputH) {
  if (view.planned && view.plan.outputW == outputW && view.plan.outputH == outputH) return false;
  SCL_Plan(PLT_Options().scale, outputW, outputH, &view.plan);
  view.planned = true;
  return true;
}

static bool DrawToRenderer() {
  int outputW = 0, outputH = 0;
  if (SDL_GetRendererOutputSize(view.renderer, &outputW, &outputH) != 0) return false;
  Replan(outputW, outputH);
  const ScalePlan& plan = view.plan;
  int w = kScreenWidth * plan.factorX, h = kScreenHeight * plan.factorY;
  if (!view.texture || view.textureW != w || view.textureH != h) {
    if (view.texture) SDL_DestroyTexture(view.texture);
    view.texture = SDL_CreateTexture(view.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
    if (!view.texture) return false;
    SDL_SetTextureScaleMode(view.texture, plan.mode == ScaleMode::Pixel ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    view.textureW = w;
    view.textureH = h;
  }
  void* texels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(view.texture, nullptr, &texels, &pitch) != 0) return false;
  SCL_Prescale(view.pixels, view.colours, plan.factorX, plan.factorY, static_cast<uint32_t*>(texels), pitch / 4);
  SDL_UnlockTexture(view.texture);
  SDL_Rect box = {plan.box.x, plan.box.y, plan.box.w, plan.box.h};
  SDL_SetRenderDrawColor(view.renderer, 0, 0, 0, 255);
  SDL_RenderClear(view.renderer);
  SDL_RenderCopy(view.renderer, view.texture, nullptr, &box);
  SDL_RenderPresent(view.renderer);  // waits for the vertical blank (vsync)
  return true;
}

static bool DrawToSurface() {
  SDL_Surface* surface = SDL_GetWindowSurface(view.window);  // a new one after a resize
  if (!surface) return false;
  bool newSurface = surface != view.surface;
  if (newSurface) {
    view.surface = surface;
    const SDL_PixelFormat* format = surface->format;
    view.surfaceDirect = format->BytesPerPixel == 4 && format->Rmask == 0xFF0000u && format->Gmask == 0x00FF00u &&
                         format->Bmask == 0x0000FFu;
  }
  if (Replan(surface->w, surface->h) || newSurface) view.clearSurface = true;
  const ScalePlan& plan = view.plan;
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
  if (view.clearSurface) {
    for (int y = 0; y < surface->h; ++y) {
      std::memset(static_cast<uint8_t*>(surface->pixels) + static_cast<ptrdiff_t>(y) * surface->pitch, 0,
                  static_cast<size_t>(surface->w) * surface->format->BytesPerPixel);
    }
  }
  if (view.surfaceDirect) {
    SCL_Draw(&view.plan, view.pixels, view.colours, static_cast<uint32_t*>(surface->pixels), surface->pitch / 4);
  } else {
    view.staging.resize(static_cast<size_t>(surface->w) * surface->h);
    SCL_Draw(&view.plan, view.pixels, view.colours, view.staging.data(), surface->w);
    SDL_ConvertPixels(surface->w, surface->h, SDL_PIXELFORMAT_ARGB8888, view.staging.data(), surface->w * 4,
                      surface->format->format, surface->pixels, surface->pitch);
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  // Only the box changes from picture to picture; the black around it stays.
  SDL_Rect whole = {0, 0, surface->w, surface->h};
  SDL_Rect box = {std::max(0, plan.box.x), std::max(0, plan.box.y), std::min(plan.box.w, surface->w),
                  std::min(plan.box.h, surface->h)};
  int failed = SDL_UpdateWindowSurfaceRects(view.window, view.clearSurface ? &whole : &box, 1);
  view.clearSurface = false;
  return failed == 0;
}

static int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Sleeps to the next vertical blank, reckoned from the display's refresh
// rate (the surface path has no vsync to wait on).
static void WaitForBlank() {
  int64_t now = NowNs();
  int64_t next = view.originNs + ((now - view.originNs) / view.periodNs + 1) * view.periodNs;
  std::this_thread::sleep_for(std::chrono::nanoseconds(next - now));
}

// One look at a vertical blank; true while the show has changes in a tick
// not yet complete, which the next blank must look at again.
static bool Redraw() {
  if (!view.renderer) WaitForBlank();
  DspTake take = DSP_TakeComplete(view.pixels, view.dac);
  if (take == DspTake::Taken || view.redraw) {
    VGA_DacToRgba(view.dac, view.colours);
    bool drawn = view.renderer ? DrawToRenderer() : DrawToSurface();
    view.redraw = !drawn;
  } else if (view.renderer && take == DspTake::Pending) {
    WaitForBlank();
  }
  return take == DspTake::Pending;
}

// --- the window's life ---

// A display with direct rendering (the X server offers DRI2 or DRI3) has a
// GPU behind it; a virtual server or a remote one draws GL in software,
// where the surface path costs far less.  A user who names a render driver
// (SDL_RENDER_DRIVER) gets the renderer.
static bool WantRenderer(const char* driver) {
  const char* asked = SDL_getenv("SDL_RENDER_DRIVER");
  if (asked && *asked) return true;
  const char* software = SDL_getenv("LIBGL_ALWAYS_SOFTWARE");
  if (software && *software && std::strcmp(software, "0") != 0) return false;
  if (!driver || std::strcmp(driver, "x11") != 0) return driver && std::strcmp(driver, "wayland") == 0;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  int opcode = 0, event = 0, error = 0;
  bool direct = XQueryExtension(display, "DRI3", &opcode, &event, &error) ||
                XQueryExtension(display, "DRI2", &opcode, &event, &error);
  XCloseDisplay(display);
  return direct;
}

// The title as Latin-1 for WM_NAME, which is of type STRING: a dash for the
// dashes, a question mark for any other character Latin-1 lacks.
static std::string Latin1Of(const std::string& utf8) {
  std::string latin1;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char lead = static_cast<unsigned char>(utf8[i]);
    int length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 1;
    uint32_t code = length == 1 ? lead : lead & (0x7Fu >> length);
    bool valid = i + static_cast<size_t>(length) <= utf8.size() && (length == 1 ? lead < 0x80 : true);
    for (int k = 1; valid && k < length; ++k) {
      unsigned char next = static_cast<unsigned char>(utf8[i + static_cast<size_t>(k)]);
      valid = (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3Fu);
    }
    if (!valid) {
      latin1 += '?';
      ++i;
      continue;
    }
    i += static_cast<size_t>(length);
    if (code >= 0x2010 && code <= 0x2015) {
      latin1 += '-';
    } else if (code < 0x100) {
      latin1 += static_cast<char>(code);
    } else {
      latin1 += '?';
    }
  }
  return latin1;
}

// A window manager reads the UTF-8 _NET_WM_NAME and falls back to WM_NAME,
// which X defines as Latin-1.  SDL converts the title through the C
// library's locale, which the show never sets, and so writes WM_NAME as
// UTF-8 taken for Latin-1; the four names are set here from the title.
static void NameWindow(const std::string& title) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(view.window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  Display* display = info.info.x11.display;
  Window window = info.info.x11.window;
  Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const std::string latin1 = Latin1Of(title);
  const auto set = [&](const char* name, Atom type, const std::string& text) {
    XChangeProperty(display, window, XInternAtom(display, name, False), type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  };
  set("_NET_WM_NAME", utf8, title);
  set("_NET_WM_ICON_NAME", utf8, title);
  set("WM_NAME", XA_STRING, latin1);
  set("WM_ICON_NAME", XA_STRING, latin1);
  XFlush(display);
}

static OpenSize OpenSizeFor() {
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return kOpenSizes[std::size(kOpenSizes) - 1];
  for (const OpenSize& size : kOpenSizes) {
    if (size.w <= usable.w && size.h + kTitleBarRoom <= usable.h) return size;
  }
  return kOpenSizes[std::size(kOpenSizes) - 1];
}

// With no display named, SDL's drivers are not even tried: the Wayland one
// would print its own complaint about the session's runtime directory on the
// error stream before failing.  So too for a Wayland display named relative
// to a runtime directory that is not set (or not absolute): it cannot be
// reached.  A driver asked for by name through SDL_VIDEODRIVER is tried.
static bool DisplayWorthTrying(std::string* error) {
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  const char* x = SDL_getenv("DISPLAY");
  if ((asked && *asked) || (x && *x)) return true;
  const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
  if (!wayland || !*wayland) {
    *error = "no display (DISPLAY and WAYLAND_DISPLAY are not set)";
    return false;
  }
  const char* runtime = SDL_getenv("XDG_RUNTIME_DIR");
  if (wayland[0] != '/' && (!runtime || runtime[0] != '/')) {
    *error = "no display could be reached (WAYLAND_DISPLAY=" + std::string(wayland) + " needs XDG_RUNTIME_DIR)";
    return false;
  }
  return true;
}

static bool CreateView(std::string* error, bool* noDisplay) {
  const PlatformOptions& options = PLT_Options();
  const char* driver = nullptr;
  if (!DisplayWorthTrying(error)) {
    *noDisplay = true;
    return false;
  }
  {
    std::lock_guard<std::mutex> guard(PLT_SdlLock());
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // SIGINT and SIGTERM stay the platform's
    // The window's own surface is X's shared memory, not a GL texture.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Installed before SDL's, which chains to them.
    XSetErrorHandler(OnXError);
    XSetIOErrorHandler(OnXConnectionLost);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      *error = SDL_GetError();
      return false;
    }
    // Without a display SDL falls back to drivers that show nothing; a user
    // who asks for one by name through SDL_VIDEODRIVER still gets it.
    driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (driver && (!asked || !*asked) &&
        (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
         std::strcmp(driver, "evdev") == 0)) {
      const char* x = SDL_getenv("DISPLAY");
      const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
      if ((x && *x) || (wayland && *wayland)) {
        *error = "no display could be reached (DISPLAY=" + std::string(x ? x : "") +
                 ", WAYLAND_DISPLAY=" + std::string(wayland ? wayland : "") + ")";
      } else {
        *error = "no display (DISPLAY and WAYLAND_DISPLAY are not set)";
      }
      *noDisplay = true;
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      return false;
    }
  }
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.refresh_rate > 0) {
    view.periodNs = 1000000000 / mode.refresh_rate;
  }
  view.originNs = NowNs();
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  const char* title = options.windowTitle.empty() ? "demo" : options.windowTitle.c_str();
  const OpenSize size = OpenSizeFor();
  view.window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.w, size.h, flags);
  if (!view.window) {
    *error = SDL_GetError();
    return false;
  }
  NameWindow(title);
  SDL_SetWindowMinimumSize(view.window, kMinimumWidth, kMinimumHeight);
  SDL_ShowCursor(SDL_DISABLE);  // the pointer stays out of the picture in graphics mode
  if (WantRenderer(driver)) {
    view.renderer = SDL_CreateRenderer(view.window, -1, SDL_RENDERER_PRESENTVSYNC);
  }
  if (!view.renderer && !SDL_GetWindowSurface(view.window)) {
    *error = SDL_GetError();
    return false;
  }
  return true;
}

static void DestroyView() {
  // A window another client destroyed is not destroyed again: SDL would
  // unmap it first and wait for an UnmapNotify that never comes (under a
  // window manager, for ever).  The window and the video subsystem are left
  // to the process's end, which follows.
  if (win.lost.load()) {
    view = {};
    return;
  }
  if (view.texture) SDL_DestroyTexture(view.texture);
  if (view.renderer) SDL_DestroyRenderer(view.renderer);
  if (view.window) SDL_DestroyWindow(view.window);
  view.texture = nullptr;
  view.renderer = nullptr;
  view.window = nullptr;
  view.surface = nullptr;
  view.textureW = view.textureH = 0;
  view.planned = false;
  view.redraw = view.clearSurface = true;
  std::lock_guard<std::mutex> guard(PLT_SdlLock());
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

static void Finish() {
  {
    std::lock_guard<std::mutex> guard(win.lock);
    win.finished = true;
  }
  win.changed.notify_all();
}

static void RunWindow() {
  win.threadId = std::this_thread::get_id();
  std::string error;
  bool noDisplay = false;
  bool created = CreateView(&error, &noDisplay);
  if (created) win.wakeEvent = SDL_RegisterEvents(1);
  {
    std::lock_guard<std::mutex> guard(win.lock);
    win.ready = true;
    win.failed = !created;
    win.noDisplay = noDisplay;
    win.error = error;
  }
  win.changed.notify_all();
  if (!created) {
    DestroyView();
    Finish();
    return;
  }
  view.redraw = true;
  bool pending = false;
  while (!win.stop.load()) {
    SDL_Event event;
    // Idle until the show changes something or an event comes; while a
    // change waits for its tick to complete, look again at the next blank.
    // The idle wait has a bound: a wake-up sent to a window destroyed under
    // us never arrives.
    if (pending ? SDL_PollEvent(&event) : SDL_WaitEventTimeout(&event, kIdleLookMs)) {
      do {
        if (event.type == win.wakeEvent.load()) win.wakePending = false;
        HandleEvent(event);
      } while (SDL_PollEvent(&event));
    }
    if (!win.stop.load() && !win.lost.load()) pending = Redraw();
  }
  DestroyView();
  Finish();
}

// On the show's thread: joins the window thread once it has finished, or
// leaves a parked one to the process's end.
static void EndThread() {
  std::unique_lock<std::mutex> hold(win.lock);
  const auto done = [] { return win.finished || win.parked.load(); };
  // After a lost display the thread may still be inside an X call that
  // waits for a reply from a window or server that is gone: it is given a
  // moment, then left to the process's end, which is near.
  if (win.lost.load()) {
    win.changed.wait_for(hold, std::chrono::milliseconds(kLostDisplayGraceMs), done);
  } else {
    win.changed.wait(hold, done);
  }
  bool finished = win.finished;
  hold.unlock();
  if (finished) {
    win.thread.join();
  } else {
    win.thread.detach();
  }
}

bool WIN_Open(std::string* error, bool* noDisplay) {
  *noDisplay = false;
  if (win.open.load()) return true;
  if (win.parked.load()) {
    *error = "lost the display";
    return false;
  }
  {
    std::lock_guard<std::mutex> guard(win.lock);
    win.ready = win.failed = win.noDisplay = win.finished = false;
    win.error.clear();
  }
  win.stop = false;
  win.wakePending = false;
  win.thread = std::thread(RunWindow);
  std::unique_lock<std::mutex> hold(win.lock);
  win.changed.wait(hold, [] { return win.ready; });
  if (win.failed) {
    *error = win.error.empty() ? "unknown error" : win.error;
    *noDisplay = win.noDisplay;
    hold.unlock();
    EndThread();
    return false;
  }
  win.open = true;
  return true;
}

// Wakes the window thread once for any number of changes before its next look.
void WIN_Notify() {
  if (!win.open.load() || win.lost.load() || win.wakePending.exchange(true)) return;
  SDL_Event event;
  SDL_zero(event);
  event.type = win.wakeEvent.load();
  if (SDL_PushEvent(&event) < 0) win.wakePending = false;
}

void WIN_Close() {
  if (!win.open.exchange(false)) return;
  // A thread never joins itself (an exit on the window thread), and one
  // parked after a lost connection never ends.
  if (std::this_thread::get_id() == win.thread.get_id()) {
    win.thread.detach();
  } else {
    {
      // The window thread may see `stop` at its next look and quit SDL's
      // video (and event queue) under this lock: not while the push is
      // still inside it.  A lost display takes no wake-up (it would go to
      // the dead connection): the thread looks again within kIdleLookMs.
      std::lock_guard<std::mutex> guard(PLT_SdlLock());
      win.stop = true;
      if (!win.lost.load()) {
        SDL_Event event;
        SDL_zero(event);
        event.type = win.wakeEvent.load();
        SDL_PushEvent(&event);
      }
    }
    EndThread();
  }
  if (win.lost.exchange(false)) {
    ssize_t ignored = write(STDERR_FILENO, kLostDisplay, sizeof kLostDisplay - 1);
    (void)ignored;
  }
}
