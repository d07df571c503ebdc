#pragma once
// An immutable view of data read from the cloud: a node with its key, its
// value and its children (in key order, or in query order for a query
// result). A snapshot of an absent node exists() == false.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace platform::cloud {

class Snapshot {
 public:
  Snapshot() = default;
  // Parses JSON text; an unparsable text gives an absent snapshot.
  static Snapshot FromJson(std::string key, std::string_view json);

  bool Exists() const;
  const std::string& Key() const { return key_; }

  // `path` may hold several keys joined by "/".
  Snapshot Child(std::string_view path) const;
  bool HasChild(std::string_view path) const { return Child(path).Exists(); }
  std::vector<Snapshot> Children() const;
  std::size_t ChildrenCount() const;

  // Strings as they are, numbers in decimal, booleans as "true"/"false",
  // objects as JSON, "" when absent.
  std::string ValueText() const;
  std::optional<std::string> AsString() const;
  // A whole number in range, or text holding one.
  std::optional<std::int32_t> AsInt() const;
  // Any number, or text holding one.
  std::optional<float> AsFloat() const;
  std::optional<bool> AsBool() const;
  // The value as compact JSON, "null" when absent.
  std::string JsonText() const;

  // Internal: builds a snapshot over parsed data (used by the clients).
  struct Data;
  Snapshot(std::string key, std::shared_ptr<const Data> data, const nlohmann::json* node);

 private:
  std::string key_;
  std::shared_ptr<const Data> data_;  // keeps `node_` alive
  const nlohmann::json* node_ = nullptr;
};

}  // namespace platform::cloud
