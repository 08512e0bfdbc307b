// The kit's data set, made once per benchmark run by the datakit program
// built next to the benchmarks, and the show loaded from it.
#pragma once

#include <string>

namespace bench {

// A scratch directory holding `datakit make`'s default data set.
const std::string& KitDirectory();
// The show's buffers, tables, pictures and meshes loaded from that set, and
// the fillers' tables bound to them again (other benchmarks bind their own).
void UseKitShow();

}  // namespace bench
