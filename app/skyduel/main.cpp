/*
 * Passes argv to the option parser, stops at once when that yields an exit code, and otherwise
 * prints the message texts or runs the game.
 */
#include "app/skyduel/options.h"
#include "app/skyduel/run.h"
#include "engine/device/locale.h"
#include "game/text/messages_json.h"

#include <iostream>

int main(int argc, char** argv) {
  app::Options options;
  if (int code = app::ParseOptions(argc, argv, options); code >= 0) return code;
  if (options.messagesCommand) {
    engine::Locale locale(options.locale.empty() ? std::nullopt : std::optional(options.locale));
    return game::text::PrintMessagesJson(locale, std::cout);
  }
  return app::Run(options);
}
