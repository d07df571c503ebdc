#pragma once

#include "app/skyduel/options.h"

namespace app {

// Runs the game (a window, or headless) until a stop condition; the exit code.
int Run(const Options& options);

}  // namespace app
