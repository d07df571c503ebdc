// Every text the game shows, in every language, is drawn by the font chain:
// no character falls through to a missing-glyph box, and each renders.

#include <gtest/gtest.h>

#include "engine/render/text_rasterizer.h"
#include "engine/scene/string_table.h"
#include "game/text/text.h"

namespace {

// One rasterizer serves the whole suite, so the font chain is loaded once and not again for each
// test.
class GlyphCoverage : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    rasterizer_ = new engine::TextRasterizer(SKYDUEL_SOURCE_DIR "/assets/fonts/fonts.json");
  }
  static void TearDownTestSuite() { delete rasterizer_; }

  // Checks a text in two ways: each character must have a glyph in some font, and the rendered
  // image must have a width within the limit. `what` names the text in failure messages.
  static void ExpectDrawn(const std::string& what, std::string_view text) {
    // Adds one failure per missing character, in hex, so a single run lists all the gaps of a
    // text.
    for (char32_t cp : rasterizer_->MissingGlyphs(text)) {
      ADD_FAILURE() << what << ": no font has U+" << std::hex << static_cast<uint32_t>(cp);
    }
    // The 400 pixel limit given here is the bound checked below, so a text that isn't kept within
    // it fails.
    const engine::TextImage image = rasterizer_->Render(text, {.pixelSize = 24, .maxWidth = 400});
    EXPECT_GT(image.width, 0) << what;
    EXPECT_LE(image.width, 400) << what;
  }

  static engine::TextRasterizer* rasterizer_;
};
engine::TextRasterizer* GlyphCoverage::rasterizer_ = nullptr;

TEST_F(GlyphCoverage, EveryMessageInEveryLanguage) {
  // Stops here when the fonts didn't load, before rendering is tried.
  ASSERT_TRUE(rasterizer_->ok());
  const std::pair<const char*, std::span<const game::text::MessageEntry>> tables[] = {
      {"Translator", game::text::Translator::Messages()},
      {"Tranlator", game::text::Tranlator::Messages()},
      {"TranlatorCraft", game::text::TranlatorCraft::Messages()},
  };
  for (const auto& [table, entries] : tables) {
    for (const auto& entry : entries) {
      for (std::string_view language : game::text::kLanguageKeys) {
        ExpectDrawn(std::string(table) + "." + std::string(entry.key) + " " + std::string(language),
                    entry.texts->For(language));
      }
    }
  }
}

TEST_F(GlyphCoverage, EverySceneTextInEveryLanguage) {
  ASSERT_TRUE(rasterizer_->ok());
  engine::StringTable table;
  ASSERT_TRUE(table.Load(SKYDUEL_SOURCE_DIR "/assets/text"));
  for (const std::string& key : table.Keys()) {
    for (std::string_view language : engine::StringTable::kLanguages) {
      const std::string* text = table.Find(key, language);
      // A gap is reported and skipped, so the remaining languages and keys are still checked and
      // the null pointer is never dereferenced.
      if (!text || text->empty()) {
        ADD_FAILURE() << "@" << key << " has no " << language << " text";
        continue;
      }
      ExpectDrawn("@" + key + " " + std::string(language), *text);
    }
  }
}

}  // namespace
