// What the pilot wears of the record: the scarf only for the text "true",
// and the colour only from three whole numbers 0..255.

#include "game/cloud/pilot_look.h"
#include "platform/cloud/snapshot.h"

#include <gtest/gtest.h>

namespace {

using game::cloud::ParsePilotColour;
using game::cloud::ReadPilotLook;

// Spaces around a number are accepted, but a space inside one ("12 34") is not, and neither is an
// empty piece, a fourth number, a sign that takes the value below 0, or a fraction.
TEST(PilotLook, TheColourIsThreeWholeNumbersOutOf255) {
  struct Case {
    const char* text;
    bool valid;
    int r, g, b;
  } cases[] = {
      {"17, 250, 3", true, 17, 250, 3}, {"0,255,128", true, 0, 255, 128},
      {" 1 , 2 , 3 ", true, 1, 2, 3},   {"", false, 0, 0, 0},
      {"17, 250", false, 0, 0, 0},      {"17, 250, 3, 4", false, 0, 0, 0},
      {"256, 0, 0", false, 0, 0, 0},    {"-1, 0, 0", false, 0, 0, 0},
      {"a, b, c", false, 0, 0, 0},      {"1.5, 2, 3", false, 0, 0, 0},
      {"1,, 3", false, 0, 0, 0},        {"12 34, 5, 6", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    std::optional<engine::Color> colour = ParsePilotColour(c.text);
    ASSERT_EQ(colour.has_value(), c.valid) << '"' << c.text << '"';
    // The rejected rows end here, since there is no colour to read; their zeros are only fillers.
    if (!colour) continue;
    // Channels are held as fractions of 255, so 17 is stored as 17/255 and multiplied back. The
    // comparison allows for float rounding in that round trip.
    EXPECT_FLOAT_EQ(colour->r * 255, static_cast<float>(c.r)) << c.text;
    EXPECT_FLOAT_EQ(colour->g * 255, static_cast<float>(c.g)) << c.text;
    EXPECT_FLOAT_EQ(colour->b * 255, static_cast<float>(c.b)) << c.text;
    EXPECT_EQ(colour->a, 1);
  }
}

// The two settings are read independently, so the second row has a colour and no scarf. JSON true
// is not the text "true", the match is case-sensitive, and a bare number is no colour.
TEST(PilotLook, TheScarfIsWornOnlyWhenTheSettingHoldsTheTextTrue) {
  struct Case {
    const char* record;
    bool scarf, colour;
  } cases[] = {
      {R"({"generalSetting": {"showScarf": "true"}, "colorPers": "17, 250, 3"})", true, true},
      {R"({"generalSetting": {"showScarf": "false"}, "colorPers": "17, 250, 3"})", false, true},
      {R"({"generalSetting": {"showScarf": true}})", false, false},
      {R"({"generalSetting": {"showScarf": "TRUE"}, "colorPers": 17})", false, false},
      {R"({"username": "Rookie"})", false, false},
      {"not json", false, false},
  };
  for (const Case& c : cases) {
    // A record that is not JSON still gives a look, with no scarf and no colour.
    game::cloud::PilotLook look =
        ReadPilotLook(platform::cloud::Snapshot::FromJson("uid", c.record));
    EXPECT_EQ(look.showScarf, c.scarf) << c.record;
    EXPECT_EQ(look.colour.has_value(), c.colour) << c.record;
  }
}

}  // namespace
