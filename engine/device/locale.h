#pragma once
// The selected locale: the override given at start, else the environment,
// else English.

#include <string>

namespace engine {

class Locale {
 public:
  explicit Locale(std::string override = {});
  // For example "ru_RU".
  const std::string& Selected() const { return selected_; }

 private:
  std::string selected_;
};

}  // namespace engine
