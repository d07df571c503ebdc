/*
 * Keeps a map of named secrets in memory and mirrors it to one encrypted file. The constructor
 * starts libsodium, obtains the key and then loads the map, in that order, since loading needs the
 * key. Each change through Set or Delete seals the whole map again and replaces the file. An empty
 * directory_ marks memory-only mode, which is also where a failed start of the library or a failed
 * key ends up.
 */
#include "engine/device/credential_store.h"

#include "engine/core/log.h"
#include "engine/device/atomic_file.h"

#include <sodium.h>
#include <sys/stat.h>
#include <nlohmann/json.hpp>

#include <filesystem>

namespace engine {
namespace {
constexpr const char* kKeyFile = "credentials.key";
constexpr const char* kDataFile = "credentials.sealed";
}  // namespace

CredentialStore::CredentialStore(std::string directory) : directory_(std::move(directory)) {
  if (sodium_init() < 0) {
    log::Error("libsodium failed to start; credentials are kept in memory only");
    directory_.clear();
  }
  if (directory_.empty()) return;
  if (!LoadOrCreateKey()) {
    directory_.clear();
    return;
  }
  // A failed load is not fatal: the store starts empty and stays usable, and the next save
  // replaces the sealed file.
  Load();
}

bool CredentialStore::LoadOrCreateKey() {
  std::string path = (std::filesystem::path(directory_) / kKeyFile).string();
  std::string key;
  if (ReadWholeFile(path, key)) {
    struct stat st {};
    // 077 covers the group and other permission bits, so 0600 passes and 0640 is refused.
    if (::stat(path.c_str(), &st) == 0 && (st.st_mode & 077) != 0) {
      log::Error("{} is readable by other users; credentials are not used", path);
      return false;
    }
    // The cipher calls read exactly this many bytes from key_, so another length must not get
    // through.
    if (key.size() != crypto_secretbox_KEYBYTES) {
      log::Error("{} is damaged; credentials are not used", path);
      return false;
    }
    key_ = key;
    return true;
  }
  key.resize(crypto_secretbox_KEYBYTES);
  randombytes_buf(key.data(), key.size());
  std::string error;
  if (!WriteFileAtomically(path, key, error, true)) {
    log::Error("cannot create the credential key: {}", error);
    return false;
  }
  key_ = key;
  return true;
}

bool CredentialStore::Load() {
  std::string sealed;
  std::string path = (std::filesystem::path(directory_) / kDataFile).string();
  // No sealed file means nothing has been saved yet, which counts as success.
  if (!ReadWholeFile(path, sealed)) return true;
  // The file is nonce, then authentication tag, then ciphertext. The check keeps the subtraction
  // below from wrapping around.
  if (sealed.size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
    log::Error("{} is damaged; remembered credentials are dropped", path);
    return false;
  }
  std::string plain(sealed.size() - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
  auto* nonce = reinterpret_cast<const unsigned char*>(sealed.data());
  auto* box = nonce + crypto_secretbox_NONCEBYTES;
  // Opening verifies the tag too, so a changed file or a different key fails here instead of
  // yielding garbage.
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), box,
                                 sealed.size() - crypto_secretbox_NONCEBYTES, nonce,
                                 reinterpret_cast<const unsigned char*>(key_.data())) != 0) {
    log::Error("{} cannot be opened with this user's key; remembered credentials are dropped",
               path);
    return false;
  }
  // With exceptions off, bad JSON gives a discarded value, which the object check below turns
  // away.
  auto j = nlohmann::json::parse(plain, nullptr, false);
  sodium_memzero(plain.data(), plain.size());
  if (!j.is_object()) return false;
  for (auto& [k, v] : j.items())
    if (v.is_string()) values_[k] = v.get<std::string>();
  return true;
}

bool CredentialStore::Save() {
  // Memory-only mode has nothing to write, so callers see success.
  if (directory_.empty()) return true;
  nlohmann::json j(values_);
  std::string plain = j.dump();
  // With a 24-byte nonce and a 16-byte tag, the 9 bytes of {"a":"b"} seal to 49.
  std::string sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
  auto* nonce = reinterpret_cast<unsigned char*>(sealed.data());
  // A nonce must not repeat under the same key, so each save draws a new one and stores it in
  // front.
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), nonce,
                        reinterpret_cast<const unsigned char*>(key_.data()));
  sodium_memzero(plain.data(), plain.size());
  std::string error;
  if (!WriteFileAtomically((std::filesystem::path(directory_) / kDataFile).string(), sealed, error,
                           true)) {
    log::Error("cannot save credentials: {}", error);
    return false;
  }
  return true;
}

std::string CredentialStore::Get(std::string_view key) const {
  auto it = values_.find(key);
  return it == values_.end() ? std::string{} : it->second;
}

bool CredentialStore::Has(std::string_view key) const {
  return values_.find(key) != values_.end();
}

bool CredentialStore::Set(std::string_view key, std::string value) {
  // The map changes before the write: after a false return the new value still holds for this run.
  values_.insert_or_assign(std::string(key), std::move(value));
  return Save();
}

bool CredentialStore::Delete(std::string_view key) {
  auto it = values_.find(key);
  if (it == values_.end()) return true;
  values_.erase(it);
  return Save();
}

}  // namespace engine
