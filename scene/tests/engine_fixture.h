// A scene engine on fakes: compiled scripts in a scratch data directory,
// ticks driven by hand, trace lines, boxes and end notifications recorded.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/testing/tempdrive.h"
#include "scene/vte.h"
#include "tools/scenec/compiler.h"

namespace scene_test {

struct RecordingHost : scene::SceneHost {
  void SceneEnd() override { ++ends; }
  void SceneChoice() override { ++choices; }
  int Left() const override { return 100; }
  int Top() const override { return 200; }
  int ends = 0;
  int choices = 0;
};

struct RecordingTrace : scene::SceneTrace {
  void Line(const std::string& t) override { lines.push_back(t); }
  std::vector<std::string> lines;
};

// VTE message n with its arguments: "vte<n>(a|b|c)".
struct FakeTexts : scene::SceneTexts {
  std::string Vte(int n, const std::vector<scene::SceneArg>& args) override {
    std::string s = "vte" + std::to_string(n) + "(";
    // The bar goes before every argument but the first, so an empty argument still shows: an empty
    // text followed by "A" gives "vte9(|A)".
    for (size_t k = 0; k < args.size(); ++k)
      s += (k ? "|" : "") + (args[k].isText ? args[k].text : std::to_string(args[k].number));
    return s + ")";
  }
  bool Read(const std::string& path, int n, std::string& text) override {
    // Recorded before the lookup, so paths that fail to open are listed too.
    reads.push_back(path);
    if (auto it = catalogues.find(path); it != catalogues.end()) {
      // A number outside the catalogue gives an empty text, yet the read still succeeds.
      text = size_t(n) < it->second.size() && n >= 0 ? it->second[size_t(n)] : "";
      return true;
    }
    // Reached only for paths without a catalogue of their own; a failed read leaves text as it
    // was.
    if (path.find("NOCAT") != std::string::npos) return false;
    text = "msg" + std::to_string(n);
    return true;
  }
  std::vector<std::string> reads;
  // Catalogues with their messages by number; any other opens with
  // "msg<n>" unless its path holds NOCAT.
  std::map<std::string, std::vector<std::string>> catalogues;
};

struct Box {
  std::string text, caption;
  int buttons, icon;
  bool timerWasEnabled;
  bool inDialog;
};

struct FakeBoxes : scene::SceneBoxes {
  int MessageBox(const std::string& text, const std::string& caption, int buttons, int icon,
                 int, const std::string&) override {
    // Timer and dialog state are copied as the box opens, before the hook below can change them.
    boxes.push_back({text, caption, buttons, icon, vte->Timer->Enabled(), vte->InDialog});
    // Runs before the answer is taken, so the hook can still queue the answer to this very box.
    if (during) during();
    // Answers are used up in order, then 1 is returned: with 2 queued, two boxes return 2 and 1.
    int a = answers.empty() ? 1 : answers.front();
    if (!answers.empty()) answers.erase(answers.begin());
    return a;
  }
  void MoveTo(int x, int y, int left, int top) override {
    moves.push_back({x, y, left, top});
  }
  void SetSilent(bool on) override { silent = on; }
  void ShowPicture(const std::string& name, int height, int width) override {
    pictures.push_back(name + " " + std::to_string(height) + "x" + std::to_string(width) +
                       (vte->InDialog ? " in dialog" : ""));
  }
  bool ShowPictureZoom(const std::string& name, float factor) override {
    char f[32];
    // %g drops trailing zeros, so a factor of 2 is recorded as "2" and 1.5 as "1.5".
    std::snprintf(f, sizeof f, "%g", double(factor));
    pictures.push_back(name + " zoom " + f + (vte->InDialog ? " in dialog" : ""));
    return zoomFits;
  }
  bool silent = false;
  bool zoomFits = true;
  std::vector<std::string> pictures;
  // Must be set before the first box or picture, as those calls read the engine's state through
  // it.
  TVTE* vte = nullptr;
  std::vector<Box> boxes;
  std::vector<int> answers;
  std::vector<std::vector<int>> moves;
  std::function<void()> during;
};

struct FakeEnv : scene::SceneEnv {
  // Asks count first because operator[] would add an empty entry for an unknown index.
  std::string Config(int i) override { return config.count(i) ? config[i] : ""; }
  std::string DataDir() override { return "T:\\DATA"; }
  uint32_t Flags() override { return flags; }
  std::string Title() override { return "Tolmix"; }
  std::map<int, std::string> config;
  uint32_t flags = 0x100;
};

struct RecordingSounds : scene::SceneSounds {
  void Play(const char* name, int flags) override {
    played.push_back((name ? name : "<stop>") + std::string(" ") + std::to_string(flags));
  }
  std::vector<std::string> played;
};

class EngineTest : public ::testing::Test {
 protected:
  EngineTest() {
    ports.host = &host;
    ports.texts = &texts;
    ports.boxes = &boxes;
    ports.env = &env;
    ports.clock = &clock;
    ports.sounds = &sounds;
    ports.trace = &trace;
    vte.Bind(ports);
    boxes.vte = &vte;
    vte.SetPanel(&panelStandIn);
    vte.SetImage(&imageStandIn);
    vte.Reset();
  }

  // Binds the fixture's ports again with other cursors; what Bind returns.
  int BindCursors(scene::SceneCursors* c) {
    ports.cursors = c;
    return vte.Bind(ports);
  }

  // Compiles source into the script directory under name.
  void Script(const std::string& name, const std::string& source) {
    scenec::CompileResult r = scenec::Compile(source, name);
    // Compile errors fail the test without ending it; the bytes are still written.
    for (const auto& e : r.errors) ADD_FAILURE() << e.Format();
    Raw(name, r.bytes);
  }
  void Raw(const std::string& name, const std::vector<uint8_t>& bytes) {
    drive.write("DATA/LDE/" + name, std::string(bytes.begin(), bytes.end()));
  }

  // Runs up to max ticks of 50 ms or until the end is reported; the step
  // count.
  int RunToEnd(int max = 500) {
    int n = 0;
    // The end count is not cleared here, so a second call after an end returns 0 at once. A scene
    // that never ends returns max.
    while (host.ends == 0 && n < max) {
      vte.Step();
      clock.now += 50;
      ++n;
    }
    return n;
  }

  // The trace lines that start with prefix.
  std::vector<std::string> Lines(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& l : trace.lines)
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  }
  // The instruction lines (not open/read/sval).
  std::vector<std::string> Instructions() const {
    std::vector<std::string> out;
    for (const auto& l : trace.lines)
      if (l.rfind("LDE# open", 0) != 0 && l.rfind("LDE# read", 0) != 0 &&
          l.rfind("LDE# sval", 0) != 0)
        out.push_back(l);
    return out;
  }
  std::string Var(int k, int level = 0) {
    const char* t = k < int(vte.Vars[level].Count) ? vte.Vars[level].Get(k) : nullptr;
    return t ? t : "<none>";
  }

  plat_test::TempDrive drive;
  RecordingHost host;
  RecordingTrace trace;
  FakeTexts texts;
  FakeBoxes boxes;
  FakeEnv env;
  RecordingSounds sounds;
  scene::ManualClock clock;
  int panelStandIn = 0, imageStandIn = 0;
  scene::Ports ports;   // as bound; a test changes one and binds again
  // Declared last, so it is destroyed first, while the fakes it was bound to still exist.
  TVTE vte;
};

}  // namespace scene_test
