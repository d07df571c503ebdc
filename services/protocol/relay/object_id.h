#pragma once
// Identity of a networked object: the relay client id of its creator and a
// serial the creator counts up. Creator 0 marks objects that belong to the
// room itself (scene identities present on every client from the start).

#include <cstdint>
#include <functional>

namespace skyduel::relay {

struct ObjectId {
  uint32_t creator = 0;
  uint32_t serial = 0;

  // Zero in both halves is the null id, never a real object.
  bool valid() const { return creator != 0 || serial != 0; }
  bool roomOwned() const { return creator == 0 && serial != 0; }
  uint64_t Packed() const { return (uint64_t{creator} << 32) | serial; }
  static ObjectId FromPacked(uint64_t v) {
    return {static_cast<uint32_t>(v >> 32), static_cast<uint32_t>(v)};
  }
  // A scene identity, numbered by the scene data.
  static ObjectId Scene(uint32_t viewId) { return {0, viewId}; }

  friend bool operator==(ObjectId, ObjectId) = default;
  friend auto operator<=>(ObjectId, ObjectId) = default;
};

}  // namespace skyduel::relay

template <>
struct std::hash<skyduel::relay::ObjectId> {
  size_t operator()(skyduel::relay::ObjectId id) const noexcept {
    return std::hash<uint64_t>{}(id.Packed());
  }
};
