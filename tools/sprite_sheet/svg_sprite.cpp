/*
 * Turns SVG text into a surface of an exact pixel size by editing the root tag and letting
 * SDL2_image draw the edited copy. Reading and rewriting the size share one text scan, which finds
 * the root tag and then the two attributes as offsets into the original string. The scaled loader
 * works out a pixel size and hands over to the sized loader, which does the rewriting and
 * rasterising. No XML tree is built, and text outside the two values passes through unchanged.
 */
#include "tools/sprite_sheet/svg_sprite.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace skyduel::tools {
namespace {

struct AttributeSpan {
  size_t valueBegin = 0;
  size_t valueEnd = 0;
};

// Finds the root element's opening tag: [begin, end) of "<svg ... >".
std::optional<std::pair<size_t, size_t>> FindRootTag(std::string_view svg) {
  size_t pos = 0;
  while ((pos = svg.find("<svg", pos)) != std::string_view::npos) {
    const size_t after = pos + 4;
    // White space or '>' must follow, so a longer element name that merely begins with "<svg" is
    // skipped. The bounds test comes first to keep svg[after] in range.
    if (after < svg.size() &&
        (std::isspace(static_cast<unsigned char>(svg[after])) || svg[after] == '>')) {
      const size_t end = svg.find('>', after);
      if (end == std::string_view::npos) return std::nullopt;
      return std::make_pair(pos, end);
    }
    pos = after;
  }
  return std::nullopt;
}

// Finds name="value" inside the tag, matching whole attribute names only
// (so "width" never matches "stroke-width").
std::optional<AttributeSpan> FindAttribute(std::string_view svg, size_t begin, size_t end,
                                           std::string_view name) {
  size_t pos = begin;
  while ((pos = svg.find(name, pos)) != std::string_view::npos && pos < end) {
    // The tag begins with '<', which neither attribute name starts with, so pos is past begin and
    // svg[pos - 1] is in range.
    const bool startsName = std::isspace(static_cast<unsigned char>(svg[pos - 1]));
    size_t cursor = pos + name.size();
    while (cursor < end && std::isspace(static_cast<unsigned char>(svg[cursor]))) ++cursor;
    if (startsName && cursor < end && svg[cursor] == '=') {
      ++cursor;
      while (cursor < end && std::isspace(static_cast<unsigned char>(svg[cursor]))) ++cursor;
      if (cursor >= end || (svg[cursor] != '"' && svg[cursor] != '\'')) return std::nullopt;
      const char quote = svg[cursor];
      // The value ends at the same kind of quote that opened it, and the span returned excludes
      // both quotes.
      const size_t close = svg.find(quote, cursor + 1);
      if (close == std::string_view::npos || close > end) return std::nullopt;
      return AttributeSpan{cursor + 1, close};
    }
    pos += name.size();
  }
  return std::nullopt;
}

}  // namespace

std::optional<SvgSize> ReadSvgSize(std::string_view svg) {
  const auto tag = FindRootTag(svg);
  if (!tag) return std::nullopt;
  const auto w = FindAttribute(svg, tag->first, tag->second, "width");
  const auto h = FindAttribute(svg, tag->first, tag->second, "height");
  if (!w || !h) return std::nullopt;
  const std::string ws(svg.substr(w->valueBegin, w->valueEnd - w->valueBegin));
  const std::string hs(svg.substr(h->valueBegin, h->valueEnd - h->valueBegin));
  char* wEnd = nullptr;
  char* hEnd = nullptr;
  const SvgSize size{std::strtod(ws.c_str(), &wEnd), std::strtod(hs.c_str(), &hEnd)};
  // strtod stops at the first character it cannot use, so "64px" reads as 64, while "auto" leaves
  // the end pointer at the start and is refused, as are zero and negative sizes.
  if (wEnd == ws.c_str() || hEnd == hs.c_str() || size.width <= 0 || size.height <= 0)
    return std::nullopt;
  return size;
}

std::optional<std::string> RewriteSvgSize(std::string_view svg, int width, int height) {
  const auto tag = FindRootTag(svg);
  if (!tag) return std::nullopt;
  const auto w = FindAttribute(svg, tag->first, tag->second, "width");
  const auto h = FindAttribute(svg, tag->first, tag->second, "height");
  if (!w || !h) return std::nullopt;
  // Replace the later attribute first so the earlier span stays valid.
  std::pair<AttributeSpan, int> edits[] = {{*w, width}, {*h, height}};
  if (edits[0].first.valueBegin < edits[1].first.valueBegin) std::swap(edits[0], edits[1]);
  std::string out(svg);
  for (const auto& [span, value] : edits) {
    out.replace(span.valueBegin, span.valueEnd - span.valueBegin, std::to_string(value));
  }
  return out;
}

SDL_Surface* LoadSvgScaled(const std::string& svg, double scale, std::string& error) {
  const auto size = ReadSvgSize(svg);
  if (!size) {
    error = "root <svg> lacks a numeric width or height";
    return nullptr;
  }
  // A 25 px side at scale 0.5 gives 12.5 and rounds to 13; a 3 px side at 0.1 rounds to 0 and is
  // raised to 1, the least LoadSvgSized accepts.
  const int width = std::max(1, static_cast<int>(std::lround(size->width * scale)));
  const int height = std::max(1, static_cast<int>(std::lround(size->height * scale)));
  return LoadSvgSized(svg, width, height, error);
}

SDL_Surface* LoadSvgSized(const std::string& svg, int width, int height, std::string& error) {
  if (width < 1 || height < 1) {
    error = "size must be at least 1 x 1 px";
    return nullptr;
  }
  const auto resized = RewriteSvgSize(svg, width, height);
  if (!resized) {
    error = "root <svg> lacks a width or height to rewrite";
    return nullptr;
  }
  // SDL reads this memory in place without copying it, so resized must stay alive until the load
  // has finished.
  SDL_RWops* rw = SDL_RWFromConstMem(resized->data(), static_cast<int>(resized->size()));
  if (!rw) {
    error = SDL_GetError();
    return nullptr;
  }
  SDL_Surface* surface = IMG_LoadSVG_RW(rw);
  // IMG_LoadSVG_RW does not close the stream, so it is closed here before the result is tested,
  // which covers success and failure alike.
  SDL_RWclose(rw);
  if (!surface) {
    error = IMG_GetError();
    return nullptr;
  }
  return surface;
}

}  // namespace skyduel::tools
