#pragma once
// The device's preference store: strings, 32-bit ints and floats under string
// keys. Missing values read as "", 0 and 0. Kept in prefs.json in the prefs
// folder as {"KEY": {"type": "string"|"int"|"float", "value": ...}}, written
// with an atomic replace. A corrupt file is logged and read as empty; the
// next save rewrites it.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace engine {

class Prefs {
 public:
  // An empty directory keeps everything in memory.
  explicit Prefs(std::string directory);

  bool HasKey(std::string_view key) const;
  std::string GetString(std::string_view key) const;
  int32_t GetInt(std::string_view key) const;
  float GetFloat(std::string_view key) const;
  void SetString(std::string_view key, std::string value);
  void SetInt(std::string_view key, int32_t value);
  void SetFloat(std::string_view key, float value);
  void DeleteKey(std::string_view key);

  // A text read instead of the stored one until cleared, and never saved;
  // an empty value reads as absent. A replay plays with the settings its
  // match had while the stored ones stay as the player set them.
  void OverrideString(std::string_view key, std::optional<std::string> value);
  void ClearOverrides() { overrides_.clear(); }

  // Writes the file now. False (and logged) when it cannot be written.
  bool Save();
  // The store's own saving: the frame loop calls this at the end of a frame.
  void SaveIfChanged();

  const std::string& path() const { return path_; }

 private:
  using Value = std::variant<std::string, int32_t, float>;
  void Load();
  void Set(std::string_view key, Value v);

  std::string path_;
  std::map<std::string, Value, std::less<>> values_;
  std::map<std::string, std::optional<std::string>, std::less<>> overrides_;
  bool dirty_ = false;
};

}  // namespace engine
