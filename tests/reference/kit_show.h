// The show's memory plan, tables and assets loaded from a data set, as the
// start-up loads them, for the kernel tests and the benchmarks.
#pragma once

#include <string>

namespace ref {

// Starts the headless platform, reserves the buffers, builds the tables and
// loads every picture, the animation and the six prepared meshes from the
// data set in `directory`.  Runs once per process; later calls do nothing.
void LoadShow(const std::string& directory);

}  // namespace ref
