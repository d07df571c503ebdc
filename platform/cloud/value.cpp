/*
 * Turns game values into finished JSON text; a Value holds only that text, so Object nests its
 * members by pasting their texts in unchanged.
 */
#include "platform/cloud/value.h"

#include <nlohmann/json.hpp>

namespace platform::cloud {

Value Value::Int(std::int32_t v) {
  return Value(std::to_string(v));
}
Value Value::Float(double v) {
  // NaN and infinity have no JSON form and come out as null.
  return Value(nlohmann::json(v).dump());
}
Value Value::Bool(bool v) {
  return Value(v ? "true" : "false");
}
Value Value::String(std::string_view v) {
  // Invalid UTF-8 is replaced here; the default handler would throw.
  return Value(nlohmann::json(std::string(v))
                   .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}
Value Value::Null() {
  return Value("null");
}
Value Value::Json(std::string text) {
  return Value(std::move(text));
}

Value Value::Object(std::initializer_list<std::pair<std::string_view, Value>> members) {
  std::string text = "{";
  for (const auto& [key, value] : members) {
    // Only the opening brace is there before the first member, so a longer text needs a comma.
    if (text.size() > 1) text += ',';
    text += nlohmann::json(std::string(key))
                .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    text += ':';
    text += value.JsonText();
  }
  text += '}';
  return Value(std::move(text));
}

}  // namespace platform::cloud
