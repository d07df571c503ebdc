#include "engine/device/locale.h"

#include <cstdlib>

namespace engine {

Locale::Locale(std::string override) : selected_(std::move(override)) {
  if (!selected_.empty()) return;
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v && std::string(v) != "C" && std::string(v) != "POSIX") {
      selected_ = v;
      return;
    }
  }
  selected_ = "en_US";
}

}  // namespace engine
