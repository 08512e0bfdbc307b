// Shared set-up of the kernel tests: the kit's data set loaded into the
// show's buffers once per test program, and a byte comparison that names
// the first difference.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "reference/kit_show.h"
#include "support/test_support.h"

namespace kernels_test {

inline void LoadKitOnce() { ref::LoadShow(test::KitData()); }

class KitTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { LoadKitOnce(); }
};

// Empty when the two byte ranges agree, else where and how they first differ.
inline std::string FirstDifference(const uint8_t* expected, const uint8_t* actual, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (expected[i] != actual[i]) {
      size_t differing = 0;
      for (size_t j = i; j < count; ++j) differing += expected[j] != actual[j];
      return "byte " + std::to_string(i) + ": expected " + std::to_string(expected[i]) + ", got " +
             std::to_string(actual[i]) + " (" + std::to_string(differing) + " bytes differ)";
    }
  }
  return "";
}

}  // namespace kernels_test
