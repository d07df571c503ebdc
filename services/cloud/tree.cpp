/*
 * Reads and edits a JSON tree by path, and flattens it to path-and-value rows and back. Replace
 * normalizes a value before ReplaceAt walks down with it, so null means removal, and a branch this
 * empties is pruned on the way back up. Lookups treat null and empty objects as absent too.
 */
#include "services/cloud/tree.h"

namespace skyduel::cloud {

Json Normalized(Json value) {
  if (!value.is_object()) return value;
  Json out = Json::object();
  for (auto& [key, child] : value.items()) {
    Json c = Normalized(std::move(child));
    if (!c.is_null()) out[key] = std::move(c);
  }
  return out.empty() ? Json() : out;
}

const Json* Find(const Json& root, const Path& path) {
  const Json* node = &root;
  for (const auto& key : path) {
    if (!node->is_object()) return nullptr;
    auto it = node->find(key);
    if (it == node->end()) return nullptr;
    node = &*it;
  }
  if (node->is_null() || (node->is_object() && node->empty())) return nullptr;
  return node;
}

Json ValueAt(const Json& root, const Path& path) {
  const Json* node = Find(root, path);
  return node ? *node : Json();
}

namespace {

// Returns true when `node` became empty and should be pruned by its parent.
bool ReplaceAt(Json& node, const Path& path, size_t depth, Json& value) {
  if (depth == path.size()) {
    node = std::move(value);
    return node.is_null();
  }
  if (!node.is_object()) {
    // Removing something below a scalar changes nothing; the scalar stays.
    if (value.is_null()) return node.is_null();
    node = Json::object();
  }
  auto it = node.find(path[depth]);
  if (it == node.end()) {
    if (value.is_null()) return false;
    it = node.emplace(path[depth], Json()).first;
  }
  // Removing a/b from {"a":{"b":1},"c":2} empties a, which is erased in turn, leaving {"c":2}.
  if (ReplaceAt(*it, path, depth + 1, value)) node.erase(it);
  return node.empty();
}

void Collect(const Json& value, std::string& at, std::vector<std::pair<std::string, Json>>& out) {
  if (value.is_null()) return;
  if (!value.is_object()) {
    out.emplace_back(at, value);
    return;
  }
  for (const auto& [key, child] : value.items()) {
    // One buffer serves the whole walk; cutting it back to the mark removes this key before the
    // next sibling adds its own.
    size_t mark = at.size();
    if (!at.empty()) at += '/';
    at += key;
    Collect(child, at, out);
    at.resize(mark);
  }
}

}  // namespace

void Replace(Json& root, const Path& path, Json value) {
  value = Normalized(std::move(value));
  // Removing the last value leaves the root an empty object, not null.
  if (ReplaceAt(root, path, 0, value)) root = Json::object();
}

bool ScalarAbove(const Json& root, const Path& path) {
  const Json* node = &root;
  // Stops before the last key, as a scalar at the path itself is not above it.
  for (size_t i = 0; i + 1 < path.size(); ++i) {
    auto it = node->find(path[i]);
    if (it == node->end()) return false;
    node = &*it;
    if (!node->is_object()) return !node->is_null();
  }
  return false;
}

std::size_t TextSize(const Json& value) {
  if (value.is_string()) return value.get_ref<const std::string&>().size() + 2;
  if (!value.is_object()) return 8;
  std::size_t size = 2;
  // An estimate: {"a":"bc"} counts 2 + 1 + 4 + 4 = 11 against 10 real characters, and escapes are
  // not counted.
  for (const auto& [key, child] : value.items()) size += key.size() + 4 + TextSize(child);
  return size;
}

void CollectLeaves(const Json& value, const Path& at,
                   std::vector<std::pair<std::string, Json>>& out) {
  std::string text = JoinPath(at);
  Collect(value, text, out);
}

Json TreeFromLeaves(const std::vector<std::pair<std::string, Json>>& leaves) {
  Json root = Json::object();
  for (const auto& [text, value] : leaves) {
    auto path = ParsePath(text);
    if (!path) continue;  // rows are written by us; a damaged one is skipped
    // When two rows share a path, the later one wins.
    Replace(root, path.value(), value);
  }
  return root;
}

}  // namespace skyduel::cloud
