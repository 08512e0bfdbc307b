// Back-to-front face order of the current slot: a four-pass radix sort of
// the faces' depths over linked records.  Owns faceOrder and the sort's
// records and list heads; reads the current slot's faces only.
#include "engine3d/sort.h"

int32_t faceOrder[kMaxProjected];

namespace {

constexpr int32_t kNone = -1;

struct SortRecord {
  int32_t key;   // the face's depth
  int32_t face;  // the face index
  int32_t next;  // next record of the same list, or kNone
};

struct SortState {
  SortRecord records[kMaxProjected];
  int32_t headA[256];
  int32_t headB[256];
  int32_t tail[256];
};

SortState state;

}  // namespace

void R3D_SortFaces() {
  const MeshSlot& slot = meshSlots[currentSlot];
  int32_t count = R3D_UsableFaces(slot);
  if (count > kMaxProjected) count = kMaxProjected;
  if (count <= 0) return;

  SortRecord* records = state.records;
  for (int32_t i = 0; i < count; ++i) {
    records[i] = SortRecord{slot.faces[i].depth, i, i + 1};
  }
  records[count - 1].next = kNone;
  for (int b = 0; b < 256; ++b) state.headA[b] = state.headB[b] = kNone;
  state.headA[0] = 0;

  int32_t* source = state.headA;
  int32_t* destination = state.headB;
  for (int shift = 0; shift < 32; shift += 8) {
    for (int b = 0; b < 256; ++b) destination[b] = state.tail[b] = kNone;
    // Walking the buckets from 255 down makes each pass order the lower
    // digits descending; the collection below reverses the whole list.
    for (int b = 255; b >= 0; --b) {
      int32_t r = source[b];
      while (r != kNone) {
        int32_t next = records[r].next;
        uint32_t bucket = (static_cast<uint32_t>(records[r].key) >> shift) & 255;
        records[r].next = kNone;
        if (state.tail[bucket] == kNone) {
          destination[bucket] = r;
        } else {
          records[state.tail[bucket]].next = r;
        }
        state.tail[bucket] = r;
        r = next;
      }
    }
    int32_t* swap = source;
    source = destination;
    destination = swap;
  }

  // Ascending signed keys (the negative ones sit in the high buckets), equal
  // keys in descending face index.
  int32_t result = kNone;
  for (int b = 0; b < 256; ++b) {
    int32_t r = source[b];
    while (r != kNone) {
      int32_t next = records[r].next;
      records[r].next = result;
      result = r;
      r = next;
    }
  }
  int32_t position = count - 1;
  for (int32_t r = result; r != kNone; r = records[r].next) faceOrder[position--] = records[r].face;
}
