// Buttons, listeners, pointers and fields through the UI system.

#include "engine/ui/ui.h"
#include "engine/core/game_object.h"
#include "engine/device/atomic_file.h"
#include "engine/render/renderer.h"
#include "engine/ui/graphic.h"
#include "engine/ui/input.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "tests/engine/support/engine_fixture.h"

#include <SDL.h>
#include <SDL_image.h>

#include <functional>
#include <string>
#include <vector>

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
  // The canvas has its origin in the centre with y up, the window at the top left with y down.
  // UpButton's centre (-300, 0) becomes (440, 360).
  return {(960 + cx) * 2 / 3.0f, (540 - cy) * 2 / 3.0f};
}

struct Counts {
  int press = 0, release = 0, click = 0;
};

// Both lookups are dereferenced unchecked, so the name must belong to an object in the running
// scene that has a Button.
engine::Button& ButtonOf(EngineFixture& f, const char* name) {
  return *f.scene().FindAny(name)->GetComponent<engine::Button>();
}

TEST(Ui, ListenersAddedAndRemovedAtRunTime) {
  EngineFixture f({kPanel});
  f.Start();
  Counts c;
  engine::Button& up = ButtonOf(f, "UpButton");
  up.AddPressListener([&] { ++c.press; });
  // The returned handle is what lets this one listener be removed later while the press and click
  // listeners stay.
  auto release = up.AddReleaseListener([&] { ++c.release; });
  up.AddClickListener([&] { ++c.click; });
  EXPECT_TRUE(f.engine().ui().Click("UpButton"));
  // One Click runs the whole sequence, press, release and click, so each counter is 1.
  EXPECT_EQ(c.press + c.release + c.click, 3);
  up.RemoveListener(release);
  f.engine().ui().Click("UpButton");
  // The second click raises press and click to 2, but release stays at 1.
  EXPECT_EQ(c.release, 1);
  // A listener may remove every listener while they are being called.
  up.RemoveAllListeners();
  // The count goes up before the listener removes itself. The first click below takes press from 2
  // to 3, and the second finds no listener left.
  up.AddPressListener([&] {
    ++c.press;
    up.RemoveAllListeners();
  });
  f.engine().ui().Click("UpButton");
  f.engine().ui().Click("UpButton");
  EXPECT_EQ(c.press, 3);
  up.interactable = false;
  // A new listener is needed here: the last one removed itself, so without this the count would
  // stay at 3 even if the button took the press.
  up.AddPressListener([&] { ++c.press; });
  f.engine().ui().Click("UpButton");
  EXPECT_EQ(c.press, 3) << "a button that is not interactive ignores presses";
}

TEST(Ui, FingersPressButtonsIndependently) {
  EngineFixture f({kPanel});
  f.Start();
  engine::Input& in = f.engine().input();
  // Pointer events wait in the input until a frame runs, so a Frames call comes before each check.
  // The ids 1 and 2 tell the fingers apart.
  in.AddPointer({1, engine::PointerPhase::Down, Screen(300, 0)});  // accelerator held
  f.Frames(1);
  in.AddPointer({2, engine::PointerPhase::Down, Screen(-300, 0)});  // then up
  f.Frames(1);
  EXPECT_TRUE(ButtonOf(f, "AccelButton").pressed());
  EXPECT_TRUE(ButtonOf(f, "UpButton").pressed());
  // The id, not only the position, ties this lift to the finger that pressed UpButton.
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
  // Pressing by name takes a different way in from a pointer, so both are tried. A zero x scale
  // must stop each of them.
  EXPECT_FALSE(f.engine().ui().Press("Hidden"));
  // Hidden is centred on the canvas, and none of the other controls in kPanel reaches that point,
  // so no other control could take the press in its place.
  f.engine().input().AddPointer({1, engine::PointerPhase::Down, Screen(0, 0)});
  f.Frames(1);
  EXPECT_EQ(presses, 0);
}

// Writes down what the UI reports of each frame's input.
class Heard final : public engine::InputObserver {
 public:
  void ButtonInputBegins(const engine::Button& b, engine::ButtonInput what, int pointer) override {
    const char* verb = what == engine::ButtonInput::Press     ? "press"
                       : what == engine::ButtonInput::Release ? "release"
                                                              : "click";
    events.push_back(std::string(verb) + " " + b.gameObject().name() + " " +
                     std::to_string(pointer));
  }
  // Keys are gathered when the stage ends, so they land after the button events of the same frame:
  // Space gives "press AccelButton 1000" and then "key Space".
  void InputStageEnds(const engine::Input& input) override {
    for (const auto& e : input.events())
      if (e.kind == engine::InputEvent::Kind::KeyDown) events.push_back("key " + e.text);
  }
  // One list for both callbacks, so comparing it also checks the order between buttons and keys.
  std::vector<std::string> events;
};

TEST(Ui, TheObserverHearsWhatTheInputPressedAndNotWhatListenersOrHooksDid) {
  EngineFixture f({kPanel});
  f.Start();
  Heard heard;
  f.engine().ui().SetObserver(&heard);
  // A press of Up presses the accelerator too: that is Up's doing, not input.
  ButtonOf(f, "UpButton").AddPressListener([&] { ButtonOf(f, "AccelButton").Press(7); });
  // The cases run in order and share state: the second lifts the finger that the first put down.
  // That lift is expected as a click alone, with no separate release. In the third, the listener's
  // Press(7) on AccelButton must be missing from the list.
  engine::Input& in = f.engine().input();
  struct Case {
    const char* what;
    std::function<void()> input;
    std::vector<std::string> heard;
  } cases[] = {
      {"a finger",
       [&] {
         in.AddPointer({1, engine::PointerPhase::Down, Screen(300, 0)});
       },
       {"press AccelButton 1"}},
      {"the finger lifted over it",
       [&] {
         in.AddPointer({1, engine::PointerPhase::Up, Screen(300, 0)});
       },
       {"click AccelButton 1"}},
      {"a script's press, and its listener's",
       [&] { f.engine().ui().Press("UpButton", 5); },
       {"press UpButton 5"}},
      {"a key binding", [&] { in.KeyDown("Space"); }, {"press AccelButton 1000", "key Space"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    heard.events.clear();
    // The hook runs within the frame, so what it does by hand, such as Press("UpButton", 5),
    // counts as input of that frame.
    f.engine().onInput = c.input;
    f.Frames(1);
    // Cleared at once so that later frames don't repeat this case's input.
    f.engine().onInput = nullptr;
    EXPECT_EQ(heard.events, c.heard);
  }
  // Outside the input stage nothing is input.
  heard.events.clear();
  // Pointer 5 still holds UpButton from the third case, so this is a real release, but it comes
  // between frames and must go unreported.
  ButtonOf(f, "UpButton").Release(5, false);
  EXPECT_TRUE(heard.events.empty());
  // The engine holds a plain pointer to heard, which is destroyed before the fixture because it
  // was declared after it, so it has to be detached first.
  f.engine().ui().SetObserver(nullptr);
}

TEST(Ui, WithoutKeyBindingsKeysPressNothingButAreStillKeys) {
  EngineFixture f({kPanel});
  f.Start();
  // Only the link from keys to buttons is cut. The key state itself is still kept, which the last
  // check reads.
  f.engine().ui().SetKeyBindings(false);
  f.engine().input().KeyDown("Up");
  f.Frames(1);
  EXPECT_FALSE(ButtonOf(f, "UpButton").pressed());
  EXPECT_TRUE(f.engine().input().GetKey("Up"));
}

TEST(Ui, InputFieldsMaskPasswordsAndTabBetweenFields) {
  EngineFixture f({kPanel});
  f.Start();
  engine::Input& in = f.engine().input();
  // Down, up and text are queued for a single frame and must be handled in that order: the click
  // focuses Email before the text arrives, or the text would have no field to go to.
  in.AddPointer({0, engine::PointerPhase::Down, Screen(0, 300)});
  in.AddPointer({0, engine::PointerPhase::Up, Screen(0, 300)});
  in.AddText("pilot@sky.example");
  f.Frames(1);
  // Tab gets a frame of its own, so the focus is already on Password when the next text is queued.
  in.KeyDown("Tab");
  f.Frames(1);
  in.KeyUp("Tab");
  // The literal is split after \x01 because "e" is a hex digit and would join the escape. What
  // enters is "s3cretй", and Backspace then removes both bytes of "й", leaving "s3cret".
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
  // A bullet takes three bytes in UTF-8, so six of them are 18. Only the start is compared, since
  // a focused field may show a caret after them.
  EXPECT_EQ(shown->text.substr(0, 18), "\u2022\u2022\u2022\u2022\u2022\u2022")
      << "six masked characters";
  EXPECT_EQ(shown->text.find("s3"), std::string::npos);
}

// Window pixels of the frame just drawn, through a PNG as a player would see it.
struct Frame {
  // Converting to RGBA32 gives four bytes a pixel with red first, which AnyLit relies on. If
  // loading fails, surface is null, so callers must check it before calling AnyLit.
  explicit Frame(EngineFixture& f) {
    std::string file = f.dir() + "/frame.png", error;
    EXPECT_TRUE(f.engine().renderer().SavePng(file, error)) << error;
    surface = SDL_ConvertSurfaceFormat(IMG_Load(file.c_str()), SDL_PIXELFORMAT_RGBA32, 0);
  }
  ~Frame() { SDL_FreeSurface(surface); }
  // Whether any pixel in [x0, x1) x [y0, y1) is lighter than the black background.
  bool AnyLit(int x0, int y0, int x1, int y1) const {
    // Rows are stepped by pitch, which may be wider than the pixels need. Only the red byte is
    // read, and the bounds aren't checked, so the area must lie within the picture.
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (static_cast<const uint8_t*>(surface->pixels)[y * surface->pitch + x * 4] > 40)
          return true;
    return false;
  }
  SDL_Surface* surface = nullptr;
};

TEST(Ui, ALongFieldTextStaysInItsRectAndScrollsToTheCaret) {
  EngineFixture f(
      {R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
  {"name": "Email", "rect": {"anchoredPosition": [0, 300], "sizeDelta": [400, 80]},
   "components": [{"type": "InputField", "textComponent": "Email/Shown"}],
   "children": [{"name": "Shown", "components": [{"type": "Text", "bestFit": true, "wrap": true,
                                                  "alignment": "MiddleLeft"}]}]},
  {"name": "Other", "rect": {"anchoredPosition": [0, -300], "sizeDelta": [400, 80]},
   "components": [{"type": "InputField", "textComponent": "Other/Shown"}],
   "children": [{"name": "Shown", "components": [{"type": "Text"}]}]}
]}]})"});
  std::string fonts;
  // The fixture runs from its own directory, so the real font list is copied there before Start
  // for the text to be measured and drawn with it.
  ASSERT_TRUE(engine::ReadWholeFile(SKYDUEL_SOURCE_DIR "/assets/fonts/fonts.json", fonts));
  enginetest::WriteFile(f.dir() + "/assets/fonts/fonts.json", fonts);
  f.Start();
  auto* field = f.scene().FindAny("Email")->GetComponent<engine::InputField>();
  auto* shown = f.scene().FindAny("Email/Shown")->GetComponent<engine::Text>();
  // The field's width in canvas units, the same units as LineWidth and scrollX.
  const float room = 400;
  field->Focus();
  field->Type("ace@sky.example");
  EXPECT_EQ(shown->scrollX, 0) << "a short text is not moved";
  const std::string line = "a.very.long.address.of.a.pilot@the-wide-sky.example.com";
  // Type adds to what is there, so the short address is emptied first.
  field->SetText({});
  field->Type(line);
  // The scene asks for bestFit. Left on, it could shrink the long line to fit, and there would be
  // nothing to scroll.
  EXPECT_FALSE(shown->bestFit) << "a field's text keeps its size";
  // The caret is drawn as a "|" after the text, so its width is part of the line.
  float full = shown->LineWidth(line + "|");
  // Makes sure that the case is a real one: the line must be wider than 600, so that at least 200
  // units have to scroll away.
  ASSERT_GT(full, room * 1.5f);
  // What is left of the line after the scroll ends at the field's right edge. A line of 900 would
  // need a scrollX of 500.
  EXPECT_NEAR(full - shown->scrollX, room, 0.5f) << "the caret's end is at the right edge";
  // The scroll has to count the caret's width even in frames where the caret is blinked off, or
  // the text would jump back and forth.
  for (int i = 0; i < 90; ++i) {
    f.Frames(1);
    ASSERT_NEAR(full - shown->scrollX, room, 0.5f) << "the blinking caret never moves the text";
  }
  f.engine().RunFrame(1.0f / 60, true);
  {
    // The field spans window x 507..773, y 133..187 (2/3 of the canvas).
    Frame frame(f);
    ASSERT_NE(frame.surface, nullptr);
    // The field has no Image, so light inside it can come only from its text.
    EXPECT_TRUE(frame.AnyLit(510, 140, 770, 180)) << "the text is drawn";
    // The scrolled-off start of the line would show here if it weren't clipped. The strip ends at
    // 500, a few pixels short of the field, to leave room for soft edges.
    EXPECT_FALSE(frame.AnyLit(0, 120, 500, 200)) << "and nothing of it left of the field";
    EXPECT_FALSE(frame.AnyLit(780, 120, 1280, 200)) << "nor right of it";
  }
  // Clicking another field takes the focus away, and with it the need to keep the caret in view.
  f.engine().ui().Click("Other");
  EXPECT_EQ(shown->scrollX, 0) << "a field left shows its text from the start";
}

TEST(Ui, AShortFieldTextIsDrawnWhereverTheFieldStands) {
  // Clipped to the field, the text's texture coordinates can come out a
  // rounding error past 1 at some positions.
  for (int x : {-200, -120, -100, 0, 200}) {
    SCOPED_TRACE(x);
    std::string scene =
        R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
  {"name": "Field", "rect": {"anchoredPosition": [)" +
        std::to_string(x) + R"(, 0], "sizeDelta": [860, 92]},
   "components": [{"type": "InputField", "textComponent": "Field/Shown"}],
   "children": [{"name": "Shown", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [-60, -20]},
                 "components": [{"type": "Text", "fontSize": 42, "alignment": "MiddleLeft"}]}]}
]}]})";
    // A new engine for each position, so that nothing laid out or cached for the last one is used
    // again.
    EngineFixture f({scene.c_str()});
    std::string fonts;
    ASSERT_TRUE(engine::ReadWholeFile(SKYDUEL_SOURCE_DIR "/assets/fonts/fonts.json", fonts));
    enginetest::WriteFile(f.dir() + "/assets/fonts/fonts.json", fonts);
    f.Start();
    f.scene().FindAny("Field")->GetComponent<engine::InputField>()->SetText("abc");
    f.engine().RunFrame(1.0f / 60, true);
    Frame frame(f);
    ASSERT_NE(frame.surface, nullptr);
    // The field is 92 units high, about 61 pixels around y 360, so this band covers it. The full
    // width is searched because the text moves with x: at -200 its rect starts at pixel 240.
    EXPECT_TRUE(frame.AnyLit(0, 330, 1280, 390));
  }
}

TEST(Ui, ARowLaysOutItsShownChildrenCentredAndClosesUpWhenOneIsHidden) {
  EngineFixture f(
      {R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
  {"name": "Row", "rect": {"sizeDelta": [600, 80]}, "components": [{"type": "HorizontalLayout", "spacing": 10}],
   "children": [
     {"name": "A", "rect": {"sizeDelta": [100, 40]}},
     {"name": "B", "rect": {"sizeDelta": [50, 40]}},
     {"name": "C", "rect": {"sizeDelta": [80, 40], "pivot": [0, 0.5]}},
     {"name": "Pinned", "rect": {"anchorMin": [0, 0.5], "anchorMax": [0, 0.5], "anchoredPosition": [7, 0]}}]}
]}]})"});
  f.Start();
  f.Frames(1);
  auto x = [&](const char* name) {
    // Positions are measured from each child's own anchor. For A, B and C that is the centre of
    // the row.
    return f.scene().FindAny(name)->GetComponent<engine::RectTransform>()->anchoredPosition.x;
  };
  // 100 + 10 + 50 + 10 + 80 = 250 wide, from -125.
  EXPECT_FLOAT_EQ(x("A"), -75);
  // A takes -125 to -25, and after the gap B starts at -15; half its width of 50 puts its centre
  // at 10.
  EXPECT_FLOAT_EQ(x("B"), 10);
  EXPECT_FLOAT_EQ(x("C"), 45) << "placed by its own pivot, its left edge";
  EXPECT_FLOAT_EQ(x("Pinned"), 7) << "anchored elsewhere, left where it is";
  f.scene().FindAny("B")->SetActive(false);
  // The layout is worked out as frames run, so hiding B shows in the positions only after this.
  f.Frames(1);
  // Without B the row is 100 + 10 + 80 = 190 wide, from -95. A's centre is at -45, and C's left
  // edge is at -95 + 110 = 15.
  EXPECT_FLOAT_EQ(x("A"), -45);
  EXPECT_FLOAT_EQ(x("C"), 15);
}

TEST(Ui, AColumnStacksItsShownChildrenFromTheTopAndFollowsTheirHeight) {
  EngineFixture f(
      {R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
  {"name": "Column", "rect": {"sizeDelta": [400, 100]},
   "components": [{"type": "VerticalLayout", "spacing": 10, "paddingTop": 5, "paddingBottom": 20, "fitHeight": true}],
   "children": [
     {"name": "A", "rect": {"anchorMin": [0.5, 1], "anchorMax": [0.5, 1], "sizeDelta": [100, 40]}},
     {"name": "B", "rect": {"anchorMin": [0.5, 1], "anchorMax": [0.5, 1], "sizeDelta": [100, 60], "pivot": [0.5, 1]}},
     {"name": "C", "rect": {"anchorMin": [0.5, 1], "anchorMax": [0.5, 1], "sizeDelta": [100, 30]}},
     {"name": "Pinned", "rect": {"anchoredPosition": [0, 7]}}]}
]}]})"});
  f.Start();
  f.Frames(1);
  auto y = [&](const char* name) {
    return f.scene().FindAny(name)->GetComponent<engine::RectTransform>()->anchoredPosition.y;
  };
  auto height = [&] {
    return f.scene().FindAny("Column")->GetComponent<engine::RectTransform>()->sizeDelta.y;
  };
  // Downwards is negative from the top anchor: 5 of padding and half of A's 40 give -25.
  EXPECT_FLOAT_EQ(y("A"), -25);
  EXPECT_FLOAT_EQ(y("B"), -55) << "placed by its own pivot, its top edge";
  // B ends at -115, the gap brings C's top to -125, and half its height of 30 gives -140.
  EXPECT_FLOAT_EQ(y("C"), -140);
  EXPECT_FLOAT_EQ(y("Pinned"), 7) << "anchored elsewhere, left where it is";
  // With fitHeight the column's own height of 100 is replaced by the sum of paddings, children and
  // gaps, 175 here.
  EXPECT_FLOAT_EQ(height(), 5 + 40 + 10 + 60 + 10 + 30 + 20);
  f.scene().FindAny("B")->SetActive(false);
  f.Frames(1);
  // With B and one gap gone, C's top moves up to -55 and its centre to -70.
  EXPECT_FLOAT_EQ(y("C"), -70);
  EXPECT_FLOAT_EQ(height(), 5 + 40 + 10 + 30 + 20);
}

TEST(Ui, AScrollViewReachesTheTopAndTheBottomOfItsContentWhateverTheContentsPivot) {
  for (const char* pivot : {"[0.5, 1]", "[0.5, 0.5]", "[0, 0]"}) {
    SCOPED_TRACE(pivot);
    std::string scene =
        std::string(
            R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
  {"name": "View", "rect": {"sizeDelta": [400, 300]}, "components": [{"type": "Image"}, {"type": "ScrollRect", "content": "Content"}],
   "children": [{"name": "Content", "rect": {"anchorMin": [0.5, 1], "anchorMax": [0.5, 1], "pivot": )") +
        pivot + R"(, "sizeDelta": [400, 1000]}}]}
]}]})";
    EngineFixture f({scene.c_str()});
    f.Start();
    f.Frames(1);
    // Gives how far the content's top and bottom edges lie above the view's. A rect is relative to
    // its own pivot, so the edges are taken to canvas space before they are compared, which makes
    // the results the same for each pivot.
    auto edges = [&] {
      engine::UiFrame view = engine::FrameOf(*f.scene().FindAny("View"));
      engine::UiFrame content = engine::FrameOf(*f.scene().FindAny("Content"));
      engine::Vec2 top = content.toCanvas.Apply({0, content.rect.y + content.rect.h});
      engine::Vec2 bottom = content.toCanvas.Apply({0, content.rect.y});
      engine::Vec2 viewTop = view.toCanvas.Apply({0, view.rect.y + view.rect.h});
      engine::Vec2 viewBottom = view.toCanvas.Apply({0, view.rect.y});
      return std::pair{top.y - viewTop.y, bottom.y - viewBottom.y};
    };
    auto* scroll = f.scene().FindAny("View")->GetComponent<engine::ScrollRect>();
    // Far more than the 700 units by which the content is taller than the view, so the scroll has
    // to stop at the limit. Negative y moves the content down, towards its top entry.
    scroll->ScrollBy({0, -5000});
    EXPECT_NEAR(edges().first, 0, 0.01) << "the first entry comes no lower than the top";
    // The normalized position runs from 1 at the top to 0 at the bottom.
    EXPECT_NEAR(scroll->verticalNormalizedPosition(), 1, 1e-4);
    scroll->ScrollBy({0, 5000});
    EXPECT_NEAR(edges().second, 0, 0.01) << "and the last can be reached";
    EXPECT_NEAR(scroll->verticalNormalizedPosition(), 0, 1e-4);
    scroll->SetVerticalNormalizedPosition(1);
    EXPECT_NEAR(edges().first, 0, 0.01);
    // Half of the 700 units of travel, so neither limit cuts it short and the content moves up by
    // exactly this much.
    scroll->ScrollBy({0, 350});
    EXPECT_NEAR(edges().first, 350, 0.01);
  }
}

}  // namespace
