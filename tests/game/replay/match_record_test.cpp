// What a replay keeps of the player's record reads, for everything a match
// takes from it, as the record itself does.

#include "game/cloud/cloud_layout.h"
#include "game/cloud/pilot_look.h"
#include "game/replay/deliveries.h"
#include "platform/cloud/snapshot.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

using platform::cloud::Snapshot;

// Each record is cut down by MatchRecord, then both versions are read the way a match reads them
// and compared.
TEST(MatchRecord, ReadsAsTheRecordDoesForWhatAMatchTakes) {
  const std::string currency = game::cloud::kCurrency;
  struct Case {
    const char* what;
    // A null here is dumped as the JSON text null, which gives the snapshot of a player without a
    // record.
    nlohmann::json record;
    const char* name;  // what the match shows
  } cases[] = {
      {"a whole record",
       {{"username", "Ace_Pilot"},
        {"skinID", "8954c813"},
        {"personSkinID", "0c8cd598"},
        {"colorPers", "17, 250, 3"},
        {"generalSetting", {{"showScarf", "true"}, {"sound", 1}}},
        {currency, {{"silver", 120}, {"gold", 3}}},
        {"friends", {{"-a", "someone"}}},
        {"email", "not for a replay"}},
       "Ace_Pilot"},
      {"a record without a name", {{"skinID", "b1e99f24"}}, "Account Name"},
      {"no record", nullptr, "Account Name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Snapshot record = Snapshot::FromJson("uid", c.record.dump());
    Snapshot kept = game::replay::MatchRecord(record, "Account Name");
    // The name is the one value that may differ from the record: where none is stored, the default
    // passed in takes its place.
    EXPECT_EQ(kept.Child(game::cloud::kUsername).AsString(), c.name);
    // Comparing JSON text keeps the type in view, so 120 and "120" would differ. It also covers
    // paths missing from the record, which have to read alike in both.
    for (std::string path :
         {currency + "/silver", currency + "/gold", std::string(game::cloud::kSkinId),
          std::string(game::cloud::kPersonSkinId)})
      EXPECT_EQ(kept.Child(path).JsonText(), record.Child(path).JsonText()) << path;
    game::cloud::PilotLook a = game::cloud::ReadPilotLook(kept),
                           b = game::cloud::ReadPilotLook(record);
    EXPECT_EQ(a.showScarf, b.showScarf);
    EXPECT_EQ(a.colour.has_value(), b.colour.has_value());
    EXPECT_FALSE(kept.HasChild("friends") || kept.HasChild("email")) << "only what a match reads";
  }
}

}  // namespace
