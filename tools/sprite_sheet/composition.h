// Draws sprites at given places on one canvas, to judge them together
// (a mock scene, controls over the sky, a dimmed icon, a plate stretched to its rect).
//
// Layout file, one command a line ('#' starts a comment):
//   canvas W H RRGGBB
//   sprite PATH CX CY SCALE [flip] [alpha=A]   centre at (CX, CY) in canvas px
//   tile PATH CX CY SCALE [alpha=A]             repeated left and right across the canvas
//   stretch PATH CX CY W H [alpha=A]            rasterised into a W x H px rect, as a UI image
// PATH is relative to the asset folder; SCALE multiplies the declared size.
#pragma once

#include <filesystem>
#include <ostream>

namespace skyduel::tools {

// Returns the number of lines that failed (each is reported on err).
int WriteComposition(const std::filesystem::path& assets, const std::filesystem::path& layout,
                     const std::filesystem::path& output, std::ostream& err);

}  // namespace skyduel::tools
