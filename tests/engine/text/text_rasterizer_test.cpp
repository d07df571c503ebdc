/*
 * Checks how UTF-8 text becomes an image, using the game's own font list. TextRasterizer breaks
 * text into lines, wraps or shrinks it to a box and returns white pixels with alpha as coverage,
 * while FontChain underneath picks fonts and shapes runs of one script. Most tests compare two
 * renderings with each other instead of with stored images, so they hold when fonts change
 * slightly. Broken text and broken font lists must give a defined result, not a crash.
 */
#include "engine/render/text_rasterizer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

#include "engine/render/font_chain.h"

namespace {

const std::string kFonts = SKYDUEL_SOURCE_DIR "/assets/fonts/fonts.json";

// One rasterizer serves the whole suite, so the fonts are opened once. The tests can run in any
// order only as long as Render leaves nothing behind that changes later images.
class TextRasterizerTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { rasterizer_ = new engine::TextRasterizer(kFonts); }
  static void TearDownTestSuite() { delete rasterizer_; }
  static engine::TextRasterizer& R() { return *rasterizer_; }
  static engine::TextRasterizer* rasterizer_;
};
engine::TextRasterizer* TextRasterizerTest::rasterizer_ = nullptr;

uint8_t Alpha(const engine::TextImage& image, int x, int y) {
  uint8_t bytes[4];
  // A pixel is four bytes in the order red, green, blue, alpha. Copying them out reads alpha
  // correctly whatever the machine's byte order.
  std::memcpy(bytes, &image.pixels[static_cast<size_t>(y) * image.width + x], 4);
  return bytes[3];
}

// Leftmost column with ink in rows [top, bottom).
int FirstInkColumn(const engine::TextImage& image, int top, int bottom) {
  // Columns form the outer loop, so the first hit is the leftmost one. The threshold of 64 passes
  // over faint smoothed edges, and -1 means the rows hold no ink.
  for (int x = 0; x < image.width; ++x) {
    for (int y = top; y < bottom; ++y) {
      if (Alpha(image, x, y) > 64) return x;
    }
  }
  return -1;
}

// Samples from Latin, Cyrillic, Chinese, Japanese and Devanagari, including a combining sign and
// full-width punctuation. U+FFFD must be covered as well, because broken input is drawn with it.
TEST_F(TextRasterizerTest, OpensTheChainAndCoversEveryScript) {
  ASSERT_TRUE(R().ok());
  for (char32_t cp : {U'A', U'é', U'Ж', U'检', U'の', U'ン', U'क', U'्', U'！', U'\uFFFD'}) {
    EXPECT_TRUE(R().Covers(cp)) << "U+" << std::hex << static_cast<uint32_t>(cp);
  }
  EXPECT_FALSE(R().Covers(U'\U00013000'));  // Egyptian hieroglyph: nobody has it
}

TEST_F(TextRasterizerTest, ReportsMissingGlyphsOnce) {
  // U+13000 occurs twice and is listed once, in order of first appearance. The line break has no
  // glyph either but doesn't count as missing.
  EXPECT_EQ(R().MissingGlyphs("ab\U00013000c\U00013000\n\U00013001"),
            (std::vector<char32_t>{0x13000, 0x13001}));
  EXPECT_TRUE(R().MissingGlyphs("Проверьте подключение\nк интернету!").empty());
}

TEST_F(TextRasterizerTest, WhiteGlyphsWithCoverageAlpha) {
  const engine::TextImage image = R().Render("Skyduel", {});
  ASSERT_GT(image.width, 0);
  ASSERT_EQ(image.pixels.size(), static_cast<size_t>(image.width) * image.height);
  int inked = 0;
  for (uint32_t pixel : image.pixels) {
    uint8_t bytes[4];
    std::memcpy(bytes, &pixel, 4);
    // The bitwise AND is 255 only if all three colours are. Even fully transparent pixels must be
    // white, so just the alpha varies.
    EXPECT_EQ(bytes[0] & bytes[1] & bytes[2], 255);
    inked += bytes[3] > 0;
  }
  EXPECT_GT(inked, 50);
}

TEST_F(TextRasterizerTest, NothingToDrawGivesAnEmptyImage) {
  // Spaces and control characters leave no ink, and the image is then empty rather than a blank
  // area of some size.
  for (const char* text : {"", "\n\n", "   ", "\t\r\n", "\x01\x02"}) {
    const engine::TextImage image = R().Render(text, {});
    EXPECT_EQ(image.width, 0) << "\"" << text << "\"";
    EXPECT_TRUE(image.pixels.empty());
  }
}

TEST_F(TextRasterizerTest, InvalidUtf8ShowsReplacementCharacters) {
  // Three faulty bytes become three replacement characters. The literal is split because "\xFE"
  // followed directly by "abc" would be read as one long hex number. The last byte starts a
  // two-byte character that never ends.
  const engine::TextImage broken = R().Render(
      "\xFF\xFE"
      "abc\xC3",
      {});
  const engine::TextImage replaced = R().Render("\uFFFD\uFFFDabc\uFFFD", {});
  EXPECT_GT(broken.width, 0);
  EXPECT_EQ(broken.width, replaced.width);
  EXPECT_EQ(broken.pixels, replaced.pixels);
}

TEST_F(TextRasterizerTest, LineBreaksStackLines) {
  const engine::TextImage one = R().Render("Ab", {});
  const engine::TextImage two = R().Render("Ab\nAb", {});
  const engine::TextImage crlf = R().Render("Ab\r\nAb", {});
  // The image is as wide as its widest line, and both lines are equal.
  EXPECT_EQ(two.width, one.width);
  // More than one and a half times the height proves a real second line, not just extra padding.
  EXPECT_GT(two.height, one.height * 3 / 2);
  // "\r\n" counts as a single break, and the carriage return draws nothing.
  EXPECT_EQ(crlf.pixels, two.pixels);
}

TEST_F(TextRasterizerTest, WrapsWithinMaxWidth) {
  struct Case {
    const char* text;
    int maxWidth;
  };
  const Case cases[] = {
      {"This email is already in use by another pilot!", 200},
      {"检查您的互联网连接！检查您的互联网连接！", 150},  // no spaces at all
      {"यह ईमेल पहले से किसी दूसरे पायलट द्वारा उपयोग में है!", 180},
      {"Supercalifragilisticexpialidocious", 100},  // one word, cut between letters
  };
  for (const Case& c : cases) {
    engine::TextStyle style;
    // Rendered without a limit first, to prove that the text really is wider than the box and has
    // to wrap.
    const engine::TextImage line = R().Render(c.text, style);
    style.maxWidth = c.maxWidth;
    const engine::TextImage wrapped = R().Render(c.text, style);
    EXPECT_GT(line.width, c.maxWidth) << c.text;
    EXPECT_LE(wrapped.width, c.maxWidth) << c.text;
    EXPECT_GT(wrapped.height, line.height) << c.text;
  }
}

TEST_F(TextRasterizerTest, ShrinksToFitButNotBelowFortyPercent) {
  // The text is too long for one line of 220 at size 32, and two such lines don't fit into 40, so
  // both limits push the size down.
  engine::TextStyle style{.pixelSize = 32, .maxWidth = 220, .maxHeight = 40, .shrinkToFit = true};
  const engine::TextImage fitted = R().Render("Successful registration! Now log in", style);
  EXPECT_LE(fitted.width, 220);
  EXPECT_LE(fitted.height, 40);
  EXPECT_GT(fitted.width, 0);

  // Far too much text for the box: the smallest size, words cut to keep the width.
  const std::string tooMuch(400, 'W');
  style.maxHeight = 20;
  const engine::TextImage smallest = R().Render(tooMuch, style);
  // Forty percent of 32 is 12.8, rounded to 13. The shrunken image must match plain text set at
  // that size.
  engine::TextStyle fortyPercent{.pixelSize = 13, .maxWidth = 220};
  const engine::TextImage expected = R().Render(tooMuch, fortyPercent);
  EXPECT_EQ(smallest.width, expected.width);
  EXPECT_EQ(smallest.height, expected.height);
  // At the smallest size the text may run past the box's height of 20. It isn't cut off, so
  // callers can get an image taller than maxHeight.
  EXPECT_GT(smallest.height, 20);
}

TEST_F(TextRasterizerTest, AlignsShorterLines) {
  // The wide second line sets the image's width and leaves the single "I" room to move.
  const char* text = "I\nWWWWWWWW";
  const engine::TextImage left = R().Render(text, {.align = engine::TextAlign::Left});
  const engine::TextImage center = R().Render(text, {.align = engine::TextAlign::Center});
  const engine::TextImage right = R().Render(text, {.align = engine::TextAlign::Right});
  // The upper half holds only the "I". In an image 80 wide its ink must start before 10 for left,
  // between 30 and 50 for center, and after 70 for right.
  const int firstLine = left.height / 2;
  EXPECT_LT(FirstInkColumn(left, 0, firstLine), left.width / 8);
  EXPECT_NEAR(FirstInkColumn(center, 0, firstLine), center.width / 2, center.width / 8);
  EXPECT_GT(FirstInkColumn(right, 0, firstLine), right.width * 7 / 8);
}

TEST_F(TextRasterizerTest, BoldIsHeavier) {
  const engine::TextImage regular = R().Render("Airplane Collector", {});
  const engine::TextImage bold = R().Render("Airplane Collector", {.bold = true});
  EXPECT_GT(bold.width, regular.width);
}

TEST_F(TextRasterizerTest, SurvivesHostileInput) {
  // The fixed seed repeats the same 200 inputs in each run, so a failure can be reproduced.
  std::mt19937 random(1234);
  for (int i = 0; i < 200; ++i) {
    std::string bytes(random() % 300, '\0');
    for (char& b : bytes) b = static_cast<char>(random());
    // Sizes run from -10 to 69 and widths from -20 to 279, so zero and negative values occur, and
    // about a third of the line spacings are NaN. The casts come before the subtractions because
    // the generator's numbers are unsigned and would wrap around instead of going negative.
    engine::TextStyle style{.pixelSize = static_cast<float>(random() % 80) - 10,
                            .maxWidth = static_cast<int>(random() % 300) - 20,
                            .maxHeight = static_cast<int>(random() % 100),
                            .shrinkToFit = random() % 2 == 0,
                            .lineSpacing = (random() % 3 == 0) ? NAN : 1.2f};
    const engine::TextImage image = R().Render(bytes, style);
    // Whatever the input, the pixel count must match the stated size and neither side may exceed
    // 4096.
    ASSERT_EQ(image.pixels.size(), static_cast<size_t>(image.width) * image.height);
    ASSERT_LE(image.width, 4096);
    ASSERT_LE(image.height, 4096);
  }
}

// Shaping with the Devanagari script forms conjuncts and moves the short i
// before its consonant; shaping the same text as Latin leaves the letters in
// a row.
TEST(HindiShaping, ConjunctsAndVowelSignsJoin) {
  engine::FontChain fonts(kFonts);
  const int deva = fonts.FirstProviding(U'क');
  // A negative index means that no font has the letter. The calls below need a valid one, so the
  // test stops here.
  ASSERT_GE(deva, 0);
  const std::string conjuncts = "क्षत्रिय";  // ksha, tra, pre-base i
  const int shaped = fonts.Measure(deva, 32, false, "Deva", conjuncts);
  const int unshaped = fonts.Measure(deva, 32, false, "Latn", conjuncts);
  // Joined letters take less room: where the Latin run measures 100, the Devanagari one must stay
  // below 90.
  EXPECT_LT(shaped, unshaped * 9 / 10);

  const engine::AlphaImage ki = fonts.Render(deva, 32, false, "Deva", "कि");
  const engine::AlphaImage kiUnshaped = fonts.Render(deva, 32, false, "Latn", "कि");
  ASSERT_GT(ki.width, 0);
  // Compares the pixels, since moving the vowel sign changes the picture even where the width
  // happens to agree.
  EXPECT_NE(ki.alpha, kiUnshaped.alpha);

  // The rasterizer shapes Hindi runs as Devanagari.
  engine::TextRasterizer rasterizer(kFonts);
  // Render gets no script here and must find it from the text. The equality also relies on the
  // default style having the size of 32 measured above.
  EXPECT_EQ(rasterizer.Render(conjuncts, {}).width, shaped);
}

// Covers text that isn't JSON, JSON of the wrong shape, a font file that doesn't exist, and one
// that exists but is no font, as that list names itself. In each case the object is still built,
// reports not ok and answers calls with empty results.
TEST(FontList, BrokenListsFailClearly) {
  const auto dir = std::filesystem::temp_directory_path() / "skyduel_font_list_test";
  std::filesystem::create_directories(dir);
  const std::pair<const char*, const char*> lists[] = {
      {"garbage.json", "this is not json"},
      {"wrong_shape.json", "[1, 2, 3]"},
      {"missing_file.json", R"({"fonts": [{"name": "Nope", "regular": "no/such/font.ttf"}]})"},
      {"not_a_font.json", R"({"fonts": [{"name": "Self", "regular": "not_a_font.json"}]})"},
  };
  for (const auto& [name, contents] : lists) {
    std::ofstream(dir / name) << contents;
    engine::TextRasterizer rasterizer((dir / name).string());
    EXPECT_FALSE(rasterizer.ok()) << name;
    EXPECT_EQ(rasterizer.Render("text", {}).width, 0) << name;
    EXPECT_FALSE(rasterizer.Covers(U'A')) << name;
  }
  // Never written, so this is the case of a list that isn't there at all.
  engine::TextRasterizer absent((dir / "absent.json").string());
  EXPECT_FALSE(absent.ok());
  std::filesystem::remove_all(dir);
}

TEST(FontList, CandidatePathsAndRelativePaths) {
  const auto dir = std::filesystem::temp_directory_path() / "skyduel_font_paths_test";
  std::filesystem::create_directories(dir);
  // Needs DejaVu Sans installed at this path. Without it copy_file throws and the test fails.
  std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", dir / "Local.ttf",
                             std::filesystem::copy_options::overwrite_existing);
  // The first candidate doesn't exist, so the second is tried. Its relative path is resolved
  // against the folder of the list, not the working directory.
  std::ofstream(dir / "fonts.json")
      << R"({"fonts": [{"name": "Local", "regular": ["/no/such.ttf", "Local.ttf"]}]})";
  engine::TextRasterizer rasterizer((dir / "fonts.json").string());
  EXPECT_TRUE(rasterizer.ok());
  EXPECT_GT(rasterizer.Render("Ok", {}).width, 0);
  EXPECT_FALSE(rasterizer.Covers(U'检'));  // the chain holds only what it lists
  std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

// SDL_ttf is started by each rasterizer and stopped by the last one gone.
TEST(TextRasterizerLifetime, OneRasterizerOutlivesAnother) {
  auto first = std::make_unique<engine::TextRasterizer>(kFonts);
  engine::TextRasterizer second(kFonts);
  // Three scripts in one text, so several fonts of the chain are in use. It is rendered while both
  // rasterizers live, to have something to compare with.
  const engine::TextImage before = second.Render("Лётчик 检查 पायलट", {});
  // The older of the two goes first. If its end shut SDL_ttf down for everyone, the fonts of the
  // second would stop working and the next image would differ.
  first.reset();
  const engine::TextImage after = second.Render("Лётчик 检查 पायलट", {});
  EXPECT_GT(after.width, 0);
  EXPECT_EQ(after.pixels, before.pixels);
  EXPECT_TRUE(second.Covers(U'क'));
}

}  // namespace
