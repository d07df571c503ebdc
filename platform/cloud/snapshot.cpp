/*
 * Read-only views into a JSON tree. A snapshot holds a key, shared ownership of the whole tree and
 * a pointer to its own node, so children cost no copy of their data and stay valid after the
 * parent is gone. A null node stands for something absent, and the readers answer it with an empty
 * result instead of failing.
 */
#include "platform/cloud/snapshot.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "platform/cloud/snapshot_internal.h"

namespace platform::cloud {

// `node` must point into the tree owned by `data`, or be null.
Snapshot::Snapshot(std::string key, std::shared_ptr<const Data> data, const nlohmann::json* node)
    : key_(std::move(key)), data_(std::move(data)), node_(node) {}

Snapshot MakeSnapshot(std::string key, nlohmann::json value) {
  auto data = std::make_shared<Snapshot::Data>();
  data->root = std::move(value);
  // Taken before `data` is moved into the snapshot; the tree stays at the same address, as only
  // the owning pointer moves.
  const nlohmann::json* node = &data->root;
  return Snapshot(std::move(key), std::move(data), node);
}

Snapshot MakeQuerySnapshot(std::string key, const nlohmann::json& children) {
  auto data = std::make_shared<Snapshot::Data>();
  data->root = nlohmann::json::object();
  // Objects in nlohmann::json iterate sorted by key, so the query order is kept in a separate
  // list. For [["b",1],["a",2]] the list is b, a while the object gives a, b.
  data->ordered = true;
  if (children.is_array()) {
    for (const auto& pair : children) {
      // Entries that are not a pair with a text key are skipped, and the rest still count.
      if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string()) continue;
      const auto& k = pair[0].get_ref<const std::string&>();
      data->root[k] = pair[1];
      data->order.push_back(k);
    }
  }
  // A query without matches then looks the same as an absent value.
  if (data->root.empty()) data->root = nullptr;
  const nlohmann::json* node = &data->root;
  return Snapshot(std::move(key), std::move(data), node);
}

Snapshot Snapshot::FromJson(std::string key, std::string_view json) {
  auto j = nlohmann::json::parse(json, nullptr, false);
  if (j.is_discarded()) j = nullptr;
  return MakeSnapshot(std::move(key), std::move(j));
}

bool Snapshot::Exists() const {
  // An empty object counts as absent, while 0, false and "" exist.
  return node_ && !node_->is_null() && !(node_->is_object() && node_->empty());
}

Snapshot Snapshot::Child(std::string_view path) const {
  const nlohmann::json* node = node_;
  std::string last;
  size_t start = 0;
  // With `<=` an empty path or a trailing slash still gives one last, empty part. Empty parts stay
  // on the same node, so "a//b" finds what "a/b" does, but "a/" yields node a under an empty key.
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    std::string_view key = path.substr(
        start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    last = std::string(key);
    if (!key.empty()) {
      if (!node || !node->is_object()) {
        node = nullptr;
      } else {
        auto it = node->find(last);
        node = it == node->end() ? nullptr : &*it;
      }
    }
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  // A missing child keeps the key that was asked for and drops its hold on the tree.
  return Snapshot(std::move(last), node ? data_ : nullptr, node);
}

std::vector<Snapshot> Snapshot::Children() const {
  std::vector<Snapshot> out;
  if (!node_ || !node_->is_object()) return out;
  // The order list belongs to the root alone; deeper nodes share the same data but come in key
  // order.
  if (data_ && data_->ordered && node_ == &data_->root) {
    for (const auto& k : data_->order) out.emplace_back(k, data_, &node_->at(k));
    return out;
  }
  for (auto it = node_->begin(); it != node_->end(); ++it) out.emplace_back(it.key(), data_, &*it);
  return out;
}

std::size_t Snapshot::ChildrenCount() const {
  return node_ && node_->is_object() ? node_->size() : 0;
}

std::string Snapshot::ValueText() const {
  if (!Exists()) return "";
  if (node_->is_string()) return node_->get<std::string>();
  return node_->dump();
}

std::optional<std::string> Snapshot::AsString() const {
  if (!node_ || !node_->is_string()) return std::nullopt;
  return node_->get<std::string>();
}

std::optional<std::int32_t> Snapshot::AsInt() const {
  if (!node_) return std::nullopt;
  if (node_->is_number_integer()) {
    auto v = node_->get<std::int64_t>();
    // Compared in 64 bits before narrowing, so 3000000000 gives nothing instead of a wrapped
    // number.
    if (v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::int32_t>::max())
      return std::nullopt;
    return static_cast<std::int32_t>(v);
  }
  if (node_->is_string()) {
    const auto& s = node_->get_ref<const std::string&>();
    std::int32_t v = 0;
    // Parsing stops at the first character that does not fit, so the end is compared as well: "42"
    // gives 42, "42x" gives nothing.
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec == std::errc() && end == s.data() + s.size() && !s.empty()) return v;
  }
  return std::nullopt;
}

std::optional<float> Snapshot::AsFloat() const {
  if (!node_) return std::nullopt;
  if (node_->is_number()) return node_->get<float>();
  if (node_->is_string()) {
    const auto& s = node_->get_ref<const std::string&>();
    // `stof` throws on text that is no number or is out of range, which ends as no value. "1.5x"
    // uses 3 of 4 characters and is refused, as are "inf" and "nan".
    try {
      size_t used = 0;
      float v = std::stof(s, &used);
      if (used == s.size() && std::isfinite(v)) return v;
    } catch (...) {
    }
  }
  return std::nullopt;
}

std::optional<bool> Snapshot::AsBool() const {
  if (!node_ || !node_->is_boolean()) return std::nullopt;
  return node_->get<bool>();
}

std::string Snapshot::JsonText() const {
  if (!Exists()) return "null";
  // Invalid UTF-8 is replaced here, where the default setting of `dump` would throw.
  return node_->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace platform::cloud
