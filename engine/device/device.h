#pragma once
// What the game asks of the device beyond storage: keeping the screen awake,
// opening a web page in the browser.

#include <string>

namespace engine {

class Device {
 public:
  explicit Device(bool headless) : headless_(headless) {}

  // "never" sleeps while a battle or the course runs.
  void SetScreenNeverSleeps(bool never);
  bool screenNeverSleeps() const { return neverSleep_; }
  // Only http and https addresses are opened; headless runs just log them.
  bool OpenUrl(const std::string& url);
  const std::string& lastOpenedUrl() const { return lastUrl_; }
  // The operating system by name: "Linux", "Windows", "Mac OS X", "Android", "iOS" ...
  std::string platformName() const;

 private:
  bool headless_;
  bool neverSleep_ = false;
  std::string lastUrl_;
};

}  // namespace engine
