/*
 * Turns a ReplayFile into bytes and back. Encode writes the header as JSON, then the track, each
 * behind its length, and closes with a checksum; Decode checks the framing and checksum before it
 * parses the header. The track's bytes are carried through unread, so errors inside its frames
 * surface only when a TrackReader goes through them. CheckPlayable is separate and needs just the
 * decoded header.
 */
#include "game/replay/replay_file.h"

#include <cmath>

namespace game::replay {
namespace {

constexpr std::string_view kMagic = "SKYRPLY";
// Decode accepts this one digit only, so changing it makes files written before the change
// "other-build".
constexpr char kFormat = '1';
constexpr size_t kMostHeaderBytes = 64 * 1024;

void PutU32(std::string& out, uint32_t v) {
  // Lowest byte first, whatever the machine's own order: 0x0102 is written as 02 01 00 00.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void PutU64(std::string& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
// Does no bounds check; the caller makes sure that `bytes` bytes exist from `at`.
uint64_t GetLittle(std::string_view in, size_t at, int bytes) {
  uint64_t v = 0;
  // The cast to uint8_t comes first because char may be signed: a byte of 0x80 would otherwise
  // widen to a negative value and set all the higher bits.
  for (int i = 0; i < bytes; ++i)
    v |= static_cast<uint64_t>(static_cast<uint8_t>(in[at + i])) << (8 * i);
  return v;
}

skyduel::Error Damaged(const std::string& why) {
  return skyduel::MakeError("damaged", why);
}

// The keys have to match those ParseHeader reads. An absent setting is written as null, which
// keeps it apart from one set to an empty string.
nlohmann::json HeaderJson(const ReplayHeader& h) {
  nlohmann::json settings = nlohmann::json::array();
  for (const auto& [key, value] : h.settings)
    settings.push_back({{"key", key}, {"value", value ? nlohmann::json(*value) : nullptr}});
  return {{"build", h.build},
          {"data", h.data},
          {"scene", h.scene},
          {"seed", h.seed},
          {"start",
           {{"time", h.start.time},
            {"frames", h.start.frames},
            {"fixedAccumulator", h.start.fixedAccumulator},
            {"random", {h.start.random.s0, h.start.random.s1}}}},
          {"settings", settings},
          {"frames", h.frames},
          {"seconds", h.seconds},
          {"endHash", h.endHash},
          {"summary", h.summary}};
}

// A JSON reader that remembers the first thing missing or of the wrong type.
class Fields {
 public:
  explicit Fields(const nlohmann::json& j) : j_(j) {}
  template <class T>
  bool Get(const nlohmann::json& from, const char* key, T& out) {
    auto it = from.find(key);
    if (it == from.end()) return Fail(key);
    // Types are matched strictly: a uint64_t refuses -1 and 3.0, an int refuses 3.0, while a
    // floating-point field takes any finite number, whole ones included.
    if constexpr (std::is_same_v<T, std::string>) {
      if (!it->is_string()) return Fail(key);
    } else if constexpr (std::is_same_v<T, uint64_t>) {
      if (!it->is_number_unsigned()) return Fail(key);
    } else if constexpr (std::is_same_v<T, int>) {
      if (!it->is_number_integer()) return Fail(key);
    } else {
      if (!it->is_number() || !std::isfinite(it->template get<double>())) return Fail(key);
    }
    out = it->template get<T>();
    return true;
  }
  bool Fail(const char* key) {
    // Keeps the first name only; callers can go on reporting without hiding the earliest problem.
    if (missing_.empty()) missing_ = key;
    return false;
  }
  const std::string& missing() const { return missing_; }
  const nlohmann::json& root() const { return j_; }

 private:
  const nlohmann::json& j_;
  std::string missing_;
};

std::optional<ReplayHeader> ParseHeader(const nlohmann::json& j, std::string& why) {
  if (!j.is_object()) return why = "the header is not an object", std::nullopt;
  ReplayHeader h;
  Fields f(j);
  // The chain stops at its first bad field. The sections below are still looked at, but the
  // message names the earliest failure: a missing "seed" is reported even if "settings" is wrong
  // too.
  bool ok = f.Get(j, "build", h.build) && f.Get(j, "data", h.data) && f.Get(j, "scene", h.scene) &&
            f.Get(j, "seed", h.seed) && f.Get(j, "frames", h.frames) &&
            f.Get(j, "seconds", h.seconds) && f.Get(j, "endHash", h.endHash);
  auto start = j.find("start");
  if (start == j.end() || !start->is_object()) {
    ok = f.Fail("start");
  } else {
    ok = ok && f.Get(*start, "time", h.start.time) && f.Get(*start, "frames", h.start.frames) &&
         f.Get(*start, "fixedAccumulator", h.start.fixedAccumulator);
    auto random = start->find("random");
    // The generator's state is an array of exactly two unsigned numbers, s0 then s1, so it is
    // checked here and not through Get, which looks up keys.
    if (random == start->end() || !random->is_array() || random->size() != 2 ||
        !(*random)[0].is_number_unsigned() || !(*random)[1].is_number_unsigned())
      ok = f.Fail("random");
    else
      h.start.random = {(*random)[0].get<uint64_t>(), (*random)[1].get<uint64_t>()};
  }
  auto settings = j.find("settings");
  if (settings == j.end() || !settings->is_array()) {
    ok = f.Fail("settings");
  } else {
    for (const auto& s : *settings) {
      std::string key;
      auto value = s.is_object() ? s.find("value") : s.end();
      // The test for an object comes first because `value` is only meaningful for one. An entry
      // without "value" is refused; a null one means the setting was absent.
      if (!s.is_object() || !f.Get(s, "key", key) || value == s.end() ||
          !(value->is_string() || value->is_null())) {
        ok = f.Fail("settings");
        break;
      }
      h.settings.emplace_back(
          key, value->is_string() ? std::optional(value->get<std::string>()) : std::nullopt);
    }
  }
  // The summary is optional: if it is missing or not an object, the header keeps its empty one and
  // still parses.
  if (auto summary = j.find("summary"); summary != j.end() && summary->is_object())
    h.summary = *summary;
  if (!ok) return why = "the header's \"" + f.missing() + "\" is missing or wrong", std::nullopt;
  if (h.seconds < 0 || h.start.fixedAccumulator < 0)
    return why = "the header's times are negative", std::nullopt;
  return h;
}

}  // namespace

// XOR before multiply is what makes this the 1a variant, and the product wraps at 64 bits. Passing
// an earlier result as `hash` continues it: Fnv1a("b", Fnv1a("a")) equals Fnv1a("ab"). Empty input
// returns `hash` unchanged.
uint64_t Fnv1a(std::string_view bytes, uint64_t hash) {
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

std::string Encode(const ReplayFile& replay) {
  std::string header = HeaderJson(replay.header).dump();
  std::string out(kMagic);
  out.push_back(kFormat);
  PutU32(out, static_cast<uint32_t>(header.size()));
  out += header;
  PutU32(out, static_cast<uint32_t>(replay.track.size()));
  out += replay.track;
  // The hash is computed before PutU64 appends to `out`, so it covers everything but itself. A 100
  // byte header and a 1000 byte track give 8 + 4 + 100 + 4 + 1000 + 8 = 1124 bytes.
  PutU64(out, Fnv1a(out));
  return out;
}

skyduel::Result<ReplayFile> Decode(std::string_view bytes) {
  if (bytes.size() < kMagic.size() + 1 || bytes.substr(0, kMagic.size()) != kMagic)
    return Damaged("not a replay file");
  // Checked ahead of size and checksum, since another format may lay out the rest differently;
  // such a file is "other-build", not "damaged".
  if (bytes[kMagic.size()] != kFormat)
    return skyduel::MakeError("other-build", "a replay format this build does not know");
  if (bytes.size() > kMostFileBytes) return Damaged("larger than any replay");
  size_t at = kMagic.size() + 1;
  // Reads one length and the bytes it counts. `at` never passes the end, so the subtractions
  // cannot wrap, and a huge length is compared with what is left instead of being added to `at`.
  auto section = [&](std::string_view& out) {
    if (bytes.size() - at < 4) return false;
    uint64_t n = GetLittle(bytes, at, 4);
    at += 4;
    if (bytes.size() - at < n) return false;
    out = bytes.substr(at, n);
    at += n;
    return true;
  };
  // After both sections exactly the 8 checksum bytes must remain; fewer means cut off, more means
  // padded.
  std::string_view header, track;
  if (!section(header) || !section(track) || bytes.size() - at != 8)
    return Damaged("cut off or padded");
  if (GetLittle(bytes, at, 8) != Fnv1a(bytes.substr(0, at)))
    return Damaged("its checksum is wrong");
  if (header.size() > kMostHeaderBytes) return Damaged("its header is too large");
  // With exceptions turned off, bad JSON comes back as a discarded value, which the next line
  // turns into an error.
  auto json = nlohmann::json::parse(header, nullptr, false);
  if (json.is_discarded()) return Damaged("its header is not JSON");
  std::string why;
  std::optional<ReplayHeader> parsed = ParseHeader(json, why);
  if (!parsed) return Damaged(why);
  return ReplayFile{std::move(*parsed), std::string(track)};
}

skyduel::Status CheckPlayable(const ReplayHeader& header, std::string_view build,
                              std::string_view data, int sceneCount) {
  // The first mismatch decides the error, so a replay from another version is reported as that
  // even if its scene is out of range as well.
  if (header.build != build)
    return skyduel::MakeError("other-build", "recorded by version " + header.build +
                                                 ", this is version " + std::string(build));
  if (header.data != data) return skyduel::MakeError("other-data", "recorded with other game data");
  if (header.scene < 0 || header.scene >= sceneCount)
    return Damaged("no scene " + std::to_string(header.scene) + " in this build");
  return skyduel::Ok{};
}

}  // namespace game::replay
