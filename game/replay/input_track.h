#pragma once
// The frames of a recorded match, as a compact byte stream: each frame's
// time, the input it took (button presses and releases by object path,
// key events, the random generator's state where the input drew from it),
// what arrived from outside the simulation (deliveries, with their kind),
// and now and then the hash of the state after it. Runs of frames that
// took nothing and kept their time cost two bytes.

#include "engine/core/random.h"
#include "services/protocol/common/result.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace game::replay {

// One thing the input did, in the order it did it.
struct InputEvent {
  enum class Kind : uint8_t { Press, Release, Click, KeyDown, KeyUp, Random };
  Kind kind = Kind::Press;
  std::string name = {};  // the button's object path, or the key's name
  int pointerId = 0;
  engine::Random::State random = {};  // for Random: what the generator holds from here
  bool operator==(const InputEvent&) const = default;
};

// Something from outside the simulation that the match took in this frame
// (the player's cloud record).
struct Delivery {
  uint32_t kind = 0;
  std::string payload = {};
  bool operator==(const Delivery&) const = default;
};

struct TrackFrame {
  float dt = 0;
  std::vector<InputEvent> input = {};
  std::vector<Delivery> deliveries = {};
  std::optional<uint64_t> stateHash = {};  // of the state once the frame has run
};

// Frame times that are whole microseconds (the window loop's) are kept as
// such; this is the time a count of them stands for.
float FrameSeconds(int64_t microseconds);

class TrackWriter {
 public:
  // Appends one frame; false (and nothing appended) once the stream would
  // pass `limit` bytes.
  bool Add(const TrackFrame& frame, size_t limit);
  // Closes the last run of frames; the stream is complete.
  std::string Finish();
  size_t size() const { return out_.size(); }
  uint64_t frames() const { return frames_; }

 private:
  void FlushRun();
  void PutName(std::string& out, const std::string& name);

  std::string out_;
  std::map<std::string, uint32_t, std::less<>> names_;
  uint64_t frames_ = 0;
  uint64_t run_ = 0;  // frames at the end not yet written
  std::optional<float> dt_;
  int64_t micros_ = 0;
};

class TrackReader {
 public:
  explicit TrackReader(std::string_view stream) : in_(stream) {}
  // The next frame; an empty optional at the end; an error of kind
  // "damaged" where the stream makes no sense.
  skyduel::Result<std::optional<TrackFrame>> Next();
  uint64_t framesRead() const { return frames_; }

 private:
  bool ReadName(std::string& out);

  std::string_view in_;
  size_t at_ = 0;
  std::vector<std::string> names_;
  uint64_t run_ = 0;  // empty frames still to hand out
  std::optional<uint64_t> runHash_;
  float dt_ = 0;
  bool haveDt_ = false;
  int64_t micros_ = 0;
  uint64_t frames_ = 0;
};

}  // namespace game::replay
