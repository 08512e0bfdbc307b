// Start-up preparation of the current slot's object: centring, scaling,
// spherical mapping coordinates and unit face and vertex normals.  Writes
// only the slot's vertex and face records; keeps no state of its own.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "engine3d/fixed.h"
#include "engine3d/mesh.h"
#include "platform/types.h"

static MeshSlot& Slot() { return meshSlots[currentSlot]; }

void R3D_CentreOnMean() {
  MeshSlot& slot = Slot();
  int32_t n = R3D_UsableVertices(slot);
  float sumX = 0.0f, sumY = 0.0f, sumZ = 0.0f;
  for (int32_t i = 0; i < n; ++i) {
    // Each running sum is rounded to single precision after its exact
    // addition; the coordinate itself is not rounded first.
    sumX = static_cast<float>(static_cast<double>(sumX) + slot.vertices[i].x);
    sumY = static_cast<float>(static_cast<double>(sumY) + slot.vertices[i].y);
    sumZ = static_cast<float>(static_cast<double>(sumZ) + slot.vertices[i].z);
  }
  float count = static_cast<float>(n);
  float meanX = sumX / count, meanY = sumY / count, meanZ = sumZ / count;
  // Only the sums and the means are single precision: the difference is
  // exact, so trunc(x - mean) keeps every unit of x.
  for (int32_t i = 0; i < n; ++i) {
    Vertex& v = slot.vertices[i];
    v.x = R3D_Trunc(static_cast<double>(v.x) - meanX);
    v.y = R3D_Trunc(static_cast<double>(v.y) - meanY);
    v.z = R3D_Trunc(static_cast<double>(v.z) - meanZ);
  }
}

void R3D_ScaleObject(float fx, float fy, float fz) {
  MeshSlot& slot = Slot();
  int32_t n = R3D_UsableVertices(slot);
  for (int32_t i = 0; i < n; ++i) {
    Vertex& v = slot.vertices[i];
    // The factors are single precision, the products exact.
    v.x = R3D_Trunc(static_cast<double>(v.x) * fx);
    v.y = R3D_Trunc(static_cast<double>(v.y) * fy);
    v.z = R3D_Trunc(static_cast<double>(v.z) * fz);
  }
}

void R3D_CentreOnBounds() {
  MeshSlot& slot = Slot();
  int32_t n = R3D_UsableVertices(slot);
  // The box starts at +-1000 units, so an object lying wholly beyond them
  // is centred between that bound and its own far side.
  int32_t low[3] = {65536000, 65536000, 65536000};
  int32_t high[3] = {-65536000, -65536000, -65536000};
  for (int32_t i = 0; i < n; ++i) {
    const int32_t c[3] = {slot.vertices[i].x, slot.vertices[i].y, slot.vertices[i].z};
    for (int axis = 0; axis < 3; ++axis) {
      if (c[axis] > high[axis]) high[axis] = c[axis];
      if (c[axis] < low[axis]) low[axis] = c[axis];
    }
  }
  // The integer centre is rounded to single precision; the difference from
  // it is exact.
  float centre[3];
  for (int axis = 0; axis < 3; ++axis) {
    // 32-bit integers: a box wider than their range wraps, as it always has.
    centre[axis] = static_cast<float>(R3D_WrapAdd(low[axis], R3D_WrapSub(high[axis], low[axis]) / 2));
  }
  for (int32_t i = 0; i < n; ++i) {
    Vertex& v = slot.vertices[i];
    v.x = R3D_Trunc(static_cast<double>(v.x) - centre[0]);
    v.y = R3D_Trunc(static_cast<double>(v.y) - centre[1]);
    v.z = R3D_Trunc(static_cast<double>(v.z) - centre[2]);
  }
}

void R3D_SphereMap() {
  MeshSlot& slot = Slot();
  int32_t n = R3D_UsableVertices(slot);
  for (int32_t i = 0; i < n; ++i) {
    Vertex& vertex = slot.vertices[i];
    double x = static_cast<float>(vertex.x);
    double y = static_cast<float>(vertex.y);
    double z = static_cast<float>(vertex.z);
    float r = static_cast<float>(std::sqrt(x * x + y * y + z * z));
    if (r == 0.0f) {
      vertex.u = 0;
      vertex.v = 0;
      continue;
    }
    double latitude = std::asin(y / r);
    float v = static_cast<float>(latitude / kShowPi + 0.5);
    float g = static_cast<float>(static_cast<double>(vertex.x) / (std::cos(latitude) * r));
    if (g > 1.0f) g = 1.0f;
    if (g < -1.0f) g = -1.0f;
    // arcsin spans half a turn only: front and back get mirrored u.
    double u = std::asin(static_cast<double>(g)) / 6.283185308 - 0.5;
    vertex.u = R3D_Trunc(u * 65536.0);
    vertex.v = R3D_Trunc(static_cast<double>(v) * 65536.0);
  }
}

// Scales (x, y, z) to length 65536; a zero vector gives (0, 0, 0).
static void StoreUnit(float x, float y, float z, int32_t& nx, int32_t& ny, int32_t& nz) {
  float length = static_cast<float>(
      std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y + static_cast<double>(z) * z));
  if (length == 0.0f) {
    nx = ny = nz = 0;
    return;
  }
  nx = R3D_Trunc(static_cast<double>(x) * 65536.0 / length);
  ny = R3D_Trunc(static_cast<double>(y) * 65536.0 / length);
  nz = R3D_Trunc(static_cast<double>(z) * 65536.0 / length);
}

static void ComputeFaceNormal(const Vertex* vertices, Face& face) {
  const Vertex& a = vertices[face.a];
  const Vertex& b = vertices[face.b];
  const Vertex& c = vertices[face.c];
  float px = static_cast<float>(a.x) - static_cast<float>(b.x);
  float py = static_cast<float>(a.y) - static_cast<float>(b.y);
  float pz = static_cast<float>(a.z) - static_cast<float>(b.z);
  float qx = static_cast<float>(a.x) - static_cast<float>(c.x);
  float qy = static_cast<float>(a.y) - static_cast<float>(c.y);
  float qz = static_cast<float>(a.z) - static_cast<float>(c.z);
  float nx = static_cast<float>(static_cast<double>(py) * qz - static_cast<double>(pz) * qy);
  float ny = static_cast<float>(static_cast<double>(pz) * qx - static_cast<double>(px) * qz);
  float nz = static_cast<float>(static_cast<double>(px) * qy - static_cast<double>(py) * qx);
  StoreUnit(nx, ny, nz, face.nx, face.ny, face.nz);
}

// One face's share of a vertex normal, added in single precision.
static void AddFaceNormal(const Face& face, float sum[3]) {
  sum[0] += static_cast<float>(face.nx) * (1.0f / 65536.0f);
  sum[1] += static_cast<float>(face.ny) * (1.0f / 65536.0f);
  sum[2] += static_cast<float>(face.nz) * (1.0f / 65536.0f);
}

static void StoreVertexNormal(Vertex& vertex, float sum[3], int32_t k) {
  if (k > 0) {
    for (int axis = 0; axis < 3; ++axis) sum[axis] /= static_cast<float>(k);
  }
  StoreUnit(sum[0], sum[1], sum[2], vertex.nx, vertex.ny, vertex.nz);
}

bool R3D_ComputeNormals() {
  MeshSlot& slot = Slot();
  int32_t vertexCount = R3D_UsableVertices(slot);
  int32_t faceCount = R3D_UsableFaces(slot);
  for (int32_t f = 0; f < faceCount; ++f) ComputeFaceNormal(slot.vertices, slot.faces[f]);
  if (vertexCount == 0) return true;

  // A counting sort of the (face, corner) incidences by vertex: each
  // vertex's list then runs in face order, corners a, b, c, exactly the order
  // in which a scan of all faces would meet them.
  size_t corners = static_cast<size_t>(faceCount) * 3;
  int32_t* start = static_cast<int32_t*>(std::calloc(static_cast<size_t>(vertexCount) + 1, sizeof(int32_t)));
  int32_t* incident = static_cast<int32_t*>(std::malloc((corners ? corners : 1) * sizeof(int32_t)));
  if (!start || !incident) {
    std::free(start);
    std::free(incident);
    return false;
  }
  for (int32_t f = 0; f < faceCount; ++f) {
    ++start[slot.faces[f].a + 1];
    ++start[slot.faces[f].b + 1];
    ++start[slot.faces[f].c + 1];
  }
  for (int32_t i = 0; i < vertexCount; ++i) start[i + 1] += start[i];
  for (int32_t f = 0; f < faceCount; ++f) {
    const Face& face = slot.faces[f];
    incident[start[face.a]++] = f;
    incident[start[face.b]++] = f;
    incident[start[face.c]++] = f;
  }
  // Each start[i] now points at the end of vertex i's list, i.e. the
  // beginning of vertex i + 1's.
  int32_t begin = 0;
  for (int32_t i = 0; i < vertexCount; ++i) {
    float sum[3] = {0.0f, 0.0f, 0.0f};
    int32_t end = start[i];
    for (int32_t e = begin; e < end; ++e) AddFaceNormal(slot.faces[incident[e]], sum);
    StoreVertexNormal(slot.vertices[i], sum, end - begin);
    begin = end;
  }
  std::free(start);
  std::free(incident);
  return true;
}
