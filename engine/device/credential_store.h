#pragma once
// Protected storage for secrets (the remembered password). Values are sealed
// with libsodium's secretbox under a random key kept in a file that only this
// user can read; nothing is ever written in the clear.

#include <map>
#include <string>
#include <string_view>

namespace engine {

class CredentialStore {
 public:
  // An empty directory keeps secrets in memory only.
  explicit CredentialStore(std::string directory);

  std::string Get(std::string_view key) const;
  bool Has(std::string_view key) const;
  // Each change is written at once; false (and logged) when it cannot be.
  bool Set(std::string_view key, std::string value);
  bool Delete(std::string_view key);

 private:
  bool Load();
  bool Save();
  bool LoadOrCreateKey();

  std::string directory_;
  std::string key_;  // 32 bytes
  std::map<std::string, std::string, std::less<>> values_;
};

}  // namespace engine
