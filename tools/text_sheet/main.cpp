// Draws every message and scene text in every language on one sheet.

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/command_line/command_line.h"
#include "engine/render/text_rasterizer.h"
#include "engine/scene/string_table.h"
#include "game/text/text.h"

namespace {

// One line of the sheet. The texts stand in the order of Options::languages, and drawing relies on
// that to match each text to its column header.
struct Row {
  std::string label;
  std::vector<std::string> texts;  // one per shown language
};

struct Options {
  // Relative to the working directory, unlike the two paths below, which are built from the source
  // folder by joining string literals; the macro must therefore expand to a literal.
  std::string out = "build/text_sheet.png";
  std::string fonts = SKYDUEL_SOURCE_DIR "/assets/fonts/fonts.json";
  std::string textDir = SKYDUEL_SOURCE_DIR "/assets/text";
  std::vector<std::string> languages{game::text::kLanguageKeys.begin(),
                                     game::text::kLanguageKeys.end()};
  float size = 18;
  int cellWidth = 250;
};

// -1 to go on, else the exit code to stop with.
int ParseOptions(int argc, char** argv, Options& options) {
  namespace cl = skyduel::command_line;
  CLI::App app{"text_sheet: every message and scene text in every language on one PNG"};
  cl::Configure(app, "text_sheet");
  app.add_option("--out", options.out, "the PNG to write");
  app.add_option("--fonts", options.fonts, "the font list")->check(CLI::ExistingFile);
  app.add_option("--text", options.textDir, "the folder of scene texts")
      ->check(CLI::ExistingDirectory);
  app.add_option("--languages", options.languages, "language keys to show, e.g. Ru,En")
      ->delimiter(',')
      ->check(CLI::IsMember(std::vector<std::string>(game::text::kLanguageKeys.begin(),
                                                     game::text::kLanguageKeys.end())));
  app.add_option("--size", options.size, "text size in pixels")->check(cl::NumberIn(4, 200));
  app.add_option("--cell", options.cellWidth, "width of a language's column in pixels")
      ->transform(cl::WholeNumberIn(40, 4000));
  return cl::Parse(app, argc, argv);
}

// Gathers the compiled-in message tables first, then the loaded scene texts, whose labels carry a
// leading "@" to tell them apart. The string table must be loaded before this runs.
std::vector<Row> CollectRows(const Options& options, const engine::StringTable& table) {
  std::vector<Row> rows;
  // Each entry gives one row labelled "table.key", with one text for each chosen language.
  const auto addTable = [&](const char* name, std::span<const game::text::MessageEntry> entries) {
    for (const auto& entry : entries) {
      Row row{std::string(name) + "." + std::string(entry.key), {}};
      for (const auto& language : options.languages) {
        row.texts.emplace_back(entry.texts->For(language));
      }
      rows.push_back(std::move(row));
    }
  };
  addTable("Translator", game::text::Translator::Messages());
  addTable("Tranlator", game::text::Tranlator::Messages());
  addTable("TranlatorCraft", game::text::TranlatorCraft::Messages());
  for (const std::string& key : table.Keys()) {
    Row row{"@" + key, {}};
    for (const auto& language : options.languages) {
      const std::string* text = table.Find(key, language);
      // A key without a text in this language still fills its cell, so later columns do not shift
      // left. It is not added to the missing glyph count, which decides the exit code.
      row.texts.push_back(text ? *text : "(missing)");
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// Paints white-on-transparent text in `color` over the sheet.
void Blit(SDL_Surface* sheet, const engine::TextImage& image, int left, int top, SDL_Color color) {
  // Writes to the pixel memory directly, so the caller must hold the surface lock, and the sheet
  // must have four bytes per pixel in R, G, B, A order.
  auto* pixels = static_cast<uint8_t*>(sheet->pixels);
  for (int y = 0; y < image.height; ++y) {
    const int py = top + y;
    // Parts of the image that fall outside the sheet are skipped pixel by pixel, which also makes
    // negative positions harmless.
    if (py < 0 || py >= sheet->h) continue;
    for (int x = 0; x < image.width; ++x) {
      const int px = left + x;
      if (px < 0 || px >= sheet->w) continue;
      uint8_t src[4];
      std::memcpy(src, &image.pixels[static_cast<size_t>(y) * image.width + x], 4);
      uint8_t* dst = pixels + static_cast<size_t>(py) * sheet->pitch + static_cast<size_t>(px) * 4;
      // Only the glyph's alpha is used; its own colour is ignored in favour of `color`. With alpha
      // 128, a channel of 255 over 28 becomes (255 * 128 + 28 * 127) / 255 = 141. The sheet's
      // alpha byte is left alone and stays at the 255 set by the background fill.
      const int a = src[3];
      dst[0] = static_cast<uint8_t>((color.r * a + dst[0] * (255 - a)) / 255);
      dst[1] = static_cast<uint8_t>((color.g * a + dst[1] * (255 - a)) / 255);
      dst[2] = static_cast<uint8_t>((color.b * a + dst[2] * (255 - a)) / 255);
    }
  }
}

void FillRect(SDL_Surface* sheet, int x, int y, int w, int h, SDL_Color color) {
  SDL_Rect rect{x, y, w, h};
  SDL_FillRect(sheet, &rect, SDL_MapRGBA(sheet->format, color.r, color.g, color.b, 255));
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (int code = ParseOptions(argc, argv, options); code >= 0) return code;

  engine::TextRasterizer rasterizer(options.fonts);
  if (!rasterizer.ok()) {
    std::fprintf(stderr, "text_sheet: the fonts of %s did not open\n", options.fonts.c_str());
    return 1;
  }
  engine::StringTable table;
  table.Load(options.textDir);
  const std::vector<Row> rows = CollectRows(options, table);

  constexpr int kPad = 6, kLabelWidth = 300;
  // Wrapping leaves the padding free on both sides: a 250 px column gives text 238 px, and the 300
  // px label column gives 288.
  engine::TextStyle cellStyle{.pixelSize = options.size,
                              .align = engine::TextAlign::Left,
                              .maxWidth = options.cellWidth - 2 * kPad};
  engine::TextStyle labelStyle = cellStyle;
  labelStyle.pixelSize = options.size * 0.7f;
  labelStyle.maxWidth = kLabelWidth - 2 * kPad;
  engine::TextStyle headerStyle = cellStyle;
  headerStyle.bold = true;

  // Render first to know each row's height.
  std::vector<std::vector<engine::TextImage>> images;
  std::vector<int> heights;
  std::vector<engine::TextImage> header;
  int headerHeight = 0;
  // The header is as tall as its tallest language name plus padding above and below, since names
  // can differ in height.
  for (const auto& language : options.languages) {
    header.push_back(rasterizer.Render(language, headerStyle));
    headerHeight = std::max(headerHeight, header.back().height + 2 * kPad);
  }
  int missing = 0;
  for (const Row& row : rows) {
    // Cell 0 is the label and the language texts follow from 1, an offset the drawing loop has to
    // undo.
    std::vector<engine::TextImage> cells{rasterizer.Render(row.label, labelStyle)};
    int height = cells[0].height;
    for (const std::string& text : row.texts) {
      // Only the texts are checked, not the labels. A glyph absent from several cells is reported
      // and counted for each of them.
      for (char32_t cp : rasterizer.MissingGlyphs(text)) {
        std::fprintf(stderr, "%s: no font has U+%04X\n", row.label.c_str(),
                     static_cast<unsigned>(cp));
        ++missing;
      }
      cells.push_back(rasterizer.Render(text, cellStyle));
      height = std::max(height, cells.back().height);
    }
    images.push_back(std::move(cells));
    // The tallest cell sets the row height, so a text that wraps to several lines in one language
    // makes room for itself across the whole row.
    heights.push_back(height + 2 * kPad);
  }

  // With two languages and the default cell width this is 300 + 2 * 250 = 800 px.
  const int width = kLabelWidth + options.cellWidth * static_cast<int>(options.languages.size());
  int height = headerHeight;
  for (int h : heights) height += h;
  SDL_Surface* sheet = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
  if (!sheet) {
    std::fprintf(stderr, "text_sheet: no %dx%d surface: %s\n", width, height, SDL_GetError());
    return 1;
  }
  const SDL_Color background{28, 36, 52, 255}, stripe{36, 46, 66, 255}, grid{70, 84, 110, 255};
  const SDL_Color textColor{255, 255, 255, 255}, labelColor{160, 180, 210, 255};
  FillRect(sheet, 0, 0, width, height, background);
  // Blit needs the lock for its direct writes, while the fills go through SDL with the lock
  // released. The row loop therefore starts and ends locked, and unlocks only around its fills.
  SDL_LockSurface(sheet);
  for (size_t c = 0; c < header.size(); ++c) {
    Blit(sheet, header[c], kLabelWidth + static_cast<int>(c) * options.cellWidth + kPad, kPad,
         labelColor);
  }
  int y = headerHeight;
  for (size_t r = 0; r < images.size(); ++r) {
    SDL_UnlockSurface(sheet);
    // The stripe goes down before the grid line and the text, as it would cover them otherwise.
    // Even rows get it, so the first row stands out from the plain header.
    if (r % 2 == 0) FillRect(sheet, 0, y, width, heights[r], stripe);
    FillRect(sheet, 0, y, width, 1, grid);
    SDL_LockSurface(sheet);
    Blit(sheet, images[r][0], kPad, y + kPad, labelColor);
    for (size_t c = 1; c < images[r].size(); ++c) {
      // Cell c belongs to language c - 1, because cell 0 holds the label: with 250 px columns,
      // cell 2 starts at 300 + 250 = 550.
      const int x = kLabelWidth + static_cast<int>(c - 1) * options.cellWidth;
      Blit(sheet, images[r][c], x + kPad, y + kPad, textColor);
    }
    y += heights[r];
  }
  SDL_UnlockSurface(sheet);
  const int saved = IMG_SavePNG(sheet, options.out.c_str());
  SDL_FreeSurface(sheet);
  if (saved != 0) {
    std::fprintf(stderr, "text_sheet: cannot write %s: %s\n", options.out.c_str(), IMG_GetError());
    return 1;
  }
  std::printf("%s: %zu rows x %zu languages, %d missing glyphs\n", options.out.c_str(), rows.size(),
              options.languages.size(), missing);
  // Missing glyphs fail the run even though the PNG has been written, so a script can notice the
  // gap and a person can still look at the sheet.
  return missing == 0 ? 0 : 1;
}
