// The mesh slot table and the ASC mesh reader.  Owns meshSlots, currentSlot
// and the vertex and face arrays of every slot; reads files only through
// FIL_Open and touches no other engine state.
#include "engine3d/mesh.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "engine3d/fixed.h"
#include "platform/files.h"

MeshSlot meshSlots[kMeshSlots];
int32_t currentSlot = 0;

namespace {

// The text being read: the whole file in memory.
struct AscText {
  const char* data;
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

// The standard white-space characters: space, tab, line feed, vertical
// tab, form feed, carriage return.
struct BlankTable {
  bool blank[256] = {};
  constexpr BlankTable() {
    for (unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'}) blank[c] = true;
  }
};
constexpr BlankTable kBlanks;

static bool IsBlank(char c) { return kBlanks.blank[static_cast<unsigned char>(c)]; }

static void SkipBlanks(AscText& text) {
  const char* p = text.p;
  while (p < text.end && IsBlank(*p)) ++p;
  text.p = p;
  if (p == text.end) text.atEnd = true;
}

static Word ReadWord(AscText& text) {
  SkipBlanks(text);
  const char* p = text.p;
  while (p < text.end && !IsBlank(*p)) ++p;
  Word word{text.p, static_cast<int32_t>(p - text.p)};
  text.p = p;
  if (p == text.end) text.atEnd = true;
  return word;
}

template <size_t N>
static bool BeginsWith(const Word& word, const char (&key)[N]) {
  constexpr size_t n = N - 1;
  return static_cast<size_t>(word.length) >= n && std::memcmp(word.begin, key, n) == 0;
}

// A header scan: the end-of-file test follows every word read, so a matching
// word that ends the file still fails.
template <size_t N>
static bool ScanHeader(AscText& text, Word& word, const char (&key)[N]) {
  while (!BeginsWith(word, key)) {
    word = ReadWord(text);
    if (text.atEnd) return false;
  }
  return true;
}

// A scan inside the lists: fails only when no word is left.
template <size_t N>
static bool ScanList(AscText& text, Word& word, const char (&key)[N]) {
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

// A plain decimal (sign, digits, fraction; no exponent, at most 15 digits)
// read in one pass as m / 10^k: both are exact doubles, so their quotient is
// the correctly rounded double of the number, and its rounding to float is
// the correctly rounded float unless the double lies exactly halfway between
// two floats.  Returns the end of the number, or null where the general
// path must read it (an exponent, more digits, a halfway case, no digits).
static const char* ParseShortDecimal(const char* p, const char* end, float& value) {
  static constexpr double kPowers[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const bool negative = p < end && *p == '-';
  if (p < end && (*p == '+' || *p == '-')) ++p;
  uint64_t mantissa = 0;
  int digits = 0, fraction = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p, ++digits) mantissa = mantissa * 10 + static_cast<uint64_t>(*p - '0');
  if (p < end && *p == '.') {
    for (++p; p < end && *p >= '0' && *p <= '9'; ++p, ++digits, ++fraction)
      mantissa = mantissa * 10 + static_cast<uint64_t>(*p - '0');
  }
  if (digits == 0 || digits > 15 || (p < end && (*p == 'e' || *p == 'E'))) return nullptr;
  const double quotient = static_cast<double>(mantissa) / kPowers[fraction];
  uint64_t bits;
  std::memcpy(&bits, &quotient, sizeof bits);
  // The 29 bits a float drops: exactly 1 followed by zeros is a halfway case.
  if ((bits & 0x1FFFFFFFu) == 0x10000000u) return nullptr;
  const float rounded = static_cast<float>(quotient);
  value = negative ? -rounded : rounded;
  return p;
}

const char* R3D_ParseNumber(const char* p, const char* end, float& value) {
  if (const char* stop = ParseShortDecimal(p, end, value)) return stop;
  size_t length = DecimalLength(p, end);
  if (length == 0) {
    value = 0.0f;
    return p;
  }
  // from_chars rounds as a correct strtof does, but takes no '+' and leaves
  // the value alone when it is out of float's range: there strtof's own
  // result (an infinity, or a zero or subnormal) is taken.
#if defined(__cpp_lib_to_chars)
  const char* first = *p == '+' ? p + 1 : p;
  const std::from_chars_result parsed = std::from_chars(first, p + length, value);
  if (parsed.ec == std::errc::result_out_of_range) {
    const std::string number(p, length);
    value = std::strtof(number.c_str(), nullptr);
  }
#else
  // A standard library without from_chars for float (the web build's):
  // strtof itself, which rounds the same.
  const std::string number(p, length);
  value = std::strtof(number.c_str(), nullptr);
#endif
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
  text.p = R3D_ParseNumber(text.p, text.end, value);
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
  if (word.length > offset) R3D_ParseNumber(word.begin + offset, word.begin + word.length, value);
  return value;
}

static int32_t IntegerInWord(const Word& word, int32_t offset) {
  int32_t value = 0;
  if (word.length > offset) ParseInteger(word.begin + offset, word.begin + word.length, value);
  return value;
}

static int32_t ToFixed(float units) { return R3D_Trunc(static_cast<double>(units) * 65536.0); }

static void EmptySlot(MeshSlot& slot) {
  std::free(slot.vertices);
  std::free(slot.faces);
  slot.vertices = nullptr;
  slot.faces = nullptr;
  slot.vertexCount = 0;
  slot.faceCount = 0;
}

static bool Fail(MeshSlot& slot, const char* message) {
  std::fputs(message, stdout);
  std::fflush(stdout);
  EmptySlot(slot);
  return false;
}

// Checks a count from the header; null when it is acceptable.
static const char* CountError(int32_t count, bool projected) {
  if (count < 0) return "Error Reading File! 11\n";
  if (projected && count > kMaxProjected) return "Error Reading File! 12\n";
  return nullptr;
}

// Records for `count` entries, or for as many as the file can hold: every
// entry consumes at least `minBytes` bytes of text, so the reader runs out of
// file before it needs more.  `capacity` receives the number allocated.
static void* AllocateRecords(int32_t count, size_t recordSize, size_t fileBytes, size_t minBytes, int32_t& capacity) {
  capacity = 0;
  if (count == 0) return nullptr;
  size_t n = static_cast<size_t>(count);
  size_t most = fileBytes / minBytes + 1;
  if (n > most) n = most;
  void* records = std::calloc(n, recordSize);
  if (records) capacity = static_cast<int32_t>(n);
  return records;
}

namespace {

// What the header announces.
struct AscHeader {
  int32_t vertexCount = 0, faceCount = 0;
  bool mapped = false;
};

}  // namespace

// The header up to the vertex list's "list:"; null, or the failure's message.
static const char* ReadHeader(AscText& text, Word& word, bool projected, AscHeader& header) {
  if (!ScanHeader(text, word, "Tri-mesh")) return "Not a .asc file! 2\n";
  if (!ScanHeader(text, word, "Vertices:")) return "Error Reading File! 3\n";
  ReadInteger(text, header.vertexCount);
  if (const char* error = CountError(header.vertexCount, projected)) return error;
  if (!ScanHeader(text, word, "Faces:")) return "Error Reading File! 4\n";
  ReadInteger(text, header.faceCount);
  if (const char* error = CountError(header.faceCount, projected)) return error;
  word = ReadWord(text);
  header.mapped = BeginsWith(word, "Mapped");
  if (header.mapped) word = ReadWord(text);
  if (!ScanHeader(text, word, "list:")) return "Error Reading File! 6\n";
  return nullptr;
}

// One vertex after its "Vertex" word; false at the end of the file.  Mapped
// files join label and value in one word (X:1.5), the others separate them.
static bool ReadVertex(AscText& text, Word& word, bool mapped, int32_t index, Vertex& vertex) {
  int32_t number = 0;
  if (!ReadInteger(text, number)) return false;
  SkipColon(text);
  if (mapped) {
    int32_t* fields[5] = {&vertex.x, &vertex.y, &vertex.z, &vertex.u, &vertex.v};
    for (int32_t* field : fields) {
      word = ReadWord(text);
      if (word.length == 0) return false;
      *field = ToFixed(NumberInWord(word, 2));
    }
    return true;
  }
  int32_t* fields[3] = {&vertex.x, &vertex.y, &vertex.z};
  for (int32_t* field : fields) {
    word = ReadWord(text);
    float value = 0.0f;
    if (word.length == 0 || !ReadNumber(text, value)) return false;
    *field = ToFixed(value);
  }
  if (number != index) {
    std::fputs("\nError: Wrong vertex number 7\n", stdout);
    std::fflush(stdout);
  }
  return true;
}

static const char* ReadVertices(AscText& text, Word& word, const AscHeader& header, MeshSlot& slot) {
  const size_t fileBytes = static_cast<size_t>(text.end - text.data);
  // A vertex reads at least three words of one character and a blank each.
  int32_t capacity = 0;
  slot.vertices = static_cast<Vertex*>(AllocateRecords(header.vertexCount, sizeof(Vertex), fileBytes, 6, capacity));
  if (header.vertexCount > 0 && !slot.vertices) return "Error Reading File! 14\n";
  for (int32_t i = 0; i < header.vertexCount; ++i) {
    if (!ScanList(text, word, "Vertex") || i >= capacity) return "Error Reading File! 9\n";
    if (!ReadVertex(text, word, header.mapped, i, slot.vertices[i])) return "Error Reading File! 9\n";
  }
  return nullptr;
}

// One face after its "Face" word: corners from A:0-style words, edge flags
// (their low 8 bits) from AB:1-style words.
static const char* ReadFace(AscText& text, Word& word, int32_t vertexCount, Face& face) {
  const char* kEndOfList = "Error Reading File! 10\n";
  int32_t number = 0;
  if (!ReadInteger(text, number)) return kEndOfList;
  SkipColon(text);
  int32_t* corners[3] = {&face.a, &face.b, &face.c};
  for (int32_t* corner : corners) {
    word = ReadWord(text);
    if (word.length == 0) return kEndOfList;
    *corner = IntegerInWord(word, 2);
    if (*corner < 0 || *corner >= vertexCount) return "Error Reading File! 13\n";
  }
  uint8_t* edges[3] = {&face.edgeAB, &face.edgeBC, &face.edgeCA};
  for (uint8_t* edge : edges) {
    word = ReadWord(text);
    if (word.length == 0) return kEndOfList;
    *edge = static_cast<uint8_t>(IntegerInWord(word, 3) & 255);
  }
  return nullptr;
}

static const char* ReadFaces(AscText& text, Word& word, const AscHeader& header, MeshSlot& slot) {
  if (!ScanHeader(text, word, "list:")) return "Error Reading File! 8\n";
  const size_t fileBytes = static_cast<size_t>(text.end - text.data);
  // A face reads at least six words of one character and a blank each.
  int32_t capacity = 0;
  slot.faces = static_cast<Face*>(AllocateRecords(header.faceCount, sizeof(Face), fileBytes, 12, capacity));
  if (header.faceCount > 0 && !slot.faces) return "Error Reading File! 14\n";
  for (int32_t j = 0; j < header.faceCount; ++j) {
    if (!ScanList(text, word, "Face") || j >= capacity) return "Error Reading File! 10\n";
    if (const char* error = ReadFace(text, word, header.vertexCount, slot.faces[j])) return error;
  }
  return nullptr;
}

bool R3D_ParseAsc(const char* data, size_t size, bool projected) {
  MeshSlot& slot = meshSlots[currentSlot];
  EmptySlot(slot);
  AscText text{data, data, data + size, false};
  Word word{text.p, 0};
  AscHeader header;
  if (const char* error = ReadHeader(text, word, projected, header)) return Fail(slot, error);
  if (const char* error = ReadVertices(text, word, header, slot)) return Fail(slot, error);
  if (const char* error = ReadFaces(text, word, header, slot)) return Fail(slot, error);
  slot.vertexCount = header.vertexCount;
  slot.faceCount = header.faceCount;
  return true;
}

// The file's size, checked against the reader's limit before any of it is
// read; -1 when it cannot be told or lies beyond the limit.
static long AcceptedSize(std::FILE* file) {
  if (std::fseek(file, 0, SEEK_END) != 0) return -1;
  const long size = std::ftell(file);
  if (size < 0 || static_cast<unsigned long>(size) > kMaxAscBytes || std::fseek(file, 0, SEEK_SET) != 0) return -1;
  return size;
}

bool R3D_LoadAsc(const char* name, bool projected) {
  MeshSlot& slot = meshSlots[currentSlot];
  EmptySlot(slot);
  std::FILE* file = FIL_Open(name);
  if (!file) return Fail(slot, "Error opening file. 1\n");
  const long size = AcceptedSize(file);
  std::vector<char> data;
  bool read = size >= 0;
  if (read) {
    data.resize(static_cast<size_t>(size));
    read = std::fread(data.data(), 1, data.size(), file) == data.size();
  }
  std::fclose(file);
  // A file that cannot be read whole, or is larger than any mesh the show
  // can hold, cannot be opened as a mesh.
  if (!read) return Fail(slot, "Error opening file. 1\n");
  return R3D_ParseAsc(data.data(), data.size(), projected);
}

void R3D_FreeMesh() {
  MeshSlot& slot = meshSlots[currentSlot];
  std::free(slot.vertices);
  std::free(slot.faces);
  slot.vertices = nullptr;
  slot.faces = nullptr;
}
