/*
 * Turns the operator's text into a checked list of endpoints, or into one error at the first bad
 * entry. ReadNodeListFile loads a bounded file and hands its text to ParseNodeList, which skips
 * separators and comments, cuts out an entry and tests it before adding it in listed order. Empty
 * text gives an empty list, not an error.
 */
#include "services/relay/node_list.h"

#include <algorithm>
#include <fstream>

#include "services/protocol/relay/wire_limits.h"

namespace skyduel::relay {
namespace {

constexpr size_t kMaxFileBytes = 64 * 1024;

bool IsSeparator(char c) {
  return c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

Result<std::vector<Endpoint>> ParseNodeList(std::string_view text) {
  std::vector<Endpoint> nodes;
  size_t i = 0;
  while (i < text.size()) {
    if (IsSeparator(text[i])) {
      ++i;
      continue;
    }
    if (text[i] == '#') {
      i = text.find('\n', i);
      if (i == std::string_view::npos) break;
      continue;
    }
    // A '#' ends an entry even with no space before it: "a:1#old" yields "a:1", and the next pass
    // skips the rest as a comment.
    size_t end = i;
    while (end < text.size() && !IsSeparator(text[end]) && text[end] != '#') ++end;
    const std::string_view entry = text.substr(i, end - i);
    i = end;
    auto endpoint = ParseEndpoint(entry);
    if (!endpoint) return MakeError("bad-node-list", endpoint.error().message);
    // Duplicates are compared in this printed form, so two spellings that print alike count as one
    // node.
    const std::string name = endpoint.value().ToString();
    if (endpoint.value().port == 0)
      return MakeError("bad-node-list", "node " + name + " names no port");
    if (name.size() > kMaxEndpointLength)
      return MakeError("bad-node-list", "node " + std::string(entry.substr(0, 32)) +
                                            "... is longer than " +
                                            std::to_string(kMaxEndpointLength) + " characters");
    if (std::any_of(nodes.begin(), nodes.end(),
                    [&](const Endpoint& n) { return n.ToString() == name; }))
      return MakeError("bad-node-list", "node " + name + " is listed twice");
    if (nodes.size() == kMaxNodes)
      return MakeError("bad-node-list",
                       "more than " + std::to_string(kMaxNodes) + " nodes are listed");
    nodes.push_back(std::move(endpoint).value());
  }
  return nodes;
}

Result<std::vector<Endpoint>> ReadNodeListFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return MakeError("bad-node-list", "cannot read " + path);
  std::string text;
  // One byte over the limit tells a full file from an oversized one: 65536 bytes are accepted,
  // 65537 are refused without reading further.
  text.resize(kMaxFileBytes + 1);
  in.read(text.data(), std::streamsize(text.size()));
  text.resize(size_t(in.gcount()));
  if (text.size() > kMaxFileBytes)
    return MakeError("bad-node-list",
                     path + " is over " + std::to_string(kMaxFileBytes / 1024) + " KiB");
  auto nodes = ParseNodeList(text);
  if (!nodes) return MakeError("bad-node-list", path + ": " + nodes.error().message);
  return nodes;
}

}  // namespace skyduel::relay
