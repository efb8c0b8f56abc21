// The machine's power: the system family the program runs on and the
// shutdown and restart it may ask for. A program on this desktop is not
// allowed to turn the machine off or restart it: both requests are
// refused (false) and change nothing. Tests install a FakePower.
#pragma once

#include <string>
#include <vector>

namespace plat {

class Power {
 public:
  virtual ~Power() = default;
  // "W3x", "W9x", "NT" or "UX" (this desktop).
  virtual std::string Platform() = 0;
  // True when the system took the request.
  virtual bool Shutdown() = 0;
  virtual bool Reboot() = 0;
};

class DesktopPower : public Power {
 public:
  std::string Platform() override { return "UX"; }
  bool Shutdown() override { return false; }
  bool Reboot() override { return false; }
};

// Records "shutdown" and "reboot"; answers with `result`.
class FakePower : public Power {
 public:
  std::string platform = "UX";
  bool result = false;
  std::vector<std::string> calls;
  std::string Platform() override { return platform; }
  bool Shutdown() override {
    calls.push_back("shutdown");
    return result;
  }
  bool Reboot() override {
    calls.push_back("reboot");
    return result;
  }
};

Power& CurrentPower();
Power* SetPower(Power* power);

}  // namespace plat
