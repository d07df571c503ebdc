#include "tools/sprite_sheet/svg_sprite.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace skyduel::tools {
namespace {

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
        RewriteCase{"height first, single quotes", "<svg height='45' width='100'>", "<svg height='180' width='320'>"},
        RewriteCase{"stroke-width is not the width",
                    R"(<svg stroke-width="3" width="10" height="5">)", R"(<svg stroke-width="3" width="320" height="180">)"},
        RewriteCase{"inner elements untouched", R"(<svg width="1" height="1"><rect width="9" height="9"/></svg>)",
                    R"(<svg width="320" height="180"><rect width="9" height="9"/></svg>)"},
        RewriteCase{"prolog before the root", R"(<?xml version="1.0"?><svg width="1" height="2">)",
                    R"(<?xml version="1.0"?><svg width="320" height="180">)"},
        RewriteCase{"missing height", R"(<svg width="100">)", std::nullopt},
        RewriteCase{"no root element", R"(<svgx width="1" height="1">)", std::nullopt}),
    [](const auto& info) {
      std::string name = info.param.name;
      for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

TEST(ReadSvgSizeTest, RejectsNonNumericAndNonPositiveSizes) {
  EXPECT_FALSE(ReadSvgSize(R"(<svg width="auto" height="10">)"));
  EXPECT_FALSE(ReadSvgSize(R"(<svg width="0" height="10">)"));
  const auto size = ReadSvgSize(R"(<svg width="12.5" height="4">)");
  ASSERT_TRUE(size);
  EXPECT_DOUBLE_EQ(size->width, 12.5);
  EXPECT_DOUBLE_EQ(size->height, 4);
}

TEST(LoadSvgScaledTest, ReportsAnErrorForABrokenDocument) {
  std::string error;
  EXPECT_EQ(LoadSvgScaled("not an svg at all", 1.0, error), nullptr);
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace skyduel::tools
