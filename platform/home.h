// The user's places as the desktop names them: where the program itself
// lies, the data and pictures directories of the XDG base and user
// directories, and running a helper program beside the show.
#pragma once

#include <string>
#include <vector>

// The directory of the running program, with its final slash; empty when
// the system cannot say.
std::string HOM_ProgramDirectory();
// $XDG_DATA_HOME, or ~/.local/share where it is unset or not absolute;
// empty when neither can be known.
std::string HOM_DataHome();
// The user's pictures directory as xdg-user-dir names it, when that is a
// directory of its own (not the home directory itself); empty otherwise.
std::string HOM_PicturesDirectory();
// Runs argv[0] with its arguments, its output to /dev/null (its errors go
// to ours), and waits for it.  False with `error` set when it cannot start
// or does not end with 0.
bool HOM_Run(const std::vector<std::string>& argv, std::string* error);
