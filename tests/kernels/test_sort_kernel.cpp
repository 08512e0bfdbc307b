// The face sort over arrays against the first version over linked records:
// equal depths, negative and positive ones, depths wider than 16 bits, and
// the kit's objects as the transform leaves them.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "engine3d/sort.h"
#include "engine3d/transform.h"
#include "kernel_fixture.h"
#include "reference/reference.h"

using kernels_test::KitTest;

namespace {

// The comparison overwrites this slot and then empties it, so it must stay apart from slots 0 to
// 2, which hold the kit's objects.
constexpr int kSpareSlot = 8;

// Sorts the depths both ways in a spare slot; empty when the orders agree.
std::string CompareOrders(const std::vector<int32_t>& depths) {
  std::vector<Face> faces(depths.size());
  for (size_t i = 0; i < depths.size(); ++i) faces[i].depth = depths[i];
  meshSlots[kSpareSlot].faces = faces.data();
  meshSlots[kSpareSlot].faceCount = static_cast<int32_t>(faces.size());
  // The kit test sets currentSlot once per object, outside its loop over angles, so the next angle
  // relies on getting it back.
  const int32_t saved = currentSlot;
  currentSlot = kSpareSlot;
  // Both orders start filled with -7, which is no face index, and are compared over their full
  // length, so an entry that only one sort writes past the face count shows up too.
  std::vector<int32_t> expected(kMaxProjected, -7);
  ref::SortFaces(expected.data());
  for (int32_t& f : faceOrder) f = -7;
  R3D_SortFaces();
  currentSlot = saved;
  // The slot borrows the local vector's storage, so it must let go before the function returns.
  meshSlots[kSpareSlot] = MeshSlot{};
  for (size_t i = 0; i < kMaxProjected; ++i) {
    if (expected[i] != faceOrder[i]) return "entry " + std::to_string(i) + " differs";
  }
  return "";
}

TEST(SortKernel, SameOrderForEqualNegativeAndWideDepths) {
  uint32_t state = 99;
  auto next = [&] { return state = state * 1664525u + 1013904223u; };
  std::vector<std::vector<int32_t>> cases = {
      {},
      {5},
      {5, -3, 5, 0, 7, -3},
      std::vector<int32_t>(300, 4),
      std::vector<int32_t>(300, -4),
      {0, -1, 1, -32768, 32767, -256, 255, 256, -257},
      {INT32_MIN, INT32_MAX, 0, -1, 1 << 24, -(1 << 24), 1 << 16, 0x00FFFFFF, static_cast<int32_t>(0xFF000000)},
  };
  for (int n : {7, 600, 5000}) {
    std::vector<int32_t> narrow, wide, mixed;
    for (int i = 0; i < n; ++i) {
      // Only 401 values, -200 to 200, so 600 or 5000 faces are bound to repeat some.
      narrow.push_back(static_cast<int32_t>(next() % 401) - 200);
      wide.push_back(static_cast<int32_t>(next()));
      // Every third depth takes all 32 bits; the others stay within -32768 to 32767.
      mixed.push_back(i % 3 == 0 ? static_cast<int32_t>(next()) : static_cast<int32_t>(next() % 65536) - 32768);
    }
    cases.push_back(narrow);
    cases.push_back(wide);
    cases.push_back(mixed);
  }
  for (size_t c = 0; c < cases.size(); ++c) EXPECT_EQ(CompareOrders(cases[c]), "") << "case " << c;
}

class SortOnTheKit : public KitTest {};

TEST_F(SortOnTheKit, SameOrderForTheKitsObjectsAtManyAngles) {
  for (int slot : {0, 1, 2}) {
    currentSlot = slot;
    for (int32_t turn = 0; turn < 360; turn += 29) {
      for (int32_t& angle : meshSlots[slot].angle) angle = turn;
      R3D_BuildMatrix();
      R3D_TransformObject();
      // Only the depths are carried over, so the kit's own faces are not touched by the
      // comparison.
      std::vector<int32_t> depths;
      for (int32_t f = 0; f < meshSlots[slot].faceCount; ++f) depths.push_back(meshSlots[slot].faces[f].depth);
      EXPECT_EQ(CompareOrders(depths), "") << "slot " << slot << ", turn " << turn;
    }
  }
}

}  // namespace
