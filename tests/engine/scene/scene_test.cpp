// Scene files, traces and input scripts: good data binds, bad data is named.

#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/scene/scene_loader.h"
#include "engine/scene/string_table.h"
#include "engine/scene/trace.h"
#include "engine/ui/input_script.h"
#include "engine/ui/selectable.h"
#include "engine/ui/ui.h"

#include <nlohmann/json.hpp>
#include "tests/engine/support/engine_fixture.h"

#include <gmock/gmock.h>

#include <sstream>

namespace {

using enginetest::EngineFixture;
using ::testing::HasSubstr;

// A component with a field of each kind the loader converts from JSON, plus Bump, an operation
// that takes an integer. The tests use it for good values, for faulty ones and as something a
// trace can read.
class Gauge final : public engine::Component {
 public:
  static constexpr std::string_view kTypeName = "Gauge";
  std::string_view TypeName() const override { return kTypeName; }
  void Fields(engine::FieldVisitor& v) override {
    v("speed", speed);
    v("count", count);
    v("label", label);
    v("target", target);
    v("points", points);
    v("mask", mask);
    // The argument given in a scene's "onClick" entry arrives here as `by`.
    v.Method("Bump", [this](int by) { count += by; });
  }
  float speed = 0;
  int count = 0;
  std::string label;
  engine::Ref<engine::Transform> target;
  std::vector<engine::Ref<engine::GameObject>> points;
  engine::LayerMask mask;
};

struct BadScene {
  const char* scene;
  const char* named;  // what the one-line error must name
};

// Each case holds a single fault, from a misspelt field to broken JSON. Start must return false
// with a message that names the fault and the scene file and fits on one line.
TEST(SceneFiles, EveryFaultFailsTheLoadNamingIt) {
  // The faults are refused rather than smoothed over: 1.5 is not rounded for an integer field, and
  // a misspelt key is not skipped. Template T fails the load even though the scene has no objects,
  // so templates are checked whether or not something uses them.
  const BadScene cases[] = {
      {R"({"objects": [{"name": "G", "components": [{"type": "Gauge", "sped": 1}]}]})",
       "unknown field \"sped\""},
      {R"({"objects": [{"name": "G", "components": [{"type": "Gauge", "count": 1.5}]}]})",
       "count: expected an integer"},
      {R"({"objects": [{"name": "G", "components": [{"type": "Gauge", "target": "Nobody"}]}]})",
       "no object \"Nobody\""},
      {R"({"objects": [{"name": "G", "components": [{"type": "Gauge", "mask": ["Sky"]}]}]})",
       "unknown layer \"Sky\""},
      {R"({"objects": [{"name": "G", "components": [{"type": "Gadget"}]}]})",
       "unknown component type \"Gadget\""},
      {R"({"objects": [{"name": "G", "tag": "Nope"}]})", "unknown tag"},
      {R"({"objects": [{"name": "G", "colour": "red"}]})", "unknown key \"colour\""},
      {R"({"templates": {"T": {"name": "T", "components": [{"type": "Gauge", "speed": "fast"}]}}, "objects": []})",
       "template T"},
      {R"({"objects": [{"name": "B", "components": [{"type": "Button", "onClick": ["G.Nope"]}]}, {"name": "G"}]})",
       "has no operation Nope"},
      {R"({"objects": [)", "not valid JSON"},
  };
  for (const BadScene& c : cases) {
    // A new engine for each case, so neither a registered type nor a half-loaded scene carries
    // over to the next.
    EngineFixture f({c.scene});
    f.Register<Gauge>();
    std::string error;
    EXPECT_FALSE(f.engine().scenes().Start(0, error)) << c.scene;
    EXPECT_THAT(error, HasSubstr(c.named)) << c.scene;
    EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
    EXPECT_THAT(error, HasSubstr("scenes/s0.json"));
  }
  // The project lists one scene, so 0 is its only build index. The fault here lies in the request
  // and not in a file, and the message names the index.
  EngineFixture f({R"({"objects": []})"});
  std::string error;
  EXPECT_FALSE(f.engine().scenes().Start(5, error));
  EXPECT_THAT(error, HasSubstr("no scene with build index 5"));
}

// Loads one scene that uses the forms a field can take, reads the bound values back, then clicks
// the button to run a bound operation through the UI.
TEST(SceneFiles, ValuesReferencesTextsAndBoundOperations) {
  EngineFixture f(
      {R"({"templates": {"Dial": {"name": "Dial", "components": [{"type": "Gauge", "target": "Dial/Needle"}],
                                              "children": [{"name": "Needle"}]}},
    "objects": [
      {"name": "G", "layer": "Enemy", "components": [{"type": "Gauge", "speed": 2.5, "count": 3, "label": "@greeting",
        "target": "P2", "points": ["P1", "P2", null], "mask": ["Player", "Ground"]}]},
      {"name": "P1"}, {"name": "P2", "position": [4, 5]},
      {"template": "Dial", "name": "Left", "set": {"": {"Gauge": {"label": "@@literal"}}}},
      {"name": "B", "components": [{"type": "Button", "onClick": [{"object": "G", "method": "Bump", "arg": 4}]}]}
    ]})"});
  enginetest::WriteFile(f.dir() + "/assets/text/t.json",
                        R"({"greeting": {"En": "Hello", "Ru": "Привет"}})");
  f.engine().strings().Load(f.dir() + "/assets/text");
  // The language is chosen before Start, so the label is already Russian when the test reads the
  // field.
  f.engine().strings().SetLanguage("Ru");
  f.Register<Gauge>();
  f.Start();
  auto* g = f.scene().Find("G")->GetComponent<Gauge>();
  EXPECT_FLOAT_EQ(g->speed, 2.5f);
  EXPECT_EQ(g->label, "Привет");
  EXPECT_FLOAT_EQ(g->target->position().y, 5);
  ASSERT_EQ(g->points.size(), 3u);
  EXPECT_EQ(g->points[0]->name(), "P1");
  // A null in the list keeps its place as an empty reference, which is why the size above is 3 and
  // not 2.
  EXPECT_FALSE(g->points[2]);
  // Layers are numbered by their place in the fixture's project.json: Default 0, UI 1, Player 2,
  // Enemy 3, Ground 4. The mask names Player and Ground, so 2 and 4 are in it. Enemy, the layer G
  // itself is on, is not.
  EXPECT_TRUE(g->mask.Contains(2) && g->mask.Contains(4) && !g->mask.Contains(3));
  auto* dial = f.scene().Find("Left")->GetComponent<Gauge>();
  // One "@" marks a text key. A doubled one stands for a plain "@", so no lookup takes place.
  EXPECT_EQ(dial->label, "@literal");
  // The template says "Dial/Needle" while the instance is called Left, so the path has to be
  // followed within the instance and not by the new name.
  EXPECT_EQ(&dial->target->gameObject(), f.scene().Find("Left")->FindChild("Needle"))
      << "a template's references stay inside its instance";
  f.engine().ui().Click("B");
  // Count starts at 3 and the click passes 4 to Bump, which gives 7.
  EXPECT_EQ(g->count, 7);
}

// A trace is parsed once from a comma-separated list of names, then writes the current values as a
// JSON object on request. Names are checked while parsing, so a typing error fails there and
// doesn't turn into a null later.
TEST(Trace, UnknownNamesAreErrorsAndValuesAreReadEachFrame) {
  EngineFixture f({R"({"objects": [{"name": "G", "components": [{"type": "Gauge", "count": 2}]},
      {"name": "Body", "position": [2, 3], "components": [{"type": "Rigidbody2D", "gravityScale": 0}]}]})"});
  f.Register<Gauge>();
  f.Start();
  // In turn: a field the type lacks, a type nobody registered, a name with no type, and a type
  // with no field after the dot.
  for (const char* bad : {"Gauge.nope", "Gadget.count", "count", "G/Gauge."}) {
    engine::Trace t;
    std::string error;
    EXPECT_FALSE(t.Parse(f.engine(), bad, error));
    EXPECT_THAT(error, HasSubstr(bad));
  }
  engine::Trace t;
  std::string error;
  // A body's getters read its object: parsing must not need a real one.
  ASSERT_TRUE(t.Parse(
      f.engine(), "G/Gauge.count,Gauge.speed,Body/Rigidbody2D.rotation,Body/Rigidbody2D.position",
      error))
      << error;
  std::ostringstream out;
  t.WriteFrame(f.engine(), out);
  // Parsing the whole output as one JSON value also shows that a frame writes exactly one object.
  auto line = nlohmann::json::parse(out.str());
  EXPECT_EQ(line["G/Gauge.count"], 2);
  // A bare type name asks for that type's published instance. G does have a Gauge, but nothing
  // published it, so the value is null and not G's speed.
  EXPECT_TRUE(line["Gauge.speed"].is_null()) << "no published instance";
  // No frame has run and gravity is off, so the body still stands where the scene put it.
  EXPECT_EQ(line["Body/Rigidbody2D.position"], nlohmann::json::parse("[2.0, 3.0]"));
  EXPECT_TRUE(line.contains("t") && line.contains("frame"));
}

// In turn: a time that is no number, an unknown action, a missing target, a negative time and a
// word too many.
TEST(InputScript, MalformedLinesAreNamed) {
  for (const char* bad :
       {"soon click Play", "1 poke Play", "1 click", "-1 click Play", "1 click Play now"}) {
    engine::InputScript s;
    std::string error;
    EXPECT_FALSE(s.Parse(std::string("# header\n\n") + bad + "\n", error)) << bad;
    EXPECT_THAT(error, HasSubstr("line 3"));
    EXPECT_THAT(error, HasSubstr(bad));
  }
  engine::InputScript s;
  std::string error;
  ASSERT_TRUE(s.Parse("2 type Email pilot one@sky.example\n0.5 key Escape\n1 press Up\n", error))
      << error;
  // The script is written in the order 2, 0.5, 1 and comes back as 0.5, 1, 2, so the "type" action
  // moves from first to last.
  ASSERT_EQ(s.actions().size(), 3u);
  EXPECT_EQ(s.actions()[0].target, "Escape") << "sorted by time";
  // For "type", what follows the target is one text with its spaces kept, unlike the extra word
  // after "click", which is an error.
  EXPECT_EQ(s.actions()[2].text, "pilot one@sky.example");
}

}  // namespace
