// The training course as a player meets it: the real game, headless, driven
// by input scripts through the course's named buttons, watched through its
// trace, its report and the preference file it leaves behind.

#include "tests/game/training/course_run.h"

#include <gmock/gmock.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using trainingtest::CourseRun;
using trainingtest::RunResult;
using Names = std::vector<std::string>;

// Timing checks allow 1.5 of these, 0.025 s: an event may land one frame off but not two.
constexpr double kFrame = 1.0 / 60;

// Start, take off and climb, meet the target, shoot it, take the return
// fire, eject over the runway, open the canopy, leave by the end screen.
const std::string kWholeCourse = R"(1.0 click StartTraining
3.0 click secondStepClick
4.0 press AccelButton
5.0 press UpButton
6.0 release UpButton
9.5 release AccelButton
10.0 click StepFourClick
12.0 click StepFiveClick
14.0 click StepShootClick
14.5 press rightFireButton
16.0 release rightFireButton
19.0 click StepSevenClick
21.0 click StepEightClick
23.0 click CatapultButton
25.0 click ParachuteButton
38.0 click LoadAuthorization
)";

// A key missing from the report reads as null, which becomes an empty list here.
Names Strings(const nlohmann::json& list) {
  return list.is_array() ? list.get<Names>() : Names{};
}

// Empty when nothing was stored. The stored value is the string "true", not a JSON boolean.
std::string TrainingPref(const RunResult& r) {
  if (!r.prefs.is_object() || !r.prefs.contains("Training")) return "";
  return r.prefs["Training"]["value"].get<std::string>();
}

TEST(TrainingCourse, EveryStepShowsItsPanelAndControlsInOrder) {
  struct Checkpoint {
    double at;
    Names hints, marks;
  };
  // Times fall between the clicks of the script, so each row sees a settled state: 11.0 comes
  // after the click at 10.0 and before the one at 12.0.
  const Checkpoint kSteps[] = {
      {0.5, {"start"}, {"Fireleft", "FireRight"}},
      {2.0, {"one"}, {}},
      {3.5, {"two"}, {"Acc"}},
      {4.5, {"three"}, {"Acc"}},
      {11.0, {"four"}, {}},
      {13.0, {"five"}, {"FireRight"}},
      {14.3, {}, {"FireRight"}},
      {15.5, {}, {"FireRight"}},  // the return fire is on its way
      {17.0, {"six"}, {"FireRight"}},
      {20.0, {"seven"}, {"FireRight"}},
      {22.0, {"eight"}, {"CatapultB", "FireRight"}},
      {24.0, {"nine"}, {"FireRight"}},
      {26.0, {}, {"FireRight"}},  // under the canopy
      {36.0, {"end"}, {"FireRight"}},
  };
  CourseRun course;
  for (const Checkpoint& step : kSteps) {
    // The report describes the moment the run ends, so each checkpoint replays the course from the
    // beginning and stops at its own time.
    RunResult r = course.Play(kWholeCourse, step.at);
    ASSERT_EQ(r.report["scene"], 4) << "at " << step.at;
    EXPECT_THAT(Strings(r.report["hints"]), ElementsAreArray(step.hints))
        << "panels at " << step.at << " s";
    EXPECT_THAT(Strings(r.report["marks"]), ElementsAreArray(step.marks))
        << "controls at " << step.at << " s";
    EXPECT_EQ(r.report["skipShown"], step.hints != Names{"end"})
        << "the end screen has its own way out, at " << step.at << " s";
    EXPECT_EQ(r.report["errors"], 0);
  }
}

TEST(TrainingCourse, FinishingMarksTheCourseDoneAndGoesToSignIn) {
  CourseRun course;
  // One second past the last click at 38.0, leaving time for the scene change.
  RunResult r = course.Play(kWholeCourse, 39, "Plane.catapult,Training.RunSpawnTimer");
  EXPECT_EQ(r.report["scene"], 0);
  EXPECT_EQ(TrainingPref(r), "true");
  // The plane came through the course whole: the only loss is the empty
  // plane's crash after the pilot left it.
  double firstLoss = r.FirstTime("Training.RunSpawnTimer", true);
  // 23.0 is the time of the eject click; a loss before it would mean the plane crashed with its
  // pilot.
  EXPECT_GT(firstLoss, 23.0);
  EXPECT_EQ(r.At(firstLoss, "Plane.catapult"), true);
}

// With the return fire starting at T, the bullets leave at T and T + 0.6 and the sixth panel comes
// at T + 1.2. The times are measured from the trace, since T depends on when the target goes down.
TEST(TrainingCourse, TheTargetFiresBackExactlyTwiceSixTenthsApartThenPanelSix) {
  CourseRun course;
  RunResult r = course.Play(kWholeCourse, 18.5, "Training.k,Training.fire,Plane.playerHp");
  double started = r.FirstTime("Training.fire", true);
  double first = r.FirstTime("Training.k", 1);
  double second = r.FirstTime("Training.k", 2);
  // Searched from `started` on, because the flag is also false before the fire begins.
  double over = r.FirstTime("Training.fire", false, started);
  // Also stops the test when the fire never began, as the time is then -1.
  ASSERT_GT(started, 14.5) << "the target went down";
  EXPECT_NEAR(first - started, 0, 1.5 * kFrame) << "the first bullet leaves at once";
  EXPECT_NEAR(second - first, 0.6, 1.5 * kFrame);
  EXPECT_NEAR(over - second, 0.6, 1.5 * kFrame) << "panel six 0.6 s after the second bullet";
  // Still 2 well after the end of the fire, so no third bullet left.
  EXPECT_EQ(r.At(18.5, "Training.k"), 2);
  // Both bullets found the plane: smoke and flames, never a third hit.
  EXPECT_EQ(r.At(first - kFrame, "Plane.playerHp"), 3);
  // When the second bullet leaves, the first has already hit: 3 has become 2, and 1 follows later.
  EXPECT_EQ(r.At(second, "Plane.playerHp"), 2);
  EXPECT_EQ(r.At(18.5, "Plane.playerHp"), 1);
  EXPECT_THAT(Strings(r.report["hints"]), ElementsAreArray(Names{"six"}));
  // A second run that ends two frames before the fire is over, so the panel must not be up yet.
  // This relies on both runs playing out alike.
  RunResult before = course.Play(kWholeCourse, over - 2 * kFrame);
  EXPECT_THAT(Strings(before.report["hints"]), IsEmpty())
      << "six waits for the end of the return fire";
}

TEST(TrainingCourse, ASecondAcceleratorPressDoesNotRepeatStepThree) {
  CourseRun course;
  const std::string script = R"(0.5 click StartTraining
1.0 click secondStepClick
1.5 press AccelButton
1.6 release AccelButton
2.0 click StepFourClick
2.5 press AccelButton
2.6 release AccelButton
)";
  RunResult r = course.Play(script, 3, "Training.flag_three");
  // Searching from the first press at 1.5 finds the same frame as searching from the start, so the
  // flag wasn't set before that press.
  EXPECT_EQ(r.FirstTime("Training.flag_three", true),
            r.FirstTime("Training.flag_three", true, 1.5));
  // The second press at 2.5 comes after the click that opened panel four; repeating the step would
  // have brought back panel three.
  EXPECT_THAT(Strings(r.report["hints"]), ElementsAreArray(Names{"four"}));
}

TEST(TrainingCourse, SkippingAtAnyStepMarksTheCourseDoneAndGoesToSignIn) {
  // The end screen (from 36 s) offers its own way out instead.
  for (double at : {0.5, 3.5, 11.0, 14.8, 22.0, 27.0}) {
    // A new folder for each time, or the "true" stored by the previous round would satisfy the
    // checks.
    CourseRun course;
    RunResult before = course.Play(kWholeCourse, at);
    EXPECT_EQ(before.report["scene"], 4) << at;
    EXPECT_EQ(TrainingPref(before), "") << "nothing is stored before an exit, at " << at;
    // The skip line is appended last although its time is earlier than that of the lines before
    // it, so this script isn't in time order. The run ends half a second after the skip.
    RunResult r =
        course.Play(kWholeCourse + std::to_string(at) + " click SkipTraining\n", at + 0.5);
    EXPECT_EQ(r.report["scene"], 0) << "skipped at " << at;
    EXPECT_EQ(TrainingPref(r), "true") << "skipped at " << at;
  }
}

TEST(TrainingCourse, ALostPlaneComesBackAtTheRespawnSpotWithTheAcceleratorHint) {
  // Full throttle and never a pull-up: the plane rolls off the runway's end.
  const std::string script = R"(0.5 click StartTraining
1.0 click secondStepClick
1.5 press AccelButton
)";
  const std::string trace =
      "Training.RunSpawnTimer,Plane.DisableInput,Plane.playerHp,Plane_allSkin/Rigidbody2D.position";
  CourseRun course;
  RunResult r = course.Play(script, 8, trace);
  double lost = r.FirstTime("Training.RunSpawnTimer", true);
  ASSERT_GT(lost, 1.5) << "the plane crashed";
  // Searched from the loss on, since the timer is also off before the crash. The gap between the
  // two is the respawn delay of half a second.
  double back = r.FirstTime("Training.RunSpawnTimer", false, lost);
  EXPECT_NEAR(back - lost, 0.5, 1.5 * kFrame);
  EXPECT_EQ(r.At(lost, "Plane.DisableInput"), true);
  // Input returns in the same frame as the plane, together with full health and the starting
  // position.
  EXPECT_EQ(r.At(back, "Plane.DisableInput"), false);
  EXPECT_EQ(r.At(back, "Plane.playerHp"), 3);
  const nlohmann::json& at = r.At(back, "Plane_allSkin/Rigidbody2D.position");
  EXPECT_NEAR(at[0].get<double>(), -6.5, 0.05);
  EXPECT_NEAR(at[1].get<double>(), -4.67, 0.05);

  // 0.25 s is half the respawn delay, so this run ends while the plane is gone; the next one ends
  // just after its return.
  RunResult dead = course.Play(script, lost + 0.25);
  EXPECT_THAT(Strings(dead.report["marks"]), IsEmpty()) << "the hint goes with the plane";
  RunResult respawned = course.Play(script, back + 0.25);
  EXPECT_THAT(Strings(respawned.report["marks"]), ElementsAreArray(Names{"Acc"}));
  EXPECT_THAT(Strings(respawned.report["hints"]), ElementsAreArray(Names{"three"}));
}

TEST(TrainingCourse, TheEjectButtonWorksOnTheRunwayAndTheDownButtonWaitsForTheClimb) {
  CourseRun course;
  // Ejects straight after the start, without the accelerator ever being pressed.
  RunResult out = course.Play("0.5 click StartTraining\n1.0 click CatapultButton\n", 1.5,
                              "Plane.catapult,PersonTraining.personHp");
  // Just before the click at 1.0, to show that the click is what changes the value.
  EXPECT_EQ(out.At(0.9, "Plane.catapult"), false);
  EXPECT_EQ(out.At(1.5, "Plane.catapult"), true) << "eject works before any take-off";
  EXPECT_EQ(out.At(1.5, "PersonTraining.personHp"), 1) << "the pilot is out";

  RunResult climb = course.Play(
      kWholeCourse, 9, "IconPlane_downButton/Image.color,Plane_allSkin/Rigidbody2D.position");
  bool airborne = false;
  for (const auto& f : climb.frames) {
    double y = f["Plane_allSkin/Rigidbody2D.position"][1].get<double>();
    // The fourth component of the colour is its alpha.
    double opacity = f["IconPlane_downButton/Image.color"][3].get<double>();
    // Latches: once the plane has reached the height, the icon must stay lit even if the plane
    // sinks below it again.
    airborne = airborne || y >= -3.9;
    // The frame's trace follows its hooks: the icon lights in the frame the plane reaches the
    // height.
    EXPECT_NEAR(opacity, airborne ? 1.0 : 0.4, 1e-4) << "t " << f["t"] << " y " << y;
  }
  // Without this the loop could pass on a plane that never climbed, with the icon dim throughout.
  EXPECT_TRUE(airborne);
}

TEST(TrainingCourse, TheTrainingPilotNeitherRunsNorJumpsNorDiesFromAHighFall) {
  // Bail out beside the runway, high up and without a canopy: offline that
  // fall kills. Then try to run and to jump.
  // A shallow climb takes the plane past the runway's end.
  const std::string script = R"(1.0 click StartTraining
3.0 click secondStepClick
4.0 press AccelButton
5.0 press UpButton
5.3 release UpButton
7.4 click CatapultButton
7.4 release AccelButton
12.0 press RightButton
14.0 release RightButton
15.0 press LeftButton
16.0 release LeftButton
17.0 click JumpButton
)";
  const std::string pilot = "All_skins(Clone)/Rigidbody2D.position";
  CourseRun course;
  RunResult r = course.Play(
      script, 19, "PersonTraining.personHp,PersonTraining.onGround,PersonTraining.MovX," + pilot);
  // Everything below compares with a resting position, so the test ends here if the pilot is still
  // falling.
  ASSERT_EQ(r.At(11.0, "PersonTraining.onGround"), true) << "landed";
  EXPECT_EQ(r.At(19, "PersonTraining.personHp"), 1) << "alive after the fall";
  // Taken at 11.4, after the landing and before the first key at 12.0. Each later frame must stay
  // within 0.01 of it through the presses right and left and the jump.
  double x = r.At(11.4, pilot)[0].get<double>(), y = r.At(11.4, pilot)[1].get<double>();
  EXPECT_GT(x, 5) << "beside the runway, not on it";
  for (const auto& f : r.frames) {
    if (f["t"].get<double>() < 11.4) continue;
    EXPECT_EQ(f["PersonTraining.MovX"], 0);
    EXPECT_NEAR(f[pilot][0].get<double>(), x, 0.01) << "no running at " << f["t"];
    EXPECT_NEAR(f[pilot][1].get<double>(), y, 0.01) << "no jumping at " << f["t"];
  }
  EXPECT_EQ(r.report["scene"], 4);
  // Landing off the runway must not finish the course.
  EXPECT_THAT(Strings(r.report["hints"]), ::testing::Not(::testing::Contains("end")));
}

TEST(TrainingAutopilot, FliesTheWholeCourseAndLeavesForSignIn) {
  CourseRun course;
  // No script at all: the switch makes the game play by itself, with 60 seconds to get through.
  RunResult r = course.Play("", 60, "Training.k,PersonTraining.openParachute", 4, "--bot");
  EXPECT_EQ(r.report["scene"], 0);
  EXPECT_EQ(TrainingPref(r), "true");
  // FirstTime gives -1 for never, so a positive time means it happened. The count reaches 2 only
  // with the second bullet of the return fire, which follows the loss of the target.
  EXPECT_GT(r.FirstTime("Training.k", 2), 0) << "it shot the target down";
  EXPECT_GT(r.FirstTime("PersonTraining.openParachute", true), 0)
      << "it came down under the canopy";
}

TEST(FirstStart, GoesThroughTheCourseOnceThenStraightToSignIn) {
  CourseRun device;  // one preference store across the three starts
  // A negative scene leaves out the scene switch, so the game itself picks where to begin.
  RunResult first = device.Play("", 1, "", -1);
  EXPECT_EQ(first.report["scene"], 4) << "an empty store starts in the course";
  // Merely entering the course stores nothing, which is why the second start lands in it again and
  // can skip it.
  EXPECT_EQ(TrainingPref(first), "");

  RunResult skipped = device.Play("1.0 click SkipTraining\n", 2, "", -1);
  EXPECT_EQ(skipped.report["scene"], 0);
  EXPECT_EQ(TrainingPref(skipped), "true");

  // The field belongs to the course, so it should read null in each frame of a start that bypasses
  // it. Checking all frames catches a brief visit that the final scene number would hide.
  RunResult next = device.Play("", 2, "Training.k", -1);
  EXPECT_EQ(next.report["scene"], 0) << "the next start stays in sign-in";
  for (const auto& f : next.frames)
    EXPECT_TRUE(f["Training.k"].is_null()) << "the course never ran";
}

}  // namespace
