#pragma once
// Building snapshots from protocol data; for the clients' .cpp files only.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/cloud/snapshot.h"

namespace platform::cloud {

struct Snapshot::Data {
  nlohmann::json root;
  std::vector<std::string> order;  // query results: the root's children in query order
  bool ordered = false;
};

Snapshot MakeSnapshot(std::string key, nlohmann::json value);
// `children` is [[key, value], ...] as a query answers.
Snapshot MakeQuerySnapshot(std::string key, const nlohmann::json& children);

}  // namespace platform::cloud
