#pragma once
// Generated child keys: 8 characters of milliseconds and 12 random ones, in
// an alphabet whose ASCII order is its numeric order, so that keys sort in
// the order they were made. Two keys in one millisecond count upwards.

#include <array>
#include <cstdint>
#include <string>

namespace skyduel::cloud {

class PushIdGenerator {
 public:
  // Not thread-safe; the database calls it under its write lock.
  std::string Next(std::int64_t unixMillis);

 private:
  std::int64_t lastMillis_ = -1;
  std::array<int, 12> lastRandom_{};
};

}  // namespace skyduel::cloud
