// A stand-in viewer for tests: a small script that writes each of its
// arguments to a log beside it ("arg:<argument>"), then "ready", and runs
// until SIGTERM, which it writes as "term" before it ends.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace plat_test {

struct FakeViewer {
  std::string program;  // host path of the script
  std::string log;

  // Writes the script `name` into the directory.
  FakeViewer(const std::string& dir, const std::string& name = "fakeview") {
    program = dir + "/" + name;
    log = dir + "/" + name + ".log";
    std::ofstream(program) << "#!/bin/sh\n"
                              "exec 2>/dev/null\n"
                              "log=\"$0.log\"\n"
                              "trap 'echo term >> \"$log\"; exit 0' TERM\n"
                              "for a in \"$@\"; do printf 'arg:%s\\n' \"$a\" >> \"$log\"; done\n"
                              "echo ready >> \"$log\"\n"
                              "while :; do sleep 1 & wait $!; done\n";
    ::chmod(program.c_str(), 0755);
  }

  std::string Log() const {
    std::ifstream in(log, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Waits (at most 10 s) until the log holds the text `count` times.
  bool WaitFor(const std::string& text, int count = 1) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      const std::string l = Log();
      int n = 0;
      for (size_t at = l.find(text); at != std::string::npos; at = l.find(text, at + 1)) ++n;
      if (n >= count) return true;
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
};

}  // namespace plat_test
