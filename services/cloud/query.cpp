/*
 * Selects and orders the children of one node by the value each holds under a chosen key. RunQuery
 * and Matches share one range test, so a single child is judged as it would be within a whole
 * query. Both rest on CompareQueryValues, which ranks by kind first and looks at contents only for
 * numbers and strings.
 */
#include "services/cloud/query.h"

#include <algorithm>

namespace skyduel::cloud {
namespace {

int Rank(const Json* v) {
  // A missing child and a stored null rank alike, so both sort first and fall below a startAt that
  // is not null.
  if (!v || v->is_null()) return 0;
  if (v->is_boolean()) return v->get<bool>() ? 2 : 1;
  if (v->is_number()) return 3;
  if (v->is_string()) return 4;
  return 5;
}

const Json* ChildValue(const Json& child, const std::string& key) {
  if (!child.is_object()) return nullptr;
  auto it = child.find(key);
  return it == child.end() ? nullptr : &*it;
}

}  // namespace

int CompareQueryValues(const Json* a, const Json* b) {
  int ra = Rank(a), rb = Rank(b);
  if (ra != rb) return ra < rb ? -1 : 1;
  if (ra == 3) {
    double x = a->get<double>(), y = b->get<double>();
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  if (ra == 4) {
    int c = a->get_ref<const std::string&>().compare(b->get_ref<const std::string&>());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  // Booleans already differ by rank, and two objects count as equal, which leaves their order to
  // the key.
  return 0;
}

namespace {

bool InRange(const Query& query, const Json* v) {
  if (query.equalTo && CompareQueryValues(v, &*query.equalTo) != 0) return false;
  if (query.startAt && CompareQueryValues(v, &*query.startAt) < 0) return false;
  if (query.endAt && CompareQueryValues(v, &*query.endAt) > 0) return false;
  return true;
}

}  // namespace

bool Matches(const Query& query, const Json* child) {
  return child && InRange(query, ChildValue(*child, query.orderBy));
}

std::vector<std::pair<std::string, const Json*>> RunQuery(const Json* node, const Query& query) {
  std::vector<std::pair<std::string, const Json*>> out;
  if (!node || !node->is_object()) return out;
  struct Row {
    const std::string* key;
    const Json* child;
    const Json* orderValue;
  };
  std::vector<Row> rows;
  for (auto it = node->begin(); it != node->end(); ++it) {
    const Json* v = ChildValue(*it, query.orderBy);
    if (!InRange(query, v)) continue;
    rows.push_back({&it.key(), &*it, v});
  }
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    return CompareQueryValues(a.orderValue, b.orderValue) < 0;  // keys already ascending
  });
  out.reserve(rows.size());
  for (const auto& row : rows) out.emplace_back(*row.key, row.child);
  return out;
}

}  // namespace skyduel::cloud
