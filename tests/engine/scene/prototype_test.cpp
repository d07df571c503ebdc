// Instances copied from a template's prototype: the same objects, fields,
// references and callbacks as one built from the definition, each pointing
// into its own copy, and no hook run for the prototype itself.

#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/scene/json_fields.h"
#include "engine/scene/project.h"
#include "engine/scene/string_table.h"
#include "tests/engine/support/engine_fixture.h"

#include <nlohmann/json.hpp>

namespace {

using enginetest::EngineFixture;

// A nested group of fields. Part hands it to the visitor under the single name "range", so its two
// values are read from an object inside the component, such as {"low": -1, "high": 4}, and have to
// be copied along with the outer fields.
struct Range {
  float low = 0, high = 1;
  void Fields(engine::FieldVisitor& v) {
    v("low", low);
    v("high", high);
  }
};

// One field of each kind a copy has to carry: plain values, text, a nested struct, references to
// objects and components, a list of references, callbacks and an enum. What Fields visits is what
// Dump can compare, so a field left out of it would go unchecked.
class Part final : public engine::Component {
 public:
  static constexpr std::string_view kTypeName = "Part";
  std::string_view TypeName() const override { return kTypeName; }
  enum class Mode { Calm, Wild };
  void Fields(engine::FieldVisitor& v) override {
    v("speed", speed);
    v("label", label);
    v("tint", tint);
    v("mask", mask);
    v("offset", offset);
    v("spawn", spawn);
    v("range", range);
    v("tip", tip);
    v("parts", parts);
    v("peer", peer);
    v("onFire", onFire);
    v.Enum("mode", mode, {{"calm", Mode::Calm}, {"wild", Mode::Wild}});
    // The callback captures `this`, so it has to be bound anew for each copy. One carried over
    // from another Part would count the shot on that Part instead.
    v.Method("Fire", [this] { ++fired; });
  }
  void Awake() override { ++awakened; }

  // Shared by all Parts of the process and kept between tests, so a test that counts wakes must
  // reset it before its scene starts.
  static inline int awakened = 0;
  float speed = 0;
  std::string label;
  engine::Color tint;
  engine::LayerMask mask;
  engine::Vec3 offset;
  engine::TemplateRef spawn;
  Range range;
  engine::Ref<engine::Transform> tip;
  std::vector<engine::Ref<engine::GameObject>> parts;
  engine::Ref<Part> peer;
  std::vector<engine::Callback> onFire;
  Mode mode = Mode::Calm;
  // Not visited by Fields, so firing never shows in a Dump. The test reads it directly to learn
  // which Part a callback reached.
  int fired = 0;
};

// A build of Rig holds three Parts: on the root, on Arm and on Glow, the nested Spark instance
// whose speed is overridden to 9. The "spawn" field merely names a template and adds no object.
// The disabled collider and the inactive Lamp are there because a copy must keep those states too.
// Paths such as "Rig/Arm/Tip" start at the template's own root name.
const char* kRig = R"({"templates": {
  "Rig": {"name": "Rig", "tag": "Enemy", "layer": "Enemy", "scale": [2, 2],
    "components": [
      {"type": "Part", "speed": 3.5, "label": "@greeting", "tint": "#ff8000", "mask": ["Player", "Ground"],
       "offset": [1, 2, 3], "spawn": "Spark", "range": {"low": -1, "high": 4}, "tip": "Rig/Arm/Tip",
       "parts": ["Arm", "Rig", null], "peer": "Arm", "mode": "wild",
       "onFire": ["Arm.Fire", {"object": "Lamp", "method": "SetActive", "arg": true}]},
      {"type": "BoxCollider2D", "isTrigger": true, "size": [1, 0.5], "enabled": false}],
    "children": [
      {"name": "Arm", "position": [1, 0], "rotation": 30, "components": [{"type": "Part", "speed": 1}],
       "children": [{"name": "Tip", "position": [0.5, 0]}]},
      {"name": "Lamp", "active": false},
      {"template": "Spark", "name": "Glow", "set": {".": {"Part": {"speed": 9}}}}]},
  "Spark": {"name": "Spark", "components": [{"type": "Part"}]}},
  "objects": [{"template": "Rig", "name": "Built"}]})";

// Everything an object tree holds, its root's name aside.
nlohmann::json Dump(engine::Engine& e, const engine::GameObject& o, bool root = true) {
  // Compared as JSON, so two trees are equal only when their components and children also come in
  // the same order. An object without components or children simply lacks that key.
  nlohmann::json j = {
      {"tag", o.tag()},
      {"layer", o.layer()},
      {"active", o.activeSelf()},
      {"position", {o.transform().localPosition().x, o.transform().localPosition().y}},
      {"rotation", o.transform().localRotation()},
      {"scale", o.transform().localScale().x}};
  if (!root) j["name"] = o.name();
  for (auto& c : o.components()) {
    // A new reader for each component, so its result holds that component's fields alone.
    engine::JsonFieldReader reader(&e.project());
    c->Fields(reader);
    j["components"].push_back(
        {{"type", c->TypeName()}, {"enabled", c->enabled()}, {"fields", reader.result()}});
  }
  // Children are dumped with their names, since only the top object of an instance is named by
  // whoever creates it.
  for (auto* child : o.children()) j["children"].push_back(Dump(e, *child, false));
  return j;
}

TEST(Prototype, CopiesEqualABuildFromTheDefinitionAndPointIntoThemselves) {
  EngineFixture f({kRig});
  enginetest::WriteFile(f.dir() + "/assets/text/t.json", R"({"greeting": {"En": "Hello"}})");
  // Loaded before the scene starts, so that "@greeting" has a text to resolve to when the Parts
  // are bound.
  f.engine().strings().Load(f.dir() + "/assets/text");
  f.Register<Part>();
  Part::awakened = 0;
  f.Start();
  engine::GameObject& built = *f.scene().Find("Built");
  ASSERT_EQ(Part::awakened, 3);
  // Dump skips the root's name, but the fields can still refer to the root, as the second entry of
  // "parts" does. The built object takes the name the copies carry so that such references read
  // the same.
  built.SetName("Rig(Clone)");
  nlohmann::json expected = Dump(f.engine(), built);
  // Guards the comparison below: had the label stayed unresolved in the built object, equal dumps
  // would prove little about texts.
  ASSERT_EQ(expected["components"][0]["fields"]["label"], "Hello");

  std::vector<engine::GameObject*> copies;
  for (int i = 0; i < 3; ++i) {
    engine::GameObject& copy = f.scene().Instantiate("Rig", {}, 0);
    EXPECT_EQ(Dump(f.engine(), copy), expected) << "copy " << i;
    // What one copy's hooks or game code change stays in that copy.
    auto* part = copy.GetComponent<Part>();
    // Changed only after this copy was compared. If copies shared fields or list storage with the
    // prototype, the next round's Dump would show speed 99 or an empty "parts" and fail.
    part->speed = 99;
    part->parts.clear();
    copies.push_back(&copy);
  }
  // Three wakes from Built plus three Parts in each of three copies make 12. A prototype that woke
  // would add three more.
  EXPECT_EQ(Part::awakened, 3 + 3 * 3) << "the prototype itself never wakes";

  for (engine::GameObject* copy : copies) {
    auto* part = copy->GetComponent<Part>();
    engine::GameObject* arm = copy->FindChild("Arm");
    // Equal dumps can't tell two objects of the same name apart, so here the addresses are
    // compared: each reference must lead to the object inside this very copy.
    EXPECT_EQ(&part->tip->gameObject(), copy->FindChild("Arm/Tip"));
    EXPECT_EQ(part->peer.get(), arm->GetComponent<Part>());
    ASSERT_EQ(part->onFire.size(), 2u);
    part->onFire[0].Invoke();
    // Calls SetActive(true) on Lamp, which the definition leaves inactive, so an active Lamp
    // afterwards shows that the call landed in this copy.
    part->onFire[1].Invoke();
    EXPECT_EQ(arm->GetComponent<Part>()->fired, 1) << "bound to the copy's own part";
    EXPECT_TRUE(copy->FindChild("Lamp")->activeSelf());
  }
  // Three copies have fired and switched on their lamps by now. The built object must show none of
  // it.
  EXPECT_EQ(built.FindChild("Arm")->GetComponent<Part>()->fired, 0);
  EXPECT_FALSE(built.FindChild("Lamp")->activeSelf());
}

// A template naming an object outside itself is built from its definition
// each time, so the name finds whatever holds it then.
TEST(Prototype, ANameOutsideTheTemplateIsLookedUpAtEachInstance) {
  EngineFixture f({R"({"templates": {
      "Pointer": {"name": "Pointer", "components": [{"type": "Part", "tip": "Beacon"}]}}})"});
  f.Register<Part>();
  engine::ObjectDef beacon;
  beacon.name = "Beacon";
  // Lives in the persistent scene, outside the template, and exists before the scene starts.
  engine::GameObject& first = f.engine().persistentScene().Create(beacon);
  f.Start();
  auto* a = f.scene().Instantiate("Pointer", {}, 0).GetComponent<Part>();
  EXPECT_EQ(&a->tip->gameObject(), &first);
  // The first beacon stays alive but gives up its name. An instance made from a remembered
  // reference would still point to it, while a fresh lookup finds the second.
  first.SetName("Old beacon");
  engine::GameObject& second = f.engine().persistentScene().Create(beacon);
  auto* b = f.scene().Instantiate("Pointer", {}, 0).GetComponent<Part>();
  EXPECT_EQ(&b->tip->gameObject(), &second);
}

}  // namespace
