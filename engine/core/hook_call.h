#pragma once
// Runs one hook of one component. A fault inside game code (a removed
// object dereferenced, say) is logged against the hook and the frame goes on.

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"

#include <exception>

namespace engine {

template <class F>
void CallHook(Component& c, const char* hook, F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    log::Error("{}.{} on \"{}\": {}", c.TypeName(), hook, c.gameObject().name(), e.what());
  }
}

}  // namespace engine
