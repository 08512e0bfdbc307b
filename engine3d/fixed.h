// Number helpers shared by the engine's files: the defined float-to-int
// conversion and the defined 32-bit division.  Owns no state.
#pragma once

#include <cstdint>

// Truncation toward zero that saturates out-of-range values and maps NaN to
// 0, so no conversion of a stray value is undefined.
inline int32_t R3D_Trunc(double value) {
  if (!(value == value)) return 0;
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// Integer division toward zero; the one overflowing case (INT32_MIN / -1)
// wraps to INT32_MIN as the 32-bit arithmetic of the rest does.  The divisor
// must not be 0.
inline int32_t R3D_Divide(int32_t numerator, int32_t divisor) {
  if (divisor == -1) return static_cast<int32_t>(0u - static_cast<uint32_t>(numerator));
  return numerator / divisor;
}

// 32-bit two's-complement wrap-around where the arithmetic relies on it:
// sums, differences and products formed through uint32_t, so that an
// overflow is the defined wrap of the original machine and not undefined
// behaviour.  Everywhere else a signed overflow is a fault.
inline int32_t R3D_WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t R3D_WrapSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t R3D_WrapMul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
// a << n keeping the low 32 bits, for any sign of a.
inline int32_t R3D_WrapShl(int32_t a, int n) { return static_cast<int32_t>(static_cast<uint32_t>(a) << n); }
