// Packs every sprite of an asset folder into one PNG, row by row.
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>

namespace skyduel::tools {

struct ContactSheetOptions {
  std::filesystem::path assets;         // folder searched recursively for *.svg
  std::filesystem::path output;         // PNG written here
  double worldScale = 1.0;              // factor on the declared size of files under world/
  double uiScale = 1.0;                 // factor on every other file
  int maxWidth = 2400;                  // rows wrap at this width
  bool checker = true;                  // checkerboard behind each cell to show transparency
  std::uint32_t background = 0x8fc8e8;  // solid cell colour when checker is off
  std::string filter;                   // only paths containing this text
};

// Writes the sheet and prints one line per sprite: "index x y w h path".
// Returns the number of sprites that failed to load (each is reported on err).
int WriteContactSheet(const ContactSheetOptions& options, std::ostream& out, std::ostream& err);

}  // namespace skyduel::tools
