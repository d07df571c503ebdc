/*
 * Exercises the SVG helpers on small documents held in the code, from text to pixels. The rewrite
 * table feeds each input to RewriteSvgSize with a target of 320 by 180 and compares the complete
 * result, so a change to any other byte fails. The size reader is tried on values it must refuse.
 * The loaders hand back a surface that the test frees, or null with a message in `error`.
 */
#include "tools/sprite_sheet/svg_sprite.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace skyduel::tools {
namespace {

// An `expected` of nullopt means the rewrite must refuse the input, not return it unchanged.
struct RewriteCase {
  const char* name;
  const char* input;
  std::optional<std::string> expected;
};

class RewriteSvgSizeTest : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(RewriteSvgSizeTest, RewritesOnlyTheRootSize) {
  const RewriteCase& c = GetParam();
  EXPECT_EQ(RewriteSvgSize(c.input, 320, 180), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RewriteSvgSizeTest,
    ::testing::Values(
        RewriteCase{"plain", R"(<svg width="100" height="45" viewBox="0 0 100 45"><path/></svg>)",
                    R"(<svg width="320" height="180" viewBox="0 0 100 45"><path/></svg>)"},
        RewriteCase{"height first, single quotes", "<svg height='45' width='100'>",
                    "<svg height='180' width='320'>"},
        RewriteCase{"stroke-width is not the width",
                    R"(<svg stroke-width="3" width="10" height="5">)",
                    R"(<svg stroke-width="3" width="320" height="180">)"},
        RewriteCase{"inner elements untouched",
                    R"(<svg width="1" height="1"><rect width="9" height="9"/></svg>)",
                    R"(<svg width="320" height="180"><rect width="9" height="9"/></svg>)"},
        RewriteCase{"prolog before the root", R"(<?xml version="1.0"?><svg width="1" height="2">)",
                    R"(<?xml version="1.0"?><svg width="320" height="180">)"},
        RewriteCase{"missing height", R"(<svg width="100">)", std::nullopt},
        RewriteCase{"no root element", R"(<svgx width="1" height="1">)", std::nullopt}),
    [](const auto& info) {
      // The case names contain spaces, commas and hyphens, which GoogleTest doesn't accept:
      // "missing height" becomes `missing_height`.
      std::string name = info.param.name;
      for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

TEST(ReadSvgSizeTest, RejectsNonNumericAndNonPositiveSizes) {
  EXPECT_FALSE(ReadSvgSize(R"(<svg width="auto" height="10">)"));
  EXPECT_FALSE(ReadSvgSize(R"(<svg width="0" height="10">)"));
  // Fractions must survive reading; rounding to pixels happens only when rasterising.
  const auto size = ReadSvgSize(R"(<svg width="12.5" height="4">)");
  ASSERT_TRUE(size);
  EXPECT_DOUBLE_EQ(size->width, 12.5);
  EXPECT_DOUBLE_EQ(size->height, 4);
}

// Converts the whole surface for each probe, which is fine for a handful of pixels. The point must
// lie inside the surface, and a failed conversion reads as transparent.
Uint8 AlphaAt(SDL_Surface* surface, int x, int y) {
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
  if (!rgba) return 0;
  const Uint8 alpha = static_cast<const Uint8*>(rgba->pixels)[y * rgba->pitch + x * 4 + 3];
  SDL_FreeSurface(rgba);
  return alpha;
}

// UI plates are drawn into rects of another aspect: the drawing must fill the
// rect (not keep its aspect and centre itself).
TEST(LoadSvgSizedTest, StretchesTheDrawingToTheRect) {
  // The red half ends at x = 10 of 20, so stretching to 200 by 50 puts its edge at x = 100. Had
  // the aspect been kept, a centred 50 by 50 drawing would have red only from 75 to 100, and the
  // probe at x = 10 would find nothing.
  const std::string leftHalf =
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20" viewBox="0 0 20 20">)"
      R"(<rect x="0" y="0" width="10" height="20" fill="#ff0000"/></svg>)";
  std::string error;
  SDL_Surface* surface = LoadSvgSized(leftHalf, 200, 50, error);
  ASSERT_NE(surface, nullptr) << error;
  EXPECT_EQ(surface->w, 200);
  EXPECT_EQ(surface->h, 50);
  EXPECT_EQ(AlphaAt(surface, 10, 25), 255);
  EXPECT_EQ(AlphaAt(surface, 90, 5), 255);
  EXPECT_EQ(AlphaAt(surface, 110, 25), 0);
  EXPECT_EQ(AlphaAt(surface, 190, 45), 0);
  SDL_FreeSurface(surface);
}

TEST(LoadSvgSizedTest, RefusesAnEmptyRect) {
  std::string error;
  // The document itself is valid, so the zero width is the only reason to refuse.
  EXPECT_EQ(LoadSvgSized(R"(<svg width="10" height="10"><rect width="10" height="10"/></svg>)", 0,
                         10, error),
            nullptr);
  EXPECT_FALSE(error.empty());
}

TEST(LoadSvgScaledTest, ReportsAnErrorForABrokenDocument) {
  std::string error;
  EXPECT_EQ(LoadSvgScaled("not an svg at all", 1.0, error), nullptr);
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace skyduel::tools
