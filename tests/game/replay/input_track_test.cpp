// The input track: what goes in comes out frame for frame, and a stream cut
// or changed anywhere is read as damaged, never as something else.

#include "game/replay/input_track.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using game::replay::Delivery;
using game::replay::FrameSeconds;
using game::replay::InputEvent;
using game::replay::TrackFrame;
using game::replay::TrackReader;
using game::replay::TrackWriter;
using Kind = InputEvent::Kind;

std::string Write(const std::vector<TrackFrame>& frames) {
  TrackWriter w;
  for (const TrackFrame& f : frames) EXPECT_TRUE(w.Add(f, 1 << 20));
  return w.Finish();
}

// Every frame the stream gives until its end or its first error.
std::vector<TrackFrame> Read(const std::string& stream, std::string* error = nullptr) {
  TrackReader r(stream);
  std::vector<TrackFrame> out;
  for (;;) {
    auto next = r.Next();
    if (!next) {
      if (error) *error = next.error().kind;
      return out;
    }
    if (!next.value()) return out;
    out.push_back(std::move(*next.value()));
  }
}

void ExpectSame(const std::vector<TrackFrame>& got, const std::vector<TrackFrame>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    EXPECT_EQ(std::bit_cast<uint32_t>(got[i].dt), std::bit_cast<uint32_t>(want[i].dt));
    EXPECT_EQ(got[i].input, want[i].input);
    EXPECT_EQ(got[i].deliveries, want[i].deliveries);
    EXPECT_EQ(got[i].stateHash, want[i].stateHash);
  }
}

// Presses of `names` distinct buttons, each pressed twice over: names are
// numbered, and every number must read back as its own name.
std::vector<TrackFrame> ManyButtons(int names) {
  std::vector<TrackFrame> frames;
  for (int round = 0; round < 2; ++round)
    for (int n = 0; n < names; ++n)
      frames.push_back(
          {.dt = 0.01f, .input = {{.kind = Kind::Press, .name = "Button" + std::to_string(n)}}});
  return frames;
}

std::vector<TrackFrame> Quiet(int n, float dt) {
  return std::vector<TrackFrame>(static_cast<size_t>(n), TrackFrame{.dt = dt});
}

TEST(InputTrack, EveryFrameComesBackAsItWent) {
  const float headless = 1.0f / 144;
  struct Case {
    const char* what;
    std::vector<TrackFrame> frames;
  } cases[] = {
      {"nothing", {}},
      {"a headless run without input", Quiet(5000, headless)},
      {"window frame times, whole microseconds that wander",
       {{.dt = FrameSeconds(6944)},
        {.dt = FrameSeconds(7012)},
        {.dt = FrameSeconds(6890)},
        {.dt = FrameSeconds(100000)},
        {.dt = FrameSeconds(100)}}},
      {"input of every kind, names used again, pointers of every sign",
       {{.dt = headless,
         .input = {{.kind = Kind::Press, .name = "Canvas/UpButton", .pointerId = 901},
                   {.kind = Kind::Random, .random = {~0ull, 1}},
                   {.kind = Kind::Press, .name = "Canvas/AccelButton", .pointerId = -1},
                   {.kind = Kind::KeyDown, .name = "Space"}}},
        {.dt = headless},
        {.dt = headless,
         .input = {{.kind = Kind::Release, .name = "Canvas/UpButton", .pointerId = 901},
                   {.kind = Kind::Click, .name = "Canvas/AccelButton", .pointerId = -1},
                   {.kind = Kind::KeyUp, .name = "Space"}}}}},
      {"two hundred buttons", ManyButtons(200)},
      {"deliveries, also empty and binary ones",
       {{.dt = headless, .deliveries = {{1, ""}, {2, std::string("a\0b\xff", 4)}}},
        {.dt = headless, .deliveries = {{7, std::string(300, 'x')}}}}},
      {"state hashes inside a run and alone",
       {{.dt = headless},
        {.dt = headless, .stateHash = 42},
        {.dt = headless},
        {.dt = headless, .stateHash = ~0ull},
        {.dt = 0.02f, .stateHash = 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectSame(Read(Write(c.frames)), c.frames);
  }
  EXPECT_LE(Write(Quiet(5000, headless)).size(), 10u) << "quiet frames cost almost nothing";
}

TEST(InputTrack, ATrackStopsGrowingAtItsBoundAndKeepsWhatCameBefore) {
  TrackWriter w;
  TrackFrame loud{.dt = 0.01f, .deliveries = {{1, std::string(100, 'x')}}};
  size_t kept = 0;
  while (w.Add(loud, 1000)) ++kept;
  EXPECT_GT(kept, 0u);
  EXPECT_EQ(w.frames(), kept);
  std::string stream = w.Finish();
  EXPECT_LE(stream.size(), 1000u);
  EXPECT_EQ(Read(stream).size(), kept);
}

TEST(InputTrack, ACutOrChangedStreamReadsAsDamagedOrShorterNeverAsOtherInput) {
  std::vector<TrackFrame> frames = {
      {.dt = FrameSeconds(7000),
       .input = {{.kind = Kind::Press, .name = "UpButton", .pointerId = 3}},
       .deliveries = {{2, "record"}}},
      {.dt = FrameSeconds(7010), .stateHash = 99},
      {.dt = FrameSeconds(7010), .input = {{.kind = Kind::Release, .name = "UpButton"}}}};
  std::string stream = Write(frames);
  for (size_t cut = 0; cut < stream.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    std::vector<TrackFrame> read = Read(stream.substr(0, cut));
    ASSERT_LE(read.size(), frames.size());
    // Whatever it gives before it stops is what was recorded (the replay's
    // header holds the number of frames, so a short track is caught there).
    for (size_t i = 0; i < read.size(); ++i) EXPECT_EQ(read[i].input, frames[i].input);
  }
  const std::string broken[] = {
      std::string("\x10\x05", 2),                      // a press naming a name never given
      std::string("\x7e"),                             // no such entry
      std::string("\x00\x01", 2),                      // a frame before any frame time
      std::string("\x01\x00\x00\xc0\x7f\x00\x01", 7),  // a frame time that is no number
      std::string("\x02\x01\x00\x00", 4),              // a run of no frames
  };
  for (const std::string& b : broken) {
    std::string error;
    Read(b, &error);
    EXPECT_EQ(error, "damaged");
  }
}

}  // namespace
