/*
 * Supplies the vector, colour, rectangle and layer-mask values of the engine, with the small
 * functions that work on them. Everything is passed and returned by value except in the compound
 * assignments, so there is no shared state. Equality is exact on each member, with no tolerance
 * for rounding.
 */
#pragma once
// Small value types of the 2D engine. Angles are degrees unless a name says
// otherwise; the screen axis is z.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace engine {

inline constexpr float kPi = 3.14159265358979323846f;
inline constexpr float kDegToRad = kPi / 180.0f;
inline constexpr float kRadToDeg = 180.0f / kPi;

struct Vec2 {
  float x = 0, y = 0;

  constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2 operator-() const { return {-x, -y}; }
  constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
  constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
  constexpr Vec2& operator+=(Vec2 o) { return x += o.x, y += o.y, *this; }
  constexpr Vec2& operator-=(Vec2 o) { return x -= o.x, y -= o.y, *this; }
  constexpr bool operator==(const Vec2&) const = default;

  float Length() const { return std::sqrt(x * x + y * y); }
  constexpr float Dot(Vec2 o) const { return x * o.x + y * o.y; }
  // Unit vector, or zero for vectors shorter than 1e-5.
  Vec2 Normalized() const {
    float len = Length();
    // The cutoff avoids dividing by a zero or tiny length, which would give infinities or a
    // direction made of rounding noise.
    return len > 1e-5f ? Vec2{x / len, y / len} : Vec2{};
  }
};

inline constexpr Vec2 operator*(float s, Vec2 v) {
  return v * s;
}

struct Vec3 {
  float x = 0, y = 0, z = 0;

  constexpr Vec3() = default;
  constexpr Vec3(float x_, float y_, float z_ = 0) : x(x_), y(y_), z(z_) {}
  // Not explicit, so a Vec2 can be passed where a Vec3 is expected and gets z = 0.
  constexpr Vec3(Vec2 v, float z_ = 0) : x(v.x), y(v.y), z(z_) {}

  constexpr Vec2 xy() const { return {x, y}; }
  constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr bool operator==(const Vec3&) const = default;
  float Length() const { return std::sqrt(x * x + y * y + z * z); }
};

// Linear RGBA, each 0..1.
struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  constexpr bool operator==(const Color&) const = default;
  static constexpr Color White() { return {1, 1, 1, 1}; }
  static constexpr Color Black() { return {0, 0, 0, 1}; }
};

// Axis-aligned rectangle: min corner and size.
struct Rect {
  float x = 0, y = 0, w = 0, h = 0;
  constexpr bool Contains(Vec2 p) const {
    // All four edges count as inside, unlike in Overlaps.
    return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h;
  }
  constexpr bool Overlaps(const Rect& o) const {
    // Strict comparisons: rectangles that only share an edge do not overlap. With x = 0, w = 2
    // against x = 2, the test 2 < 2 fails.
    return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h;
  }
};

// Turns from the x axis toward the y axis: (1, 0) by 90 degrees gives about (0, 1).
inline Vec2 Rotate(Vec2 v, float degrees) {
  float c = std::cos(degrees * kDegToRad), s = std::sin(degrees * kDegToRad);
  return {v.x * c - v.y * s, v.x * s + v.y * c};
}

// Moves `current` toward `target` by at most `maxDelta`.
inline Vec3 MoveTowards(Vec3 current, Vec3 target, float maxDelta) {
  Vec3 d = target - current;
  float dist = d.Length();
  // Returning the target itself makes the move end exactly there, without overshoot or rounding.
  // The zero test also guards the division below when maxDelta is negative.
  if (dist <= maxDelta || dist == 0) return target;
  return current + d * (maxDelta / dist);
}

inline float Clamp01(float v) {
  return std::clamp(v, 0.0f, 1.0f);
}
inline float Lerp(float a, float b, float t) {
  // t is not clamped: from 0 to 10, t = 1.5 gives 15.
  return a + (b - a) * t;
}

// Wraps an angle to (-180, 180].
inline float NormalizeAngle(float degrees) {
  float a = std::fmod(degrees, 360.0f);
  // fmod keeps the sign of its input, so the value is between -360 and 360 here and one correction
  // is enough: 270 becomes -90, and -180 becomes 180.
  if (a > 180) a -= 360;
  if (a <= -180) a += 360;
  return a;
}

// A set of named layers, one bit per layer index.
struct LayerMask {
  uint32_t bits = 0;
  constexpr bool Contains(int layer) const {
    // The range test comes first because shifting a 32-bit value by a negative count or by 32 and
    // more is undefined.
    return layer >= 0 && layer < 32 && (bits >> layer) & 1u;
  }
  constexpr bool operator==(const LayerMask&) const = default;
};

}  // namespace engine
