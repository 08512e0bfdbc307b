// Per-frame placement of the current slot: its integer rotation matrix, the
// rotated vertices and normals, the light point, the shadow plane, the
// shadow points and the two projections.  Owns the light, plane, offset and
// shadow state; writes only the current slot and that state.  Integer sums
// and products wrap at 32 bits, through the helpers of fixed.h.
#include "engine3d/transform.h"

#include <cmath>

#include "engine3d/fixed.h"
#include "platform/types.h"

float lightPosition[3] = {500.0f, 0.0f, -3000.0f};
int32_t lightAngle[3] = {0, 0, 0};
float lightPoint[3] = {0.0f, 0.0f, 0.0f};
float planeAngle = 0.0f;
float planeNormal[3] = {0.0f, 0.0f, 0.0f};
float planeOffset = 0.0f;
Vertex shadowVertices[kMaxProjected];
int32_t objectOffset[3] = {0, 0, 0};
int32_t wireDepth[3] = {0, 0, 0};
const int32_t wireCentre[3][2] = {{190, 123}, {112, 98}, {167, 42}};

namespace {

constexpr double kObjectPi = kShowPiSingle;  // the objects turn with single-precision pi
constexpr double kPi = kShowPi;              // the light point and the plane with this one

// The three fixed points of the shadow plane.
constexpr float kPlanePoints[3][3] = {{0.0f, 0.0f, -100.0f}, {0.0f, 2.0f, -100.0f}, {2.0f, 0.0f, -100.0f}};

struct TransformState {
  float rotatedPlane[3][3];  // Q0, Q1, Q2 of R3D_RotatePlane
};

TransformState state = {{{0.0f, 0.0f, -100.0f}, {0.0f, 2.0f, -100.0f}, {2.0f, 0.0f, -100.0f}}};

}  // namespace

static MeshSlot& Slot() { return meshSlots[currentSlot]; }

// The rotation matrix of three angles in degrees, from single-precision sines
// and cosines, each element's products formed in double precision.
static void RotationMatrix(double ax, double ay, double az, double pi, double m[3][3]) {
  float sx = static_cast<float>(std::sin(ax * pi / 180.0)), cx = static_cast<float>(std::cos(ax * pi / 180.0));
  float sy = static_cast<float>(std::sin(ay * pi / 180.0)), cy = static_cast<float>(std::cos(ay * pi / 180.0));
  float sz = static_cast<float>(std::sin(az * pi / 180.0)), cz = static_cast<float>(std::cos(az * pi / 180.0));
  double dsx = sx, dcx = cx, dsy = sy, dcy = cy, dsz = sz, dcz = cz;
  m[0][0] = dsx * dsy * dsz + dcy * dcz;
  m[0][1] = dcx * dsz;
  m[0][2] = dsx * dcy * dsz - dsy * dcz;
  m[1][0] = dsx * dsy * dcz - dcy * dsz;
  m[1][1] = dcx * dcz;
  m[1][2] = dsx * dcy * dcz + dsy * dsz;
  m[2][0] = dcx * dsy;
  m[2][1] = -dsx;
  m[2][2] = dcx * dcy;
}

void R3D_BuildMatrix() {
  MeshSlot& slot = Slot();
  double r[3][3];
  RotationMatrix(slot.angle[0], slot.angle[1], slot.angle[2], kObjectPi, r);
  // Scaling by 256 is exact, so 256 x (p + q) equals 256p + 256q here.
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) slot.matrix[row][column] = R3D_Trunc(256.0 * r[row][column]);
  }
}

// A row of the matrix times a vector, in 32-bit wrap-around.
static int32_t Row(const int32_t row[3], int32_t x, int32_t y, int32_t z) {
  return R3D_WrapAdd(R3D_WrapAdd(R3D_WrapMul(row[0], x), R3D_WrapMul(row[1], y)), R3D_WrapMul(row[2], z));
}

void R3D_TransformObject() {
  MeshSlot& slot = Slot();
  const int32_t(*m)[3] = slot.matrix;
  int32_t vertexCount = R3D_UsableVertices(slot);
  for (int32_t i = 0; i < vertexCount; ++i) {
    Vertex& v = slot.vertices[i];
    // 8 fraction bits of the coordinate times 8 of the matrix: 16.16 again.
    int32_t x = v.x >> 8, y = v.y >> 8, z = v.z >> 8;
    v.rx = Row(m[0], x, y, z);
    v.ry = Row(m[1], x, y, z);
    v.rz = Row(m[2], x, y, z);
    int32_t nx = v.nx >> 8, ny = v.ny >> 8, nz = v.nz >> 8;
    v.rnx = Row(m[0], nx, ny, nz);
    v.rny = Row(m[1], nx, ny, nz);
  }
  int32_t faceCount = R3D_UsableFaces(slot);
  for (int32_t f = 0; f < faceCount; ++f) {
    Face& face = slot.faces[f];
    face.rnz = Row(m[2], face.nx >> 8, face.ny >> 8, face.nz >> 8);
    int32_t sum =
        R3D_WrapAdd(R3D_WrapAdd(slot.vertices[face.a].rz, slot.vertices[face.b].rz), slot.vertices[face.c].rz);
    face.depth = (sum / 3) >> 16;
  }
}

void R3D_UpdateLight() {
  double p[3];
  for (int axis = 0; axis < 3; ++axis) p[axis] = R3D_Trunc(lightPosition[axis]);
  double r[3][3];
  RotationMatrix(lightAngle[0], lightAngle[1], lightAngle[2], kPi, r);
  for (int row = 0; row < 3; ++row) {
    lightPoint[row] = static_cast<float>(R3D_Trunc(r[row][0] * p[0] + r[row][1] * p[1] + r[row][2] * p[2]));
  }
}

void R3D_RotatePlane() {
  double r[3][3];
  RotationMatrix(0.0, planeAngle, 0.0, kPi, r);
  for (int axis = 0; axis < 3; ++axis) {
    state.rotatedPlane[0][axis] = kPlanePoints[0][axis];
    state.rotatedPlane[1][axis] = kPlanePoints[1][axis];
  }
  const float* p2 = kPlanePoints[2];
  for (int row = 0; row < 3; ++row) {
    state.rotatedPlane[2][row] = static_cast<float>(r[row][0] * p2[0] + r[row][1] * p2[1] + r[row][2] * p2[2]);
  }
}

static void SetPlane(const float q0[3], const float q1[3], const float q2[3]) {
  float e1[3], e2[3];
  for (int axis = 0; axis < 3; ++axis) {
    e1[axis] = q1[axis] - q0[axis];
    e2[axis] = q2[axis] - q0[axis];
  }
  planeNormal[0] = e1[1] * e2[2] - e1[2] * e2[1];
  planeNormal[1] = e1[2] * e2[0] - e1[0] * e2[2];
  planeNormal[2] = e1[0] * e2[1] - e1[1] * e2[0];
  planeOffset = planeNormal[0] * q0[0] + planeNormal[1] * q0[1] + planeNormal[2] * q0[2];
}

void R3D_UpdatePlane() { SetPlane(state.rotatedPlane[0], state.rotatedPlane[1], state.rotatedPlane[2]); }

void R3D_ResetPlane() { SetPlane(kPlanePoints[0], kPlanePoints[1], kPlanePoints[2]); }

void R3D_ProjectShadow() {
  MeshSlot& slot = Slot();
  int32_t n = R3D_UsableVertices(slot);
  if (n > kMaxProjected) n = kMaxProjected;
  const float* light = lightPoint;
  const float* normal = planeNormal;
  double towardPlane = -(static_cast<double>(normal[0]) * light[0] + static_cast<double>(normal[1]) * light[1] +
                         static_cast<double>(normal[2]) * light[2] + planeOffset);
  for (int32_t i = 0; i < n; ++i) {
    const Vertex& v = slot.vertices[i];
    Vertex& shadow = shadowVertices[i];
    float dx = static_cast<float>(v.rx >> 16) - light[0];
    float dy = static_cast<float>(v.ry >> 16) - light[1];
    float dz = static_cast<float>(v.rz >> 16) - light[2];
    double along =
        static_cast<double>(normal[0]) * dx + static_cast<double>(normal[1]) * dy + static_cast<double>(normal[2]) * dz;
    // A line parallel to the plane never meets it: the point stays put.
    if (along != 0.0) {
      double t = static_cast<float>(towardPlane / along);
      shadow.x = R3D_Trunc((t * dx + light[0]) * 65536.0);
      shadow.y = R3D_Trunc((t * dy + light[1]) * 65536.0);
      shadow.z = R3D_Trunc((t * dz + light[2]) * 65536.0);
    }
    shadow.u = v.u;
    shadow.v = v.v;
  }
}

// Perspective division with the projection centre 256 units in front of the
// object origin; w = 0 leaves the previous screen position.
static void ProjectPoint(int32_t x, int32_t y, int32_t z, int32_t& screenX, int32_t& screenY) {
  int32_t w = R3D_WrapAdd(R3D_WrapAdd(objectOffset[2], z >> 16), 256);
  if (w == 0) return;
  screenX = R3D_WrapAdd(R3D_Divide(R3D_WrapMul(R3D_WrapAdd(objectOffset[0], x >> 16), 256), w), 160);
  screenY = R3D_WrapAdd(R3D_Divide(R3D_WrapMul(R3D_WrapAdd(objectOffset[1], y >> 16), 256), w), 100);
}

void R3D_Project() {
  MeshSlot& slot = Slot();
  int32_t n = R3D_UsableVertices(slot);
  for (int32_t i = 0; i < n; ++i) {
    Vertex& v = slot.vertices[i];
    ProjectPoint(v.rx, v.ry, v.rz, v.screenX, v.screenY);
  }
  if (n > kMaxProjected) n = kMaxProjected;
  for (int32_t i = 0; i < n; ++i) {
    Vertex& s = shadowVertices[i];
    ProjectPoint(s.x, s.y, s.z, s.screenX, s.screenY);
  }
}

void R3D_ProjectWire() {
  int32_t k = currentSlot - 3;
  if (k < 0 || k > 2) return;
  MeshSlot& slot = Slot();
  int32_t n = R3D_UsableVertices(slot);
  for (int32_t i = 0; i < n; ++i) {
    Vertex& v = slot.vertices[i];
    int32_t depth = R3D_WrapAdd(v.rz, wireDepth[k]);
    double d = depth / 1.004 * (1.0 / 65536.0) + 256.0;
    v.screenX = R3D_Trunc((v.rx >> 16) * 254.9800796812749 / d * 0.25 * 0.5 + wireCentre[k][0]);
    v.screenY = R3D_Trunc((v.ry >> 16) * 254.9800796812749 / d * 0.25 * 0.5 + wireCentre[k][1]);
  }
}
