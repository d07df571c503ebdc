#pragma once
// A value or an error, for code paths where failure is an expected outcome
// (network answers, storage calls). Errors are values; nothing here throws.

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace skyduel {

// The error half: a machine-readable kind (stable strings such as
// "wrong-password" or "conflict") and a human-readable detail for logs.
struct Error {
  std::string kind;
  std::string message;
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    assert(ok());
    return std::get<0>(v_);
  }
  const T& value() const& {
    assert(ok());
    return std::get<0>(v_);
  }
  T&& value() && {
    assert(ok());
    return std::get<0>(std::move(v_));
  }
  const Error& error() const {
    assert(!ok());
    return std::get<1>(v_);
  }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

 private:
  std::variant<T, Error> v_;
};

// Result of an operation that yields nothing but success or an error.
struct Ok {};
using Status = Result<Ok>;

inline Error MakeError(std::string kind, std::string message = {}) {
  return Error{std::move(kind), std::move(message)};
}

}  // namespace skyduel
