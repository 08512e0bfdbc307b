// The sound kit's set-up screen on the text console (ncurses), drawn as a
// sound kit's screen of its time: a blue field, a box-drawn frame with the
// title, and a highlighted bar on the setting being changed.  The user picks
// the output device, the mixing rate and the output mode; the card type,
// port, IRQ and DMA are shown for the chosen device as the device line will
// print them.  Owns nothing past its own run; writes only the kit's
// settings, and only when confirmed.
#include <SDL.h>
#include <curses.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/sound.h"

namespace {
constexpr int kRates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000};
constexpr int kRateCount = sizeof kRates / sizeof kRates[0];
const char* const kModes[] = {"8-bit mono", "8-bit stereo", "16-bit mono", "16-bit stereo"};
constexpr int kModeCount = 4;
constexpr int kEscape = 27;
constexpr char kTitle[] = "MIDAS Sound System v0.50a configuration";
constexpr char kNoSound[] = "No Sound";

// The frame: 60 columns by 17 rows, centred in the terminal (80x25 on the
// text mode the kit was made for).
constexpr int kFrameW = 60, kFrameH = 17;
constexpr int kLabelColumn = 4, kValueColumn = 22;  // within the frame
constexpr int kFirstRow = 4;                        // the first setting's row within the frame

// The colour pairs; a terminal without colours draws with attributes alone.
enum Pair : short { kField = 1, kFrame, kTitlePair, kBar, kFixed, kHelp };

// The seven settings in the kit's order; three of them can be changed.
enum Row { kDevice, kCardType, kPort, kIrq, kDma, kRate, kMode, kRowCount };
const char* const kLabels[kRowCount] = {"Sound device", "Card type",   "I/O port",   "IRQ",
                                        "DMA",          "Mixing rate", "Output mode"};
constexpr Row kChangeable[] = {kDevice, kRate, kMode};
constexpr int kChangeableCount = 3;

struct Choices {
  std::vector<std::string> devices;  // "Auto-detect", SDL's outputs, "No Sound"
  std::string driver;                // the audio driver that plays a device
  int device = 0, rate = 0, mode = 0;
};

struct Screen {
  bool colour = false;
  int top = 0, left = 0;
};
}  // namespace

// Device choices: auto-detect, every output SDL offers, no sound.
static Choices DeviceChoices() {
  Choices choices;
  choices.devices = {"Auto-detect"};
  if (SND_StartAudio()) {
    int count = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < count; ++i) {
      const char* name = SDL_GetAudioDeviceName(i, 0);
      if (name) choices.devices.push_back(name);
    }
    const char* driver = SDL_GetCurrentAudioDriver();
    if (driver) choices.driver = driver;
  }
  choices.devices.push_back(kNoSound);
  return choices;
}

static bool NoSoundChosen(const Choices& choices) {
  return choices.device + 1 == static_cast<int>(choices.devices.size());
}

// What the device line will say of the chosen device: the driver as its card
// type, and no port, IRQ or DMA of its own.
static std::string ValueOf(const Choices& choices, Row row) {
  switch (row) {
    case kDevice:
      return choices.devices[static_cast<size_t>(choices.device)];
    case kCardType:
      return NoSoundChosen(choices) || choices.driver.empty() ? kNoSound : choices.driver;
    case kPort:
      return "0";  // printed in hexadecimal, as the device line does
    case kIrq:
    case kDma:
      return "0";
    case kRate:
      return std::to_string(kRates[choices.rate]) + " Hz";
    case kMode:
      return kModes[choices.mode];
    default:
      return "";
  }
}

static attr_t Look(const Screen& screen, Pair pair, attr_t plain) {
  return screen.colour ? static_cast<attr_t>(COLOR_PAIR(pair)) : plain;
}

static void DrawScreen(const Screen& screen, const Choices& choices, int current) {
  const int top = screen.top, left = screen.left;
  const int inner = kFrameW - 2;
  bkgdset(' ' | Look(screen, kField, A_NORMAL));
  erase();
  // The frame, with a line under the title and one over the keys' help.
  attrset(Look(screen, kFrame, A_NORMAL) | A_BOLD);
  mvaddch(top, left, ACS_ULCORNER);
  mvhline(top, left + 1, ACS_HLINE, inner);
  mvaddch(top, left + kFrameW - 1, ACS_URCORNER);
  mvvline(top + 1, left, ACS_VLINE, kFrameH - 2);
  mvvline(top + 1, left + kFrameW - 1, ACS_VLINE, kFrameH - 2);
  mvaddch(top + kFrameH - 1, left, ACS_LLCORNER);
  mvhline(top + kFrameH - 1, left + 1, ACS_HLINE, inner);
  mvaddch(top + kFrameH - 1, left + kFrameW - 1, ACS_LRCORNER);
  for (int row : {2, kFrameH - 4}) {
    mvaddch(top + row, left, ACS_LTEE);
    mvhline(top + row, left + 1, ACS_HLINE, inner);
    mvaddch(top + row, left + kFrameW - 1, ACS_RTEE);
  }
  attrset(Look(screen, kTitlePair, A_BOLD) | A_BOLD);
  mvaddstr(top + 1, left + (kFrameW - static_cast<int>(sizeof kTitle - 1)) / 2, kTitle);
  for (int row = 0; row < kRowCount; ++row) {
    const int y = top + kFirstRow + row + (row >= kRate ? 1 : 0);  // a blank line before the mixing settings
    const bool changeable = row == kDevice || row == kRate || row == kMode;
    const bool chosen = row == current;
    attr_t look = chosen       ? Look(screen, kBar, A_REVERSE) | A_BOLD
                  : changeable ? Look(screen, kField, A_NORMAL) | A_BOLD
                               : Look(screen, kFixed, A_NORMAL);
    attrset(look);
    if (chosen) mvhline(y, left + 2, ' ', inner - 2);
    mvaddstr(y, left + kLabelColumn, kLabels[row]);
    std::string value = ValueOf(choices, static_cast<Row>(row));
    const int room = inner - kValueColumn - 2;
    if (static_cast<int>(value.size()) > room) value = value.substr(0, static_cast<size_t>(room - 3)) + "...";
    mvaddstr(y, left + kValueColumn, value.c_str());
  }
  attrset(Look(screen, kHelp, A_NORMAL));
  mvaddstr(top + kFrameH - 3, left + 3, "Up/Down: choose a setting    Left/Right: change it");
  mvaddstr(top + kFrameH - 2, left + 3, "Enter: confirm    Esc: cancel");
  attrset(A_NORMAL);
  refresh();
}

static void ApplyChoices(const Choices& choices) {
  SndSettings& settings = SND_Settings();
  if (choices.device == 0) {
    settings.device = SndDevice::Auto;
  } else if (NoSoundChosen(choices)) {
    settings.device = SndDevice::None;
  } else {
    settings.device = SndDevice::Named;
    settings.deviceName = choices.devices[static_cast<size_t>(choices.device)];
  }
  settings.rate = kRates[choices.rate];
  settings.bits16 = choices.mode >= 2;
  settings.stereo = choices.mode % 2 == 1;
}

static void Change(Choices* choices, Row row, int step) {
  const auto turn = [step](int* value, int count) { *value = (*value + count + step) % count; };
  if (row == kDevice) turn(&choices->device, static_cast<int>(choices->devices.size()));
  if (row == kRate) turn(&choices->rate, kRateCount);
  if (row == kMode) turn(&choices->mode, kModeCount);
}

static void StartColours(Screen* screen) {
  screen->colour = has_colors() && start_color() == OK && COLORS >= 8 && COLOR_PAIRS > kHelp;
  if (!screen->colour) return;
  init_pair(kField, COLOR_WHITE, COLOR_BLUE);
  init_pair(kFrame, COLOR_WHITE, COLOR_BLUE);
  init_pair(kTitlePair, COLOR_YELLOW, COLOR_BLUE);
  init_pair(kBar, COLOR_BLACK, COLOR_CYAN);
  init_pair(kFixed, COLOR_CYAN, COLOR_BLUE);
  init_pair(kHelp, COLOR_WHITE, COLOR_BLUE);
}

int32_t SND_ConfigScreen() {
  const PlatformOptions& options = PLT_Options();
  if (options.headless || options.noSetup || !isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return 0;
  const SndSettings& settings = SND_Settings();
  Choices choices = DeviceChoices();
  for (int i = 0; i < kRateCount; ++i) {
    if (kRates[i] == settings.rate) choices.rate = i;
  }
  choices.mode = (settings.bits16 ? 2 : 0) + (settings.stereo ? 1 : 0);
  if (settings.device == SndDevice::None) choices.device = static_cast<int>(choices.devices.size()) - 1;

  // newterm, unlike initscr, leaves a terminal type it does not know to us:
  // the start-up goes on without the screen, as on a non-terminal.
  std::fflush(stdout);
  SCREEN* terminal = newterm(nullptr, stdout, stdin);
  if (!terminal) {
    const char* type = std::getenv("TERM");
    std::fprintf(stderr, "demo: no set-up screen on a terminal of unknown type '%s': the defaults hold\n",
                 type ? type : "");
    std::fflush(stderr);
    return 0;
  }
  set_term(terminal);
  TRM_SetCursesActive(true);
  cbreak();  // keys one by one, Ctrl+C still a signal
  noecho();
  keypad(stdscr, TRUE);
  set_escdelay(25);
  curs_set(0);
  Screen screen;
  StartColours(&screen);
  int field = 0, result = -1;
  while (result < 0) {
    screen.top = std::max(0, (LINES - kFrameH) / 2);
    screen.left = std::max(0, (COLS - kFrameW) / 2);
    DrawScreen(screen, choices, kChangeable[field]);
    int key = getch();
    if (PLT_QuitPending()) break;
    switch (key) {
      case KEY_UP:
        field = (field + kChangeableCount - 1) % kChangeableCount;
        break;
      case KEY_DOWN:
      case '\t':
        field = (field + 1) % kChangeableCount;
        break;
      case KEY_LEFT:
        Change(&choices, kChangeable[field], -1);
        break;
      case KEY_RIGHT:
        Change(&choices, kChangeable[field], 1);
        break;
      case '\n':
      case '\r':
      case KEY_ENTER:
        result = 1;
        break;
      case kEscape:
        result = 0;
        break;
      default:
        break;
    }
  }
  endwin();
  TRM_SetCursesActive(false);
  delscreen(terminal);
  TRM_Clear();
  if (result < 0) {
    PLT_TakeQuit();
    result = 0;
  }
  if (result == 1) ApplyChoices(choices);
  return result;
}
