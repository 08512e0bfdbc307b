// The sound kit's set-up screen on the text console (ncurses): the user picks
// the output device, the mixing rate and the output mode.  Owns nothing past
// its own run; writes only the kit's settings, and only when confirmed.
#include <SDL.h>
#include <curses.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/sound.h"

namespace {
// A position in this table is also the choice index of the "Mixing rate" field, and ApplyChoices
// turns it back into a rate by that index alone.
constexpr int kRates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000};
constexpr int kRateCount = sizeof kRates / sizeof kRates[0];
// The order encodes the format: indexes 2 and 3 are 16-bit, odd indexes are stereo. Index 1 thus
// gives 8-bit stereo, and reordering the names would break both conversions.
const char* const kModes[] = {"8-bit mono", "8-bit stereo", "16-bit mono", "16-bit stereo"};
constexpr int kModeCount = 4;
constexpr int kEscape = 27;

// `chosen` must stay a valid index into `choices`, which may not be empty once keys are handled,
// since its size is the divisor when stepping.
struct Field {
  const char* label;
  std::vector<std::string> choices;
  int chosen;
};
}  // namespace

// Device choices: auto-detect, every output SDL offers, no sound.
static std::vector<std::string> DeviceChoices() {
  // ApplyChoices knows the first and last entries by position, not by text, so they must keep
  // their places.
  std::vector<std::string> choices = {"Auto-detect"};
  if (SND_StartAudio()) {
    int count = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < count; ++i) {
      const char* name = SDL_GetAudioDeviceName(i, 0);
      // Skipping a nameless device shifts later entries away from SDL's numbering, which is why
      // the selection is stored by name.
      if (name) choices.push_back(name);
    }
  }
  choices.push_back("No Sound");
  return choices;
}

static void DrawScreen(const Field* fields, int fieldCount, int current) {
  // Clearing first keeps the tail of a longer choice from showing behind a shorter one.
  erase();
  attron(A_BOLD);
  mvaddstr(1, 2, "MIDAS Sound System v0.50a configuration");
  attroff(A_BOLD);
  for (int i = 0; i < fieldCount; ++i) {
    int row = 4 + 2 * i;
    mvprintw(row, 4, "%-14s", fields[i].label);
    if (i == current) attron(A_REVERSE);
    mvprintw(row, 20, "< %s >", fields[i].choices[static_cast<size_t>(fields[i].chosen)].c_str());
    if (i == current) attroff(A_REVERSE);
  }
  mvaddstr(5 + 2 * fieldCount, 4, "Up/Down: choose a setting   Left/Right: change it");
  mvaddstr(6 + 2 * fieldCount, 4, "Enter: confirm   Esc: cancel");
  refresh();
}

static void ApplyChoices(const Field* fields) {
  SndSettings& settings = SND_Settings();
  const Field& device = fields[0];
  if (device.chosen == 0) {
    settings.device = SndDevice::Auto;
  } else if (device.chosen + 1 == static_cast<int>(device.choices.size())) {
    settings.device = SndDevice::None;
  } else {
    settings.device = SndDevice::Named;
    settings.deviceName = device.choices[static_cast<size_t>(device.chosen)];
  }
  settings.rate = kRates[fields[1].chosen];
  settings.bits16 = fields[2].chosen >= 2;
  settings.stereo = fields[2].chosen % 2 == 1;
}

int32_t SND_ConfigScreen() {
  const PlatformOptions& options = PLT_Options();
  if (options.headless || options.noSetup || !isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return 0;
  const SndSettings& settings = SND_Settings();
  Field fields[3] = {{"Sound device", DeviceChoices(), 0}, {"Mixing rate", {}, 0}, {"Output mode", {}, 0}};
  for (int i = 0; i < kRateCount; ++i) {
    fields[1].choices.push_back(std::to_string(kRates[i]) + " Hz");
    // A current rate missing from the table leaves index 0, 8000 Hz, selected.
    if (kRates[i] == settings.rate) fields[1].chosen = i;
  }
  for (int i = 0; i < kModeCount; ++i) fields[2].choices.push_back(kModes[i]);
  fields[2].chosen = (settings.bits16 ? 2 : 0) + (settings.stereo ? 1 : 0);
  if (settings.device == SndDevice::None) fields[0].chosen = static_cast<int>(fields[0].choices.size()) - 1;

  if (!initscr()) return 0;
  TRM_SetCursesActive(true);
  cbreak();  // keys one by one, Ctrl+C still a signal
  noecho();
  keypad(stdscr, TRUE);
  // With keypad decoding on, Esc may begin a function-key sequence, so curses waits after it; 25
  // ms keeps cancelling prompt.
  set_escdelay(25);
  curs_set(0);
  int current = 0, result = -1;
  while (result < 0) {
    DrawScreen(fields, 3, current);
    int key = getch();
    // Tested before the key is acted on, so a pending quit cannot confirm the settings; `result`
    // stays -1 to mark it.
    if (PLT_QuitPending()) break;
    Field& field = fields[current];
    int count = static_cast<int>(field.choices.size());
    switch (key) {
      case KEY_UP:
        // Adding 2 modulo 3 steps back without going negative: 0 becomes 2.
        current = (current + 2) % 3;
        break;
      case KEY_DOWN:
      case '\t':
        current = (current + 1) % 3;
        break;
      case KEY_LEFT:
        // `count` is added first for the same reason: with seven rates, 0 becomes 6.
        field.chosen = (field.chosen + count - 1) % count;
        break;
      case KEY_RIGHT:
        field.chosen = (field.chosen + 1) % count;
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
  TRM_Clear();
  if (result < 0) {
    // Taken only after curses has released the terminal; if the call returns, the quit counts as a
    // cancel.
    PLT_TakeQuit();
    result = 0;
  }
  if (result == 1) ApplyChoices(fields);
  return result;
}
