// Back-to-front face order of the current slot: a least-significant-digit
// radix sort of the faces' depths, four passes of 8 bits with no key
// comparisons.  Owns faceOrder and the sort's arrays; reads the current
// slot's faces only.
#include "engine3d/sort.h"

int32_t faceOrder[kMaxProjected];

namespace {

struct SortState {
  uint32_t key[kMaxProjected];     // the order key of each face, see OrderKey
  int32_t scratch[kMaxProjected];  // face indices between passes
};

SortState state;

}  // namespace

// The order of the faces is that of the linked-record radix sort the show
// was first written with: by the top byte of the depth ascending (so the
// depths 0 .. 32767 come before -32768 .. -1), then by the low 24 bits
// descending, equal depths in ascending face index.  For every depth within
// -32768 .. 32767, as the transform gives them, that is simply the deepest
// first.  The key below sorts ascending into exactly that order.
static uint32_t OrderKey(int32_t depth) {
  const uint32_t d = static_cast<uint32_t>(depth);
  return (d & 0xFF000000u) | (~d & 0x00FFFFFFu);
}

// One stable counting pass on the byte at `shift`; false (and nothing
// moved) when every key has the same byte there.
static bool Pass(const int32_t* from, int32_t* to, int32_t count, int shift) {
  int32_t start[257] = {};
  for (int32_t i = 0; i < count; ++i) ++start[((state.key[from[i]] >> shift) & 255) + 1];
  for (int b = 0; b < 256; ++b) {
    if (start[b + 1] == count) return false;
    if (start[b + 1] != 0) break;
  }
  for (int b = 0; b < 256; ++b) start[b + 1] += start[b];
  for (int32_t i = 0; i < count; ++i) to[start[(state.key[from[i]] >> shift) & 255]++] = from[i];
  return true;
}

void R3D_SortFaces() {
  const MeshSlot& slot = meshSlots[currentSlot];
  int32_t count = R3D_UsableFaces(slot);
  if (count > kMaxProjected) count = kMaxProjected;
  if (count <= 0) return;
  for (int32_t i = 0; i < count; ++i) {
    state.key[i] = OrderKey(slot.faces[i].depth);
    faceOrder[i] = i;
  }
  int32_t* from = faceOrder;
  int32_t* to = state.scratch;
  for (int shift = 0; shift < 32; shift += 8) {
    if (!Pass(from, to, count, shift)) continue;
    int32_t* swap = from;
    from = to;
    to = swap;
  }
  if (from != faceOrder)
    for (int32_t i = 0; i < count; ++i) faceOrder[i] = from[i];
}
