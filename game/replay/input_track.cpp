/*
 * Turns frames into a tagged byte stream and back. TrackWriter puts a new frame time, input and
 * deliveries ahead of the kFrames entry that ends their frame, and counts following quiet frames
 * of the same time into that run. TrackReader gathers entries until it meets kFrames, hands out
 * that frame and then the empty rest of the run. Both sides number names by first use and keep the
 * last microsecond count, so a stream can only be read in order from its start.
 */
#include "game/replay/input_track.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace game::replay {
namespace {

// These values are the format itself: changing one makes streams written before unreadable.
enum Tag : uint8_t {
  kFrames = 0x00,    // varint n: n frames end; the first takes what came since the last
  kDtBits = 0x01,    // u32: the frame time from here, as a float's bits
  kDtMicros = 0x02,  // zigzag varint: the frame time from here in whole microseconds,
                     // as the change from the last such time
  // A name is a varint: 0 and then a varint length and the bytes where it
  // is first used, its number (1, 2 ...) after that.
  kHash = 0x05,      // u64: the state hash after the frame that just ended
  kPress = 0x10,     // name, zigzag pointer
  kRelease = 0x11,   // name, zigzag pointer
  kClick = 0x12,     // name, zigzag pointer
  kKeyDown = 0x13,   // name
  kKeyUp = 0x14,     // name
  kRandom = 0x15,    // u64, u64
  kDelivery = 0x20,  // varint kind, varint length, bytes
};

// Longer runs than this come from no match (they would last for years).
constexpr uint64_t kLongestRun = uint64_t{1} << 40;
constexpr uint64_t kLongestText = 1 << 22;

// Seven bits go into each byte, lowest first, and the top bit says that more follow: 300 becomes
// AC 02.
void PutVarint(std::string& out, uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7F) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
}

// Keeps small numbers of either sign short as varints: 0, -1, 1, -2 become 0, 1, 2, 3.
uint64_t ZigZag(int64_t v) {
  return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63);
}
int64_t UnZigZag(uint64_t v) {
  return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1);
}

// The lowest byte goes first whatever the machine's own byte order, and Bytes::Fixed reads it back
// that way.
void PutFixed(std::string& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

uint8_t TagOf(InputEvent::Kind kind) {
  switch (kind) {
    case InputEvent::Kind::Press:
      return kPress;
    case InputEvent::Kind::Release:
      return kRelease;
    case InputEvent::Kind::Click:
      return kClick;
    case InputEvent::Kind::KeyDown:
      return kKeyDown;
    case InputEvent::Kind::KeyUp:
      return kKeyUp;
    case InputEvent::Kind::Random:
      return kRandom;
  }
  return kPress;
}

skyduel::Error Damaged(const std::string& why) {
  return skyduel::MakeError("damaged", why);
}

}  // namespace

float FrameSeconds(int64_t microseconds) {
  return static_cast<float>(static_cast<double>(microseconds) / 1e6);
}

void TrackWriter::PutName(std::string& out, const std::string& name) {
  if (auto it = names_.find(name); it != names_.end()) return PutVarint(out, it->second);
  PutVarint(out, 0);
  PutVarint(out, name.size());
  out += name;
  // Numbers start at 1 because 0 announces a new name; ReadName counts the same way.
  names_.emplace(name, static_cast<uint32_t>(names_.size() + 1));
}

void TrackWriter::FlushRun() {
  // An empty run must not be written, as the reader refuses a count of 0.
  if (run_ == 0) return;
  out_.push_back(static_cast<char>(kFrames));
  PutVarint(out_, run_);
  run_ = 0;
}

bool TrackWriter::Add(const TrackFrame& frame, size_t limit) {
  // Bits are compared, not values, since a replay must get exactly the recorded time. Before the
  // first frame dt_ is empty, so that frame is sure to write its time.
  bool sameDt = dt_ && std::bit_cast<uint32_t>(*dt_) == std::bit_cast<uint32_t>(frame.dt);
  bool quiet = frame.input.empty() && frame.deliveries.empty();
  std::string next;
  uint64_t run = run_;
  if (!quiet || !sameDt) {
    // The reader gives entries to the first frame of the next run, so the frames counted so far
    // must be closed first, or an earlier one would take this input. A frame with a press and then
    // two quiet ones become the press entry followed by 00 03.
    if (run > 0) {
      next.push_back(static_cast<char>(kFrames));
      PutVarint(next, run);
      run = 0;
    }
    if (!sameDt) {
      auto micros = static_cast<int64_t>(std::llround(static_cast<double>(frame.dt) * 1e6));
      // Microseconds are used only if they give back the same float. 0.016 does; 1/60 does not, as
      // 16667 microseconds make 0.016667, so its four raw bytes are written.
      if (std::bit_cast<uint32_t>(FrameSeconds(micros)) == std::bit_cast<uint32_t>(frame.dt)) {
        next.push_back(static_cast<char>(kDtMicros));
        PutVarint(next, ZigZag(micros - micros_));
        micros_ = micros;
      } else {
        next.push_back(static_cast<char>(kDtBits));
        PutFixed(next, std::bit_cast<uint32_t>(frame.dt), 4);
      }
    }
    for (const InputEvent& e : frame.input) {
      next.push_back(static_cast<char>(TagOf(e.kind)));
      if (e.kind == InputEvent::Kind::Random) {
        PutFixed(next, e.random.s0, 8);
        PutFixed(next, e.random.s1, 8);
        continue;
      }
      PutName(next, e.name);
      if (e.kind == InputEvent::Kind::Press || e.kind == InputEvent::Kind::Release ||
          e.kind == InputEvent::Kind::Click)
        PutVarint(next, ZigZag(e.pointerId));
    }
    for (const Delivery& d : frame.deliveries) {
      next.push_back(static_cast<char>(kDelivery));
      PutVarint(next, d.kind);
      PutVarint(next, d.payload.size());
      next += d.payload;
    }
  }
  ++run;
  // The run has to end with this frame, because the reader looks for a hash only after the last
  // frame of a run.
  if (frame.stateHash) {
    next.push_back(static_cast<char>(kFrames));
    PutVarint(next, run);
    run = 0;
    next.push_back(static_cast<char>(kHash));
    PutFixed(next, *frame.stateHash, 8);
  }
  // The run still open costs at most its tag and a varint.
  if (out_.size() + next.size() + 11 > limit) return false;
  out_ += next;
  run_ = run;
  dt_ = frame.dt;
  ++frames_;
  return true;
}

std::string TrackWriter::Finish() {
  // The last frames may exist only as the count in run_ until this writes them.
  FlushRun();
  return std::move(out_);
}

namespace {

class Bytes {
 public:
  // The position belongs to the caller and is held by reference, so the Bytes inside ReadName
  // moves the one in Next along with it.
  Bytes(std::string_view in, size_t& at) : in_(in), at_(at) {}
  bool AtEnd() const { return at_ >= in_.size(); }
  std::optional<uint8_t> Peek() const {
    return AtEnd() ? std::nullopt : std::optional(static_cast<uint8_t>(in_[at_]));
  }
  bool Byte(uint8_t& out) {
    if (AtEnd()) return false;
    out = static_cast<uint8_t>(in_[at_++]);
    return true;
  }
  bool Varint(uint64_t& out) {
    out = 0;
    // At most ten bytes are read, with shifts from 0 to 63; a number that still goes on after them
    // is refused.
    for (int shift = 0; shift < 64; shift += 7) {
      uint8_t b;
      if (!Byte(b)) return false;
      out |= static_cast<uint64_t>(b & 0x7F) << shift;
      if (!(b & 0x80)) return true;
    }
    return false;
  }
  bool Fixed(uint64_t& out, int bytes) {
    // at_ never passes the end of the stream, so this unsigned subtraction cannot wrap.
    if (in_.size() - at_ < static_cast<size_t>(bytes)) return false;
    out = 0;
    for (int i = 0; i < bytes; ++i)
      out |= static_cast<uint64_t>(static_cast<uint8_t>(in_[at_ + i])) << (8 * i);
    at_ += bytes;
    return true;
  }
  bool Text(std::string& out) {
    uint64_t n;
    // Varint has to run first: it moves at_, and the length is then checked against the bytes that
    // remain.
    if (!Varint(n) || n > kLongestText || n > in_.size() - at_) return false;
    out.assign(in_.substr(at_, n));
    at_ += n;
    return true;
  }

 private:
  std::string_view in_;
  size_t& at_;
};

}  // namespace

bool TrackReader::ReadName(std::string& out) {
  Bytes in(in_, at_);
  uint64_t number;
  if (!in.Varint(number)) return false;
  if (number == 0) {
    if (!in.Text(out)) return false;
    names_.push_back(out);
    return true;
  }
  if (number > names_.size()) return false;
  out = names_[number - 1];
  return true;
}

skyduel::Result<std::optional<TrackFrame>> TrackReader::Next() {
  Bytes in(in_, at_);
  auto takeHash = [&](TrackFrame& frame) -> bool {
    // At the end of the stream Peek is empty, which differs from kHash, so a run without a hash
    // passes.
    if (in.Peek() != kHash) return true;
    uint8_t tag;
    uint64_t hash;
    in.Byte(tag);
    if (!in.Fixed(hash, 8)) return false;
    frame.stateHash = hash;
    return true;
  };
  if (run_ > 0) {
    // The rest of a run repeats dt_ with no input; only its last frame can carry a hash.
    --run_;
    ++frames_;
    TrackFrame frame{.dt = dt_};
    if (run_ == 0 && !takeHash(frame)) return Damaged("a cut-off state hash");
    return std::optional(std::move(frame));
  }
  TrackFrame frame;
  bool any = false;
  while (!in.AtEnd()) {
    uint8_t tag;
    in.Byte(tag);
    any = true;
    switch (tag) {
      case kFrames: {
        uint64_t n;
        if (!in.Varint(n) || n == 0 || n > kLongestRun) return Damaged("a bad run of frames");
        if (!haveDt_) return Damaged("a frame before its frame time");
        frame.dt = dt_;
        // For a press followed by 00 03, this call returns the frame with the press and leaves
        // run_ at 2, for two empty frames from the next calls.
        run_ = n - 1;
        ++frames_;
        if (run_ == 0 && !takeHash(frame)) return Damaged("a cut-off state hash");
        return std::optional(std::move(frame));
      }
      case kDtBits: {
        uint64_t bits;
        if (!in.Fixed(bits, 4)) return Damaged("a cut-off frame time");
        dt_ = std::bit_cast<float>(static_cast<uint32_t>(bits));
        if (!std::isfinite(dt_) || dt_ <= 0) return Damaged("a frame time that is no time");
        haveDt_ = true;
        break;
      }
      case kDtMicros: {
        uint64_t change;
        if (!in.Varint(change)) return Damaged("a cut-off frame time");
        // The change counts from the last kDtMicros entry, even if a kDtBits came between, just as
        // the writer leaves micros_ alone there. The sum must be above 0 and at most ten seconds.
        micros_ += UnZigZag(change);
        if (micros_ <= 0 || micros_ > 10'000'000) return Damaged("a frame time that is no time");
        dt_ = FrameSeconds(micros_);
        haveDt_ = true;
        break;
      }
      case kPress:
      case kRelease:
      case kClick: {
        InputEvent e{.kind = tag == kPress     ? InputEvent::Kind::Press
                             : tag == kRelease ? InputEvent::Kind::Release
                                               : InputEvent::Kind::Click};
        uint64_t pointer;
        if (!ReadName(e.name) || !in.Varint(pointer)) return Damaged("a cut-off button event");
        e.pointerId = static_cast<int>(UnZigZag(pointer));
        frame.input.push_back(std::move(e));
        break;
      }
      case kKeyDown:
      case kKeyUp: {
        InputEvent e{.kind = tag == kKeyDown ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp};
        if (!ReadName(e.name)) return Damaged("a cut-off key event");
        frame.input.push_back(std::move(e));
        break;
      }
      case kRandom: {
        InputEvent e{.kind = InputEvent::Kind::Random};
        if (!in.Fixed(e.random.s0, 8) || !in.Fixed(e.random.s1, 8))
          return Damaged("a cut-off random state");
        frame.input.push_back(std::move(e));
        break;
      }
      case kDelivery: {
        Delivery d;
        uint64_t kind;
        if (!in.Varint(kind) || kind > UINT32_MAX || !in.Text(d.payload))
          return Damaged("a cut-off delivery");
        d.kind = static_cast<uint32_t>(kind);
        frame.deliveries.push_back(std::move(d));
        break;
      }
      default:
        // A hash that does not directly follow a run ends up here too.
        return Damaged("an unknown entry");
    }
  }
  // Entries were read, but no kFrames closed them into a frame. Only a stream that stops right
  // after a run, or an empty one, gives the empty optional.
  if (any) return Damaged("input after the last frame");
  return std::optional<TrackFrame>();
}

}  // namespace game::replay
