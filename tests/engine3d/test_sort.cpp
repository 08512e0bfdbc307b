// The radix sort's drawing order: farthest first, equal depths in face order.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine3d/sort.h"
#include "slot_fixture.h"

namespace {

// Sorts faces with the given depths and returns the resulting order. The depths are written
// straight into the faces, so no transform runs and one vertex serves all the corners.
std::vector<int32_t> SortDepths(const std::vector<int32_t>& depths) {
  std::vector<std::vector<int32_t>> corners(depths.size(), {0, 0, 0});
  test3d::InstallMesh(6, {{0, 0, 0}}, corners);
  for (size_t i = 0; i < depths.size(); ++i) meshSlots[6].faces[i].depth = depths[i];
  currentSlot = 6;
  // -7 is no face index, so an entry the sort did not write can be recognised.
  for (int32_t& entry : faceOrder) entry = -7;
  R3D_SortFaces();
  // One entry past the faces, which must stay untouched, where there is one.
  size_t count = std::min(depths.size() + 1, static_cast<size_t>(kMaxProjected));
  std::vector<int32_t> order(faceOrder, faceOrder + count);
  test3d::ClearSlot(6);
  currentSlot = 0;
  return order;
}

// In the first case depth 7 is face 4, the two 5s stay as 0 before 2, and the two -3s as 1 before
// 5. The pair 256 and 255 checks that the low byte, 0 against 255, does not outweigh the high one.
TEST(R3D_SortFaces, OrdersFarthestFirstAndEqualDepthsByIndex) {
  struct Case {
    std::vector<int32_t> depths;
    std::vector<int32_t> order;
  } cases[] = {
      {{5, -3, 5, 0, 7, -3}, {4, 0, 2, 3, 1, 5, -7}},
      {{2, 2, 2, 2}, {0, 1, 2, 3, -7}},
      {{9}, {0, -7}},
      {{-1, 0}, {1, 0, -7}},  // an unsigned comparison would put -1 first
      {{-32768, 32767, 256, 255, -256, -255}, {1, 2, 3, 5, 4, 0, -7}},
      {{}, {-7}},
  };
  for (const Case& c : cases) EXPECT_EQ(SortDepths(c.depths), c.order);
}

TEST(R3D_SortFaces, FullCapacityIsAPermutationInDepthOrder) {
  std::vector<int32_t> depths(kMaxProjected);
  uint32_t seed = 7;
  // The unsigned product wraps by definition, so the sequence is the same everywhere; depths lie
  // in -1000..999.
  for (int32_t& d : depths) d = static_cast<int32_t>((seed = seed * 1664525u + 1013904223u) >> 16) % 2000 - 1000;
  std::vector<int32_t> order = SortDepths(depths);
  std::vector<bool> seen(depths.size(), false);
  for (size_t i = 0; i < order.size(); ++i) {
    ASSERT_FALSE(seen[order[i]]);
    seen[order[i]] = true;
    if (i > 0) {
      int32_t before = depths[order[i - 1]], here = depths[order[i]];
      // Comparing neighbours is enough, because the order is transitive.
      ASSERT_TRUE(before > here || (before == here && order[i - 1] < order[i])) << i;
    }
  }
}

}  // namespace
