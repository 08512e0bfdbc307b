// The mesh slot table and the ASC mesh reader.  Owns meshSlots, currentSlot
// and the vertex and face arrays of every slot; reads files only through
// FIL_Open and touches no other engine state.
#include "engine3d/mesh.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine3d/fixed.h"
#include "platform/files.h"

MeshSlot meshSlots[kMeshSlots];
int32_t currentSlot = 0;

namespace {

// The whole file in memory, one spare byte after it so that a number at the
// very end can be terminated in place for strtof.
struct AscText {
  char* data;
  const char* p;
  const char* end;
  bool atEnd;  // a read has run into the end of the file
};

// The word last read: a view into the text, of any length.
struct Word {
  const char* begin;
  int32_t length;
};

}  // namespace

static bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

static void SkipBlanks(AscText& text) {
  while (text.p < text.end && IsBlank(*text.p)) ++text.p;
  if (text.p == text.end) text.atEnd = true;
}

static Word ReadWord(AscText& text) {
  SkipBlanks(text);
  Word word{text.p, 0};
  while (text.p < text.end && !IsBlank(*text.p)) ++text.p;
  word.length = static_cast<int32_t>(text.p - word.begin);
  if (text.p == text.end) text.atEnd = true;
  return word;
}

static bool BeginsWith(const Word& word, const char* key) {
  size_t n = std::strlen(key);
  return static_cast<size_t>(word.length) >= n && std::memcmp(word.begin, key, n) == 0;
}

// A header scan: the end-of-file test follows every word read, so a matching
// word that ends the file still fails.
static bool ScanHeader(AscText& text, Word& word, const char* key) {
  while (!BeginsWith(word, key)) {
    word = ReadWord(text);
    if (text.atEnd) return false;
  }
  return true;
}

// A scan inside the lists: fails only when no word is left.
static bool ScanList(AscText& text, Word& word, const char* key) {
  while (!BeginsWith(word, key)) {
    word = ReadWord(text);
    if (word.length == 0) return false;
  }
  return true;
}

// Sign and decimal digits from p, atoi-like, saturated to 32 bits; no digits
// gives 0.  Returns the end of what was parsed (p itself without digits).
static const char* ParseInteger(const char* p, const char* end, int32_t& value) {
  const char* q = p;
  bool negative = false;
  if (q < end && (*q == '+' || *q == '-')) negative = *q++ == '-';
  int64_t magnitude = 0;
  const char* digits = q;
  while (q < end && *q >= '0' && *q <= '9') {
    if (magnitude <= 2147483648LL) magnitude = magnitude * 10 + (*q - '0');
    ++q;
  }
  if (q == digits) {
    value = 0;
    return p;
  }
  int64_t signedValue = negative ? -magnitude : magnitude;
  if (signedValue > INT32_MAX) signedValue = INT32_MAX;
  if (signedValue < INT32_MIN) signedValue = INT32_MIN;
  value = static_cast<int32_t>(signedValue);
  return q;
}

// Length of the longest decimal number at p: sign, digits, fraction,
// exponent.  0 when there are no mantissa digits.
static size_t DecimalLength(const char* p, const char* end) {
  const char* q = p;
  if (q < end && (*q == '+' || *q == '-')) ++q;
  int digits = 0;
  while (q < end && *q >= '0' && *q <= '9') ++q, ++digits;
  if (q < end && *q == '.') {
    ++q;
    while (q < end && *q >= '0' && *q <= '9') ++q, ++digits;
  }
  if (digits == 0) return 0;
  if (q < end && (*q == 'e' || *q == 'E')) {
    const char* e = q + 1;
    if (e < end && (*e == '+' || *e == '-')) ++e;
    if (e < end && *e >= '0' && *e <= '9') {
      while (e < end && *e >= '0' && *e <= '9') ++e;
      q = e;
    }
  }
  return static_cast<size_t>(q - p);
}

// The number at p rounded to single precision; 0 when there is none.  The
// character after the number is set to NUL for strtof and then restored.
static const char* ParseNumber(const char* p, const char* end, float& value) {
  size_t length = DecimalLength(p, end);
  if (length == 0) {
    value = 0.0f;
    return p;
  }
  char* stop = const_cast<char*>(p + length);
  char saved = *stop;
  *stop = '\0';
  value = std::strtof(p, nullptr);
  *stop = saved;
  return p + length;
}

// Reads an integer after blanks; false when the file has ended.
static bool ReadInteger(AscText& text, int32_t& value) {
  SkipBlanks(text);
  if (text.p == text.end) return false;
  text.p = ParseInteger(text.p, text.end, value);
  if (text.p == text.end) text.atEnd = true;
  return true;
}

// Reads a number after blanks; false when the file has ended.
static bool ReadNumber(AscText& text, float& value) {
  SkipBlanks(text);
  if (text.p == text.end) return false;
  text.p = ParseNumber(text.p, text.end, value);
  if (text.p == text.end) text.atEnd = true;
  return true;
}

// The ':' that follows a vertex or face number directly, when it is there.
static void SkipColon(AscText& text) {
  if (text.p < text.end && *text.p == ':') ++text.p;
  if (text.p == text.end) text.atEnd = true;
}

static float NumberInWord(const Word& word, int32_t offset) {
  float value = 0.0f;
  if (word.length > offset) ParseNumber(word.begin + offset, word.begin + word.length, value);
  return value;
}

static int32_t IntegerInWord(const Word& word, int32_t offset) {
  int32_t value = 0;
  if (word.length > offset) ParseInteger(word.begin + offset, word.begin + word.length, value);
  return value;
}

static int32_t ToFixed(float units) { return R3D_Trunc(static_cast<double>(units) * 65536.0); }

static bool ReadWholeFile(std::FILE* file, AscText& text) {
  size_t capacity = 4096, size = 0;
  char* data = static_cast<char*>(std::malloc(capacity + 1));
  while (data) {
    size += std::fread(data + size, 1, capacity - size, file);
    if (size < capacity) break;
    char* grown = static_cast<char*>(std::realloc(data, capacity * 2 + 1));
    if (!grown) {
      std::free(data);
      data = nullptr;
      break;
    }
    data = grown;
    capacity *= 2;
  }
  if (!data) return false;
  text = AscText{data, data, data + size, false};
  return true;
}

static void EmptySlot(MeshSlot& slot) {
  std::free(slot.vertices);
  std::free(slot.faces);
  slot.vertices = nullptr;
  slot.faces = nullptr;
  slot.vertexCount = 0;
  slot.faceCount = 0;
}

static bool Fail(AscText& text, MeshSlot& slot, const char* message) {
  std::fputs(message, stdout);
  std::fflush(stdout);
  std::free(text.data);
  EmptySlot(slot);
  return false;
}

// Checks a count from the header; prints nothing and returns null when it is
// acceptable.
static const char* CountError(int32_t count, bool projected) {
  if (count < 0) return "Error Reading File! 11\n";
  if (projected && count > kMaxProjected) return "Error Reading File! 12\n";
  return nullptr;
}

// Records for `count` entries, or for as many as the file can hold: every
// entry consumes at least `minBytes` bytes of text, so the reader runs out of
// file before it needs more.  `capacity` receives the number allocated.
static void* AllocateRecords(int32_t count, size_t recordSize, size_t fileBytes, size_t minBytes,
                             int32_t& capacity) {
  capacity = 0;
  if (count == 0) return nullptr;
  size_t n = static_cast<size_t>(count);
  size_t most = fileBytes / minBytes + 1;
  if (n > most) n = most;
  void* records = std::calloc(n, recordSize);
  if (records) capacity = static_cast<int32_t>(n);
  return records;
}

bool R3D_LoadAsc(const char* name, bool projected) {
  MeshSlot& slot = meshSlots[currentSlot];
  EmptySlot(slot);
  AscText text{nullptr, nullptr, nullptr, false};

  std::FILE* file = FIL_Open(name);
  if (!file) return Fail(text, slot, "Error opening file. 1\n");
  bool read = ReadWholeFile(file, text);
  std::fclose(file);
  if (!read) return Fail(text, slot, "Error Reading File! 14\n");
  size_t fileBytes = static_cast<size_t>(text.end - text.p);

  Word word{text.p, 0};
  int32_t vertexCount = 0, faceCount = 0;
  if (!ScanHeader(text, word, "Tri-mesh")) return Fail(text, slot, "Not a .asc file! 2\n");
  if (!ScanHeader(text, word, "Vertices:")) return Fail(text, slot, "Error Reading File! 3\n");
  ReadInteger(text, vertexCount);
  if (const char* error = CountError(vertexCount, projected)) return Fail(text, slot, error);
  if (!ScanHeader(text, word, "Faces:")) return Fail(text, slot, "Error Reading File! 4\n");
  ReadInteger(text, faceCount);
  if (const char* error = CountError(faceCount, projected)) return Fail(text, slot, error);
  word = ReadWord(text);
  bool mapped = BeginsWith(word, "Mapped");
  if (mapped) word = ReadWord(text);
  if (!ScanHeader(text, word, "list:")) return Fail(text, slot, "Error Reading File! 6\n");

  // A vertex reads at least three words of one character and a blank each.
  int32_t capacity = 0;
  slot.vertices = static_cast<Vertex*>(AllocateRecords(vertexCount, sizeof(Vertex), fileBytes, 6, capacity));
  if (vertexCount > 0 && !slot.vertices) return Fail(text, slot, "Error Reading File! 14\n");
  for (int32_t i = 0; i < vertexCount; ++i) {
    const char* kEndOfList = "Error Reading File! 9\n";
    if (!ScanList(text, word, "Vertex") || i >= capacity) return Fail(text, slot, kEndOfList);
    int32_t number = 0;
    if (!ReadInteger(text, number)) return Fail(text, slot, kEndOfList);
    SkipColon(text);
    Vertex& vertex = slot.vertices[i];
    if (mapped) {
      int32_t* fields[5] = {&vertex.x, &vertex.y, &vertex.z, &vertex.u, &vertex.v};
      for (int32_t* field : fields) {
        word = ReadWord(text);
        if (word.length == 0) return Fail(text, slot, kEndOfList);
        *field = ToFixed(NumberInWord(word, 2));
      }
    } else {
      int32_t* fields[3] = {&vertex.x, &vertex.y, &vertex.z};
      for (int32_t* field : fields) {
        word = ReadWord(text);
        float value = 0.0f;
        if (word.length == 0 || !ReadNumber(text, value)) return Fail(text, slot, kEndOfList);
        *field = ToFixed(value);
      }
      if (number != i) {
        std::fputs("\nError: Wrong vertex number 7\n", stdout);
        std::fflush(stdout);
      }
    }
  }

  if (!ScanHeader(text, word, "list:")) return Fail(text, slot, "Error Reading File! 8\n");
  // A face reads at least six words of one character and a blank each.
  slot.faces = static_cast<Face*>(AllocateRecords(faceCount, sizeof(Face), fileBytes, 12, capacity));
  if (faceCount > 0 && !slot.faces) return Fail(text, slot, "Error Reading File! 14\n");
  for (int32_t j = 0; j < faceCount; ++j) {
    const char* kEndOfList = "Error Reading File! 10\n";
    if (!ScanList(text, word, "Face") || j >= capacity) return Fail(text, slot, kEndOfList);
    int32_t number = 0;
    if (!ReadInteger(text, number)) return Fail(text, slot, kEndOfList);
    SkipColon(text);
    Face& face = slot.faces[j];
    int32_t* corners[3] = {&face.a, &face.b, &face.c};
    for (int32_t* corner : corners) {
      word = ReadWord(text);
      if (word.length == 0) return Fail(text, slot, kEndOfList);
      *corner = IntegerInWord(word, 2);
      if (*corner < 0 || *corner >= vertexCount) return Fail(text, slot, "Error Reading File! 13\n");
    }
    uint8_t* edges[3] = {&face.edgeAB, &face.edgeBC, &face.edgeCA};
    for (uint8_t* edge : edges) {
      word = ReadWord(text);
      if (word.length == 0) return Fail(text, slot, kEndOfList);
      *edge = static_cast<uint8_t>(IntegerInWord(word, 3) & 255);
    }
  }

  std::free(text.data);
  slot.vertexCount = vertexCount;
  slot.faceCount = faceCount;
  return true;
}

void R3D_FreeMesh() {
  MeshSlot& slot = meshSlots[currentSlot];
  std::free(slot.vertices);
  std::free(slot.faces);
  slot.vertices = nullptr;
  slot.faces = nullptr;
}
