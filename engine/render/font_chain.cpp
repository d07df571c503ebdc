/*
 * Loads a list of fonts into memory, then tells which glyphs each has and measures or renders text
 * runs with SDL_ttf. The constructor adds one face per list entry, even one that fails to open, so
 * font indices match the list. Each usable face keeps one small font open for glyph queries.
 * Metrics, Measure and Render get theirs from Impl::Sized, which opens sizes on demand and closes
 * the least recently used. Open fonts read from their face's bytes, so those must outlive them.
 */
#include "engine/render/font_chain.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "engine/core/log.h"

namespace engine {

namespace {

namespace fs = std::filesystem;

// Fonts opened per size; a shrinking label visits a dozen sizes, so keep a few chains' worth.
constexpr size_t kMaxSizedFonts = 48;
// Whether a font has a glyph does not depend on size, so one small size answers for all.
constexpr int kCoverageSize = 16;

// An unreadable file gives an empty vector, which OpenFromMemory turns into null.
std::vector<unsigned char> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A path or a list of candidates; the first that exists.
fs::path FindFile(const nlohmann::json& paths, const fs::path& base) {
  std::vector<std::string> candidates;
  if (paths.is_string()) candidates.push_back(paths.get<std::string>());
  if (paths.is_array()) {
    for (const auto& p : paths) {
      if (p.is_string()) candidates.push_back(p.get<std::string>());
    }
  }
  for (const auto& candidate : candidates) {
    fs::path path = fs::path(candidate).is_absolute() ? fs::path(candidate) : base / candidate;
    std::error_code ec;
    // The error_code overload makes an inaccessible path count as missing instead of throwing.
    if (fs::is_regular_file(path, ec)) return path;
  }
  return {};
}

// SDL reads the bytes in place, so the vector must not be changed or freed until the font is
// closed.
TTF_Font* OpenFromMemory(const std::vector<unsigned char>& bytes, int pixelSize) {
  if (bytes.empty()) return nullptr;
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  if (!rw) return nullptr;
  return TTF_OpenFontRW(rw, 1, pixelSize);  // closes `rw`, never the bytes
}

}  // namespace

struct FontChain::Impl {
  struct Face {
    std::string name;
    std::vector<unsigned char> regular, bold;  // fonts read from memory stay valid while open
    float scale = 1.0f;                        // evens out how large scripts look side by side
    // Null marks a face that did not open; Sized and Provides then refuse it.
    TTF_Font* coverage = nullptr;
  };
  // One cached open font. `pixelSize` is the size asked for, before the face's scale, so that
  // lookups compare like with like.
  struct SizedFont {
    int face, pixelSize;
    bool bold;
    TTF_Font* font;
    uint64_t lastUse;
  };

  std::vector<Face> faces;
  std::vector<SizedFont> sized;
  // Counts uses rather than time; the entry with the smallest `lastUse` is the next to be closed.
  uint64_t useClock = 0;
  bool ttfReady = false;

  TTF_Font* Sized(int face, int pixelSize, bool bold);
  void SetScript(TTF_Font* font, std::string_view scriptTag);
};

// The cache owns the returned font, and a later call may close it, so callers use it at once and
// do not keep it.
TTF_Font* FontChain::Impl::Sized(int face, int pixelSize, bool bold) {
  if (face < 0 || face >= static_cast<int>(faces.size()) || !faces[face].coverage) return nullptr;
  for (SizedFont& s : sized) {
    if (s.face == face && s.pixelSize == pixelSize && s.bold == bold) {
      s.lastUse = ++useClock;
      return s.font;
    }
  }
  const Face& f = faces[face];
  const bool boldFile = bold && !f.bold.empty();
  // A request for 20 px at scale 1.25 opens at 25; the floor of 1 keeps tiny labels from rounding
  // to zero.
  const int scaled = std::max(1, static_cast<int>(std::lround(pixelSize * f.scale)));
  TTF_Font* font = OpenFromMemory(boldFile ? f.bold : f.regular, scaled);
  if (!font) {
    log::Error("font {} at {} px did not open: {}", f.name, pixelSize, TTF_GetError());
    return nullptr;
  }
  if (bold && !boldFile) TTF_SetFontStyle(font, TTF_STYLE_BOLD);
  TTF_SetFontDirection(font, TTF_DIRECTION_LTR);
  // Makes room only after the new font has opened, so a failed open costs no cached one.
  if (sized.size() >= kMaxSizedFonts) {
    auto oldest = sized.begin();
    for (auto it = sized.begin(); it != sized.end(); ++it) {
      if (it->lastUse < oldest->lastUse) oldest = it;
    }
    TTF_CloseFont(oldest->font);
    sized.erase(oldest);
  }
  sized.push_back({face, pixelSize, bold, font, ++useClock});
  return font;
}

void FontChain::Impl::SetScript(TTF_Font* font, std::string_view scriptTag) {
  // A tag that is not four characters falls back to "Zyyy", the code for common script. The copy
  // supplies the terminating zero that a string_view may lack.
  const std::string tag(scriptTag.size() == 4 ? scriptTag : std::string_view("Zyyy"));
  TTF_SetFontScriptName(font, tag.c_str());
}

FontChain::FontChain(const std::string& fontsListPath) : impl_(std::make_unique<Impl>()) {
  // SDL_ttf counts its users, so several chains (and the game) can init and quit it.
  impl_->ttfReady = TTF_Init() == 0;
  if (!impl_->ttfReady) {
    log::Error("SDL_ttf did not start: {}", TTF_GetError());
    // Returning early leaves the chain without faces, so ok() is false and every font index is out
    // of range.
    return;
  }
  std::ifstream in(fontsListPath, std::ios::binary);
  if (!in) {
    log::Error("font list {} cannot be read", fontsListPath);
    return;
  }
  // With exceptions off, malformed JSON comes back as a discarded value, tested next.
  nlohmann::json list = nlohmann::json::parse(in, nullptr, false);
  if (list.is_discarded() || !list.is_object() || !list.contains("fonts") ||
      !list["fonts"].is_array()) {
    log::Error("font list {} is not {{\"fonts\": [...]}}", fontsListPath);
    return;
  }
  const fs::path base = fs::path(fontsListPath).parent_path();
  for (const auto& entry : list["fonts"]) {
    Impl::Face face;
    face.name = entry.is_object() ? entry.value("name", std::string("?")) : std::string("?");
    fs::path regular =
        entry.is_object() ? FindFile(entry.value("regular", nlohmann::json()), base) : fs::path();
    if (regular.empty()) {
      log::Error("font list {}: no file found for font {}", fontsListPath, face.name);
    } else {
      face.regular = ReadFile(regular);
      face.coverage = OpenFromMemory(face.regular, kCoverageSize);
      if (!face.coverage) log::Error("font {} ({}) did not open", face.name, regular.string());
    }
    if (entry.is_object() && entry.contains("scale") && entry["scale"].is_number()) {
      // Out-of-range scales are pulled to the nearest limit: 3 becomes 2.
      face.scale = std::clamp(entry["scale"].get<float>(), 0.5f, 2.0f);
    }
    if (entry.is_object() && entry.contains("bold")) {
      fs::path bold = FindFile(entry["bold"], base);
      // If no bold file is found the bytes stay empty, and Sized emboldens the regular face
      // instead.
      if (!bold.empty()) face.bold = ReadFile(bold);
    }
    // Moving a vector hands over its buffer, so the coverage font's pointer into `regular` stays
    // valid here and when `faces` grows.
    impl_->faces.push_back(std::move(face));
  }
}

// Fonts are closed while SDL_ttf is still running and before impl_ frees their bytes. TTF_Quit
// runs only if this chain's TTF_Init succeeded, to keep the user count balanced.
FontChain::~FontChain() {
  for (auto& s : impl_->sized) TTF_CloseFont(s.font);
  for (auto& f : impl_->faces) {
    if (f.coverage) TTF_CloseFont(f.coverage);
  }
  if (impl_->ttfReady) TTF_Quit();
}

bool FontChain::ok() const {
  return !impl_->faces.empty() && impl_->faces[0].coverage;
}

int FontChain::FontCount() const {
  return static_cast<int>(impl_->faces.size());
}

bool FontChain::Provides(int font, char32_t codepoint) const {
  if (font < 0 || font >= FontCount()) return false;
  TTF_Font* coverage = impl_->faces[font].coverage;
  return coverage && TTF_GlyphIsProvided32(coverage, codepoint) != 0;
}

const std::string& FontChain::Name(int font) const {
  // Gives the returned reference something lasting to point to when the index is out of range.
  static const std::string kNone;
  return font >= 0 && font < FontCount() ? impl_->faces[font].name : kNone;
}

FontMetrics FontChain::Metrics(int font, int pixelSize, bool bold) {
  TTF_Font* f = impl_->Sized(font, pixelSize, bold);
  // Rough figures keep a layout going without a font: 20 px gives ascent 20 and descent 5.
  if (!f) return {pixelSize, pixelSize / 4, 0};
  FontMetrics m;
  m.ascent = TTF_FontAscent(f);
  // SDL_ttf reports descent as a negative number; FontMetrics holds it as a positive distance.
  m.descent = -TTF_FontDescent(f);
  // A line skip of 30 with ascent 22 and descent 6 leaves a gap of 2; a tighter skip counts as 0.
  m.lineGap = std::max(0, TTF_FontLineSkip(f) - (m.ascent + m.descent));
  return m;
}

int FontChain::Measure(int font, int pixelSize, bool bold, std::string_view scriptTag,
                       std::string_view utf8) {
  TTF_Font* f = impl_->Sized(font, pixelSize, bold);
  if (!f || utf8.empty()) return 0;
  // The font is shared through the cache and keeps the last run's script, so it is set before
  // every measurement.
  impl_->SetScript(f, scriptTag);
  int w = 0, h = 0;
  if (TTF_SizeUTF8(f, std::string(utf8).c_str(), &w, &h) != 0) return 0;
  return w;
}

// Returns an empty image when there is no font, no text or the rendering fails.
AlphaImage FontChain::Render(int font, int pixelSize, bool bold, std::string_view scriptTag,
                             std::string_view utf8) {
  AlphaImage image;
  TTF_Font* f = impl_->Sized(font, pixelSize, bold);
  if (!f || utf8.empty()) return image;
  impl_->SetScript(f, scriptTag);
  SDL_Surface* rendered =
      TTF_RenderUTF8_Blended(f, std::string(utf8).c_str(), SDL_Color{255, 255, 255, 255});
  if (!rendered) return image;
  // The loop below takes alpha from the top byte of each pixel, which holds only for ARGB8888.
  SDL_Surface* argb = rendered->format->format == SDL_PIXELFORMAT_ARGB8888
                          ? rendered
                          : SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ARGB8888, 0);
  if (argb) {
    SDL_LockSurface(argb);
    image.width = argb->w;
    image.height = argb->h;
    image.alpha.resize(static_cast<size_t>(argb->w) * argb->h);
    for (int y = 0; y < argb->h; ++y) {
      // Rows are found by pitch, in bytes, because SDL may pad them beyond the width; the output
      // is packed without padding.
      const auto* row = reinterpret_cast<const uint32_t*>(
          static_cast<const uint8_t*>(argb->pixels) + static_cast<size_t>(y) * argb->pitch);
      for (int x = 0; x < argb->w; ++x) {
        // A half-covered pixel 0x80FFFFFF gives 0x80, or 128.
        image.alpha[static_cast<size_t>(y) * argb->w + x] = static_cast<uint8_t>(row[x] >> 24);
      }
    }
    SDL_UnlockSurface(argb);
    // Without a conversion both pointers name the same surface, which must be freed only once,
    // below.
    if (argb != rendered) SDL_FreeSurface(argb);
  }
  SDL_FreeSurface(rendered);
  return image;
}

}  // namespace engine
