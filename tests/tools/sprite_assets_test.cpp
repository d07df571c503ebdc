// Every sprite must load through the same SDL2_image path the game uses and
// stay within what its SVG loader understands.
#include <SDL.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tools/sprite_sheet/surface_ops.h"
#include "tools/sprite_sheet/svg_sprite.h"

namespace skyduel::tools {
namespace {

const std::filesystem::path kSprites =
    std::filesystem::path(SKYDUEL_SOURCE_DIR) / "assets" / "sprites";

// Yields paths relative to kSprites with forward slashes. They are sorted because directory
// iteration has no fixed order, and the tests should be listed alike on each machine. A missing
// folder gives an empty list instead of the exception the iterator would throw.
std::vector<std::string> AllSprites() {
  std::vector<std::string> files;
  if (!std::filesystem::exists(kSprites)) return files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(kSprites)) {
    if (entry.path().extension() == ".svg")
      files.push_back(std::filesystem::relative(entry.path(), kSprites).generic_string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// RGBA32 puts the bytes in memory as R, G, B, A on either byte order, so alpha is at offset 3.
// Rows are stepped by `pitch` because they may be padded. A failed conversion counts as nothing
// visible; the caller keeps its own surface.
bool HasVisiblePixel(SDL_Surface* surface) {
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
  if (!rgba) return false;
  bool visible = false;
  const auto* pixels = static_cast<const Uint8*>(rgba->pixels);
  for (int y = 0; y < rgba->h && !visible; ++y) {
    for (int x = 0; x < rgba->w && !visible; ++x) visible = pixels[y * rgba->pitch + x * 4 + 3] > 0;
  }
  SDL_FreeSurface(rgba);
  return visible;
}

class SpriteFileTest : public ::testing::TestWithParam<std::string> {
 protected:
  std::string Text() const { return ReadFile(kSprites / GetParam()); }
};

TEST_P(SpriteFileTest, UsesOnlyWhatTheLoaderSupports) {
  // The closing character class makes the whole tag name match: `<use ` and `<use/` are caught,
  // `<user>` is not. This is a plain text search, so a tag inside an XML comment fails too. The
  // regex is static to be compiled once, not for each sprite.
  static const std::regex kUnsupported(
      R"(<(text|filter|mask|clipPath|pattern|use|symbol|style|image|foreignObject)[\s>/])");
  EXPECT_FALSE(std::regex_search(Text(), kUnsupported));
}

TEST_P(SpriteFileTest, DefinesEveryGradientBeforeItsUse) {
  // The loader resolves url(#id) while parsing, so a later definition is lost.
  const std::string text = Text();
  static const std::regex kReference(R"(url\(#([A-Za-z0-9_-]+)\))");
  // The matches point into `text`, so it must be a named local that outlives the iterator, not a
  // temporary.
  for (auto it = std::sregex_iterator(text.begin(), text.end(), kReference);
       it != std::sregex_iterator(); ++it) {
    // Finds the first definition in the text: for `url(#sky)` at offset 400, `id="sky"` must begin
    // before 400. Only double-quoted ids are found.
    const auto definition = text.find("id=\"" + (*it)[1].str() + "\"");
    EXPECT_TRUE(definition != std::string::npos && definition < static_cast<size_t>(it->position()))
        << "#" << (*it)[1].str() << " is used before it is defined";
  }
}

TEST_P(SpriteFileTest, ViewBoxKeepsTheDeclaredAspect) {
  const std::string text = Text();
  const auto size = ReadSvgSize(text);
  ASSERT_TRUE(size);
  static const std::regex kViewBox(
      R"(viewBox="\s*([-\d.]+)\s+([-\d.]+)\s+([\d.]+)\s+([\d.]+)\s*")");
  std::smatch match;
  ASSERT_TRUE(std::regex_search(text, match, kViewBox));
  // Groups 1 and 2 are the origin, which may be negative; 3 and 4 are width and height.
  const double aspect = std::stod(match[3]) / std::stod(match[4]);
  // The tolerance is one percent of the aspect. A 110 by 50 viewBox has 2.2 and allows 0.022
  // either way, so a declared size of 110 by 51, about 2.157, fails.
  EXPECT_NEAR(size->width / size->height, aspect, aspect * 0.01);
}

TEST_P(SpriteFileTest, RasterisesAtGameSizeAndTwice) {
  const std::string text = Text();
  const auto size = ReadSvgSize(text);
  ASSERT_TRUE(size);
  for (double scale : {1.0, 2.0}) {
    std::string error;
    SDL_Surface* surface = LoadSvgScaled(text, scale, error);
    ASSERT_NE(surface, nullptr) << error;
    // Sizes round to the nearest pixel, halves upwards, and never below 1: a width of 12.5 gives
    // 13 at scale 1 and 25 at scale 2. `1L` matches the long that `lround` returns, as `std::max`
    // needs equal types.
    EXPECT_EQ(surface->w, std::max(1L, std::lround(size->width * scale)));
    EXPECT_EQ(surface->h, std::max(1L, std::lround(size->height * scale)));
    // A surface can have the right size and still be fully transparent.
    EXPECT_TRUE(HasVisiblePixel(surface));
    SDL_FreeSurface(surface);
  }
}

INSTANTIATE_TEST_SUITE_P(Sprites, SpriteFileTest, ::testing::ValuesIn(AllSprites()),
                         [](const auto& info) {
                           // GoogleTest accepts only letters, digits and underscores in a name, so
                           // `ui/a-b.svg` becomes `ui_a_b_svg`. Two paths that differ only in
                           // punctuation would collide, and duplicate names are refused.
                           std::string name = info.param;
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

// The scenes refer to these by name and index, so a missing one is a broken skin.
TEST(SpriteCatalogueTest, EveryPilotSkinHasEveryFrame) {
  for (const char* skin : {"blue", "cosmos", "viking", "farmer", "monkey", "pink", "pirat"}) {
    for (const char* frame : {"stand", "run_0", "run_1", "run_2", "run_3", "jump", "cabin"}) {
      EXPECT_TRUE(
          std::filesystem::exists(kSprites / "world/pilots" / skin / (std::string(frame) + ".svg")))
          << skin << "/" << frame;
    }
  }
  // The result figures have one entry more than the pilot skins: `red`.
  for (const char* figure :
       {"blue", "cosmos", "viking", "farmer", "monkey", "pink", "pirat", "red"}) {
    EXPECT_TRUE(std::filesystem::exists(kSprites / "ui/result" /
                                        ("figure_" + std::string(figure) + ".svg")))
        << figure;
  }
}

TEST(SpriteCatalogueTest, TenPlaneSkinsShareOneSilhouetteSize) {
  std::vector<std::string> skins;
  for (const auto& entry : std::filesystem::directory_iterator(kSprites / "world/planes")) {
    const std::string name = entry.path().filename().string();
    // `rfind` at position 0 is a starts-with test. The enemy plane carries no index, so it is left
    // out.
    if (name.rfind("plane_", 0) == 0 && name != "plane_enemy.svg") skins.push_back(name);
  }
  // Text order equals index order only for single digits: `plane_10_` would sort before `plane_1_`
  // and upset the index check below.
  std::sort(skins.begin(), skins.end());
  ASSERT_EQ(skins.size(), 10u);
  for (size_t i = 0; i < skins.size(); ++i) {
    // The file at place i must carry index i, which exposes gaps and duplicates: a second
    // `plane_3_` would land at place 4 and fail.
    EXPECT_EQ(skins[i].rfind("plane_" + std::to_string(i) + "_", 0), 0u) << skins[i];
    const auto size = ReadSvgSize(ReadFile(kSprites / "world/planes" / skins[i]));
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, 110);
    EXPECT_EQ(size->height, 50);
  }
}

TEST(SpriteCatalogueTest, EveryControlHasAPressedOverlayOfItsSize) {
  int controls = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kSprites / "ui/controls")) {
    const std::string stem = entry.path().stem().string();
    // Skips the overlays themselves. The length test comes first because `size() - 8` would wrap
    // around for a shorter stem and make `compare` throw.
    if (stem.size() > 8 && stem.compare(stem.size() - 8, 8, "_pressed") == 0) continue;
    ++controls;
    const auto overlay = entry.path().parent_path() / (stem + "_pressed.svg");
    ASSERT_TRUE(std::filesystem::exists(overlay)) << stem;
    const auto base = ReadSvgSize(ReadFile(entry.path()));
    const auto pressed = ReadSvgSize(ReadFile(overlay));
    ASSERT_TRUE(base && pressed);
    EXPECT_EQ(base->width, pressed->width) << stem;
    EXPECT_EQ(base->height, pressed->height) << stem;
  }
  // The loop passes trivially on an empty folder, so a minimum count is required as well.
  EXPECT_GE(controls, 9);
}

}  // namespace
}  // namespace skyduel::tools
