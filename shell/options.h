// The command line of the show: its options and how they are read.
#pragma once

#include "shell/show_options.h"

// One option as the usage text shows it.
struct OptionInfo {
  const char* name;   // "--frame-log"
  const char* value;  // what it takes ("FILE"), or null for a flag
  bool headlessOnly;  // only with --headless
  bool alsoAs;        // shown on the line of the option before it
  const char* help;   // its lines in the usage text
};

// Every option the parser knows, in the usage text's order.
const OptionInfo* DEMO_OptionTable(int* count);

// Parses argv.  Returns true to go on; false with exitCode set when the
// program should end at once (--help, --version, a bad option).
bool DEMO_ParseOptions(int argc, char** argv, ShowOptions* options, int* exitCode);
