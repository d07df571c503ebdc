// Loads an SVG sprite the way the game does: the root width/height are
// rewritten in memory to the wanted pixel size, then SDL2_image rasterises it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct SDL_Surface;

namespace skyduel::tools {

struct SvgSize {
  double width = 0;
  double height = 0;
};

// The width/height attributes of the root <svg> element, if both are present.
std::optional<SvgSize> ReadSvgSize(std::string_view svg);

// Returns the document with the root's width/height set to the given pixels,
// or nothing when the root element or one of the two attributes is missing.
std::optional<std::string> RewriteSvgSize(std::string_view svg, int width, int height);

// Rasterises the document at its declared size times scale (at least 1 px).
// Returns null and fills error on failure; the caller frees the surface.
SDL_Surface* LoadSvgScaled(const std::string& svg, double scale, std::string& error);

// Rasterises the document at width x height pixels, stretched like a UI image
// drawn into a rect of another aspect. Returns null and fills error on failure.
SDL_Surface* LoadSvgSized(const std::string& svg, int width, int height, std::string& error);

}  // namespace skyduel::tools
