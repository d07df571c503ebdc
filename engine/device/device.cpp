/*
 * Passes screen-saver and browser requests to SDL. Both record the request before the headless
 * check, so the getters answer the same with or without a display.
 */
#include "engine/device/device.h"

#include "engine/core/log.h"

#include <SDL.h>

namespace engine {

void Device::SetScreenNeverSleeps(bool never) {
  neverSleep_ = never;
  if (headless_) return;
  if (never)
    SDL_DisableScreenSaver();
  else
    SDL_EnableScreenSaver();
}

bool Device::OpenUrl(const std::string& url) {
  // The match is case-sensitive and needs the full prefix; a refused address leaves lastUrl_ as it
  // was.
  if (!url.starts_with("https://") && !url.starts_with("http://")) {
    log::Warn("refusing to open \"{}\": only web addresses are opened", url);
    return false;
  }
  lastUrl_ = url;
  log::Info("opening {}", url);
  if (headless_) return true;
  if (SDL_OpenURL(url.c_str()) != 0) {
    log::Warn("cannot open {}: {}", url, SDL_GetError());
    return false;
  }
  return true;
}

std::string Device::platformName() const {
  return SDL_GetPlatform();
}

}  // namespace engine
