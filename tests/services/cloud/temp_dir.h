#pragma once
// A directory that lives as long as the test.

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace skyduel::test {

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/skyduel-test-XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace skyduel::test
