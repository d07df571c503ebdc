/*
 * Reads the tree under one service identity and turns changes into batches of compare-and-sets.
 * What an operation read becomes the expected side of its swaps, and a conflict hands the answer
 * and the next attempt number back to its retry callback. No state is kept between calls.
 */
#include "services/cloud/service_records.h"

#include "services/protocol/cloud/error_kinds.h"

namespace skyduel::cloud {
namespace {

const Identity kService{"", true};
// A change that keeps meeting other writes gives up.
constexpr int kMaxAttempts = 16;

}  // namespace

Json ReadAsService(const Database& database, const Path& path) {
  auto read = database.Peek(kService, path);
  return read ? Member(read.value(), "value") : Json();
}

// The returned callback moves `answer` out, so it works for one call only. A failed commit
// replaces even a successful result with the commit's error.
ServiceAnswer WhenDurable(Database& database, ServiceAnswer answer) {
  return [&database, answer = std::move(answer)](Result<Json> result) mutable {
    database.WhenDurable(
        [answer = std::move(answer), result = std::move(result)](const Status& s) mutable {
          answer(s ? std::move(result) : Result<Json>(s.error()));
        });
  };
}

WriteRequest Swap(Path path, Json expected, Json value) {
  return WriteRequest{WriteOp::CompareAndSet, std::move(path), std::move(value),
                      std::move(expected)};
}

void WriteAsService(Database& database, std::vector<WriteRequest> writes, Json result,
                    ServiceAnswer answer, int attempt, ServiceRetry retry) {
  database.WriteAll(
      kService, std::move(writes),
      [result = std::move(result), answer = std::move(answer), attempt, retry = std::move(retry)](
          Result<Json> written, Json) mutable {
        // Counting from 0, a conflict on attempt 14 retries as 15; on 15 it is answered, after 16
        // tries.
        if (written)
          answer(std::move(result));
        else if (written.error().kind == kind::kConflict && attempt + 1 < kMaxAttempts)
          retry(std::move(answer), attempt + 1);
        else
          answer(written.error());
      });
}

}  // namespace skyduel::cloud
