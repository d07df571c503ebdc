#pragma once
// A value to store: a JSON text built from the game's types. Objects keep
// their members in the order given, which is the order they are sent in.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace platform::cloud {

class Value {
 public:
  static Value Int(std::int32_t v);
  static Value Float(double v);
  static Value Bool(bool v);
  static Value String(std::string_view v);
  static Value Null();
  // Raw JSON; checked when sent ("bad-json" if it does not parse).
  static Value Json(std::string text);
  static Value Object(std::initializer_list<std::pair<std::string_view, Value>> members);

  const std::string& JsonText() const { return text_; }

 private:
  explicit Value(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

}  // namespace platform::cloud
