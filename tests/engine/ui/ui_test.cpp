// Buttons, listeners, pointers and fields through the UI system.

#include "engine/ui/ui.h"
#include "engine/core/game_object.h"
#include "engine/render/renderer.h"
#include "engine/ui/graphic.h"
#include "engine/ui/input.h"
#include "engine/ui/selectable.h"
#include "tests/engine/support/engine_fixture.h"

namespace {

using enginetest::EngineFixture;

// Two buttons side by side on a 1920x1080 canvas drawn 1280x720.
const char* kPanel =
    R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
  {"name": "UpButton", "rect": {"anchoredPosition": [-300, 0], "sizeDelta": [200, 200]},
   "components": [{"type": "Image"}, {"type": "Button"}]},
  {"name": "AccelButton", "rect": {"anchoredPosition": [300, 0], "sizeDelta": [200, 200]},
   "components": [{"type": "Image"}, {"type": "Button"}]},
  {"name": "Hidden", "scale": [0, 1], "rect": {"sizeDelta": [200, 200]},
   "components": [{"type": "Image"}, {"type": "Button"}]},
  {"name": "Email", "rect": {"anchoredPosition": [0, 300], "sizeDelta": [400, 80]},
   "components": [{"type": "Image"}, {"type": "InputField", "textComponent": "Email/Shown"}],
   "children": [{"name": "Shown", "components": [{"type": "Text"}]}]},
  {"name": "Password", "rect": {"anchoredPosition": [0, 200], "sizeDelta": [400, 80]},
   "components": [{"type": "Image"}, {"type": "InputField", "contentType": "password", "textComponent": "Password/Shown"}],
   "children": [{"name": "Shown", "components": [{"type": "Text"}]}]}
]}]})";

// Canvas point -> window pixels (1280x720 shows the 1920x1080 canvas at 2/3).
engine::Vec2 Screen(float cx, float cy) {
  return {(960 + cx) * 2 / 3.0f, (540 - cy) * 2 / 3.0f};
}

struct Counts {
  int press = 0, release = 0, click = 0;
};

engine::Button& ButtonOf(EngineFixture& f, const char* name) {
  return *f.scene().FindAny(name)->GetComponent<engine::Button>();
}

TEST(Ui, ListenersAddedAndRemovedAtRunTime) {
  EngineFixture f({kPanel});
  f.Start();
  Counts c;
  engine::Button& up = ButtonOf(f, "UpButton");
  up.AddPressListener([&] { ++c.press; });
  auto release = up.AddReleaseListener([&] { ++c.release; });
  up.AddClickListener([&] { ++c.click; });
  EXPECT_TRUE(f.engine().ui().Click("UpButton"));
  EXPECT_EQ(c.press + c.release + c.click, 3);
  up.RemoveListener(release);
  f.engine().ui().Click("UpButton");
  EXPECT_EQ(c.release, 1);
  // A listener may remove every listener while they are being called.
  up.RemoveAllListeners();
  up.AddPressListener([&] {
    ++c.press;
    up.RemoveAllListeners();
  });
  f.engine().ui().Click("UpButton");
  f.engine().ui().Click("UpButton");
  EXPECT_EQ(c.press, 3);
  up.interactable = false;
  up.AddPressListener([&] { ++c.press; });
  f.engine().ui().Click("UpButton");
  EXPECT_EQ(c.press, 3) << "a button that is not interactive ignores presses";
}

TEST(Ui, FingersPressButtonsIndependently) {
  EngineFixture f({kPanel});
  f.Start();
  engine::Input& in = f.engine().input();
  in.AddPointer({1, engine::PointerPhase::Down, Screen(300, 0)});  // accelerator held
  f.Frames(1);
  in.AddPointer({2, engine::PointerPhase::Down, Screen(-300, 0)});  // then up
  f.Frames(1);
  EXPECT_TRUE(ButtonOf(f, "AccelButton").pressed());
  EXPECT_TRUE(ButtonOf(f, "UpButton").pressed());
  in.AddPointer({2, engine::PointerPhase::Up, Screen(-300, 0)});
  f.Frames(1);
  EXPECT_FALSE(ButtonOf(f, "UpButton").pressed());
  EXPECT_TRUE(ButtonOf(f, "AccelButton").pressed()) << "lifting one finger leaves the other";
  // Keys press the same named buttons.
  in.KeyDown("Up");
  f.Frames(1);
  EXPECT_TRUE(ButtonOf(f, "UpButton").pressed());
  in.KeyUp("Up");
  f.Frames(1);
  EXPECT_FALSE(ButtonOf(f, "UpButton").pressed());
}

TEST(Ui, AControlShrunkToNothingCannotBePressed) {
  EngineFixture f({kPanel});
  f.Start();
  int presses = 0;
  ButtonOf(f, "Hidden").AddPressListener([&] { ++presses; });
  EXPECT_FALSE(f.engine().ui().Press("Hidden"));
  f.engine().input().AddPointer({1, engine::PointerPhase::Down, Screen(0, 0)});
  f.Frames(1);
  EXPECT_EQ(presses, 0);
}

TEST(Ui, InputFieldsMaskPasswordsAndTabBetweenFields) {
  EngineFixture f({kPanel});
  f.Start();
  engine::Input& in = f.engine().input();
  in.AddPointer({0, engine::PointerPhase::Down, Screen(0, 300)});
  in.AddPointer({0, engine::PointerPhase::Up, Screen(0, 300)});
  in.AddText("pilot@sky.example");
  f.Frames(1);
  in.KeyDown("Tab");
  f.Frames(1);
  in.KeyUp("Tab");
  in.AddText(
      "s3cr\x01"
      "e\xE2\x82"
      "t\xD0\xB9");         // neither the control character nor the broken sequence enter
  in.KeyDown("Backspace");  // takes the whole last letter

  f.Frames(1);
  auto* email = f.scene().FindAny("Email")->GetComponent<engine::InputField>();
  auto* password = f.scene().FindAny("Password")->GetComponent<engine::InputField>();
  EXPECT_EQ(email->text(), "pilot@sky.example");
  EXPECT_EQ(password->text(), "s3cret");
  EXPECT_TRUE(password->focused());
  auto* shown = f.scene().FindAny("Password/Shown")->GetComponent<engine::Text>();
  EXPECT_EQ(shown->text.substr(0, 18), "\u2022\u2022\u2022\u2022\u2022\u2022")
      << "six masked characters";
  EXPECT_EQ(shown->text.find("s3"), std::string::npos);
}

}  // namespace
