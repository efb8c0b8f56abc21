#include "tools/scenerun/runner.h"

#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "core/appflags.h"
#include "messages/tmessages.h"
#include "platform/dospath.h"
#include "platform/png.h"
#include "scene/codes.h"
#include "scene/vte.h"

namespace scenerun {

const char* const kUsage =
    "usage: scenerun [options] --data DIR SCRIPT\n"
    "  --data DIR        the product's data directory (scripts in DIR/LDE)\n"
    "  --ticks N         run at most N ticks (default 1000)\n"
    "  --after-end N     go on N ticks after the end of the script\n"
    "  --answers A,B,..  modal results of the boxes in turn (1 OK, 2 Cancel,\n"
    "                    6 Yes, 7 No); then every box answers OK\n"
    "  --set NAME=VALUE  a configuration value by its system variable (LANG, DIR...)\n"
    "  --auto            automatic mode (dialog boxes are not shown)\n"
    "  --tick-lines      also write the per-tick trace lines\n"
    "  --png FILE        write the scene image as it is at the end to FILE\n"
    "  --size WxH        size of the scene image (default 1008x749)\n"
    "  --pictures DIR    the directory holding BMP\\ (default: the current one)\n"
    "  --background NAME the Background object shows BMP\\NAME.BMP\n"
    "  --load-context FILE  restore the scene from the context FILE first\n"
    "  --save-context FILE  save the scene's context to FILE after the run\n"
    "  -h, --help        this text\n";

namespace {

class Host : public scene::SceneHost {
 public:
  explicit Host(std::ostream& out) : out_(out) {}
  void SceneEnd() override {
    // tick is set by Run before each timer call, so an end reported before the first one shows
    // tick 0. Run watches ends to know when to stop.
    ++ends;
    out_ << "event: end of script at tick " << tick << "\n";
  }
  int ends = 0;
  int tick = 0;

 private:
  std::ostream& out_;
};

class Trace : public scene::SceneTrace {
 public:
  Trace(std::ostream& out, bool ticks) : out_(out), ticks_(ticks) {}
  void Line(const std::string& t) override {
    // rfind with position 0 tests for a prefix. Lines that do not begin with LDE# are written only
    // with --tick-lines.
    if (!ticks_ && t.rfind("LDE#", 0) != 0) return;
    out_ << t << "\n";
  }

 private:
  std::ostream& out_;
  bool ticks_;
};

// The engine's own texts, named by message number and arguments; the
// scripts' catalogues (tags, ReadMessage) are read from the picture
// directory.
class Texts : public scene::SceneTexts {
 public:
  // Gives the message number and arguments in place of a text: number 5 with the text A and the
  // number 3 becomes "VTE 5(A, 3)".
  std::string Vte(int n, const std::vector<scene::SceneArg>& args) override {
    std::string s = "VTE " + std::to_string(n) + "(";
    for (size_t k = 0; k < args.size(); ++k)
      s += (k ? ", " : "") + (args[k].isText ? args[k].text : std::to_string(args[k].number));
    return s + ")";
  }
  // False means that the catalogue could not be opened. A number without a text is no failure: it
  // gives true and an empty text.
  bool Read(const std::string& path, int n, std::string& text) override {
    char cwd[4096];
    if (!::getcwd(cwd, sizeof cwd)) return false;
    // The path is taken from the current directory, which Run has already set to the picture
    // directory when one was given.
    const std::string full = plat::DosPath(cwd) + "\\" + path;
    TMessages cat(full.c_str(), 0);
    if (cat.Status != kMsgOpen) return false;
    const char* t = cat.GetText(uint32_t(n));
    text = t ? t : "";
    return true;
  }
};

class Boxes : public scene::SceneBoxes {
 public:
  Boxes(std::ostream& out, std::vector<int> answers) : out_(out), answers_(std::move(answers)) {}
  int MessageBox(const std::string& text, const std::string& caption, int buttons, int icon,
                 int, const std::string&) override {
    // Each box uses up one answer; when the list is used up, next_ stays at its end and the answer
    // is 1.
    int a = next_ < answers_.size() ? answers_[next_++] : 1;
    out_ << "event: box \"" << caption << "\" \"" << text << "\" buttons " << buttons << " icon "
         << icon << " -> " << a << "\n";
    return a;
  }
  void ShowPicture(const std::string& name, int height, int width) override {
    // The height comes first in the call and in the event, unlike the width-first order of --size.
    out_ << "event: picture " << name << " " << height << "x" << width << "\n";
  }
  bool ShowPictureZoom(const std::string& name, float factor) override {
    out_ << "event: picture " << name << " zoom " << factor << "\n";
    return true;
  }

 private:
  std::ostream& out_;
  std::vector<int> answers_;
  size_t next_ = 0;
};

class Sounds : public scene::SceneSounds {
 public:
  explicit Sounds(std::ostream& out) : out_(out) {}
  void Play(const char* name, int flags) override {
    // A null name is the request to stop the sound. It must be tested before printing, since a
    // null char pointer may not be written to a stream.
    if (name) out_ << "event: sound " << name << " flags " << flags << "\n";
    else out_ << "event: sound stopped\n";
  }

 private:
  std::ostream& out_;
};

// Without a display every scene cursor counts as present; what the script
// does to the cursor and the mouse is an event each.
class Cursors : public scene::SceneCursors {
 public:
  explicit Cursors(std::ostream& out) : out_(out) {}
  bool Register(int, const std::string&) override { return true; }
  void SetScreenCursor(int n) override { out_ << "event: screen cursor " << n << "\n"; }
  void ShowCursor(bool show) override {
    out_ << "event: cursor " << (show ? "shown" : "hidden") << "\n";
  }
  void ClipCursor(int left, int top, int right, int bottom) override {
    out_ << "event: mouse confined to " << left << "," << top << "," << right << "," << bottom
         << "\n";
  }
  void ReleaseClip() override { out_ << "event: mouse released\n"; }
  void SetCursorPos(int x, int y) override {
    out_ << "event: mouse moved to " << x << "," << y << "\n";
  }

 private:
  std::ostream& out_;
};

class Env : public scene::SceneEnv {
 public:
  explicit Env(const Options& o) : o_(o) {}
  std::string Config(int i) override {
    auto it = o_.config.find(i);
    // A value that was not given with --set reads as empty.
    return it == o_.config.end() ? "" : it->second;
  }
  // Run maps drive R to the data directory before the engine starts.
  std::string DataDir() override { return "R:\\"; }
  // The trace flag is forced on whatever the options say, because the trace lines are part of the
  // output.
  uint32_t Flags() override { return o_.flags | kFlagTrace; }
  std::string Title() override { return "scenerun"; }

 private:
  // Held by reference, so the options must outlive this object.
  const Options& o_;
};

// The controls without a display: the scene image is a raster, the
// panel and the objects' images are records; every change is an event.
struct Control : scene::ObjectImage {
  // Without a stream the control keeps its bounds and visibility but reports no menus; the host
  // panel is made this way.
  explicit Control(std::ostream* out = nullptr) : out_(out) {}
  int Left() const override { return l; }
  int Top() const override { return t; }
  int Width() const override { return w; }
  int Height() const override { return h; }
  void SetBounds(int left, int top, int width, int height) override {
    l = left, t = top, w = width, h = height;
  }
  bool Visible() const override { return visible; }
  void SetVisible(bool on) override { visible = on; }
  void SetCursor(int) override {}
  void SetHint(const std::string&) override {}
  void SetShowHint(bool) override {}
  void SetMenu(const std::vector<scene::MenuItem>& items) override {
    if (!out_) return;
    *out_ << "event: menu at " << l << "," << t << ":";
    for (const auto& m : items)
      *out_ << " \"" << m.caption << "\"" << (m.visible ? "" : " hidden")
            << (m.isDefault ? " default" : "") << (m.picture.empty() ? "" : " picture " + m.picture);
    *out_ << "\n";
  }
  void SetZoomHandlers(bool) override {}
  int l = 0, t = 0, w = 0, h = 0;
  bool visible = true;

 private:
  std::ostream* out_;
};

struct NoZoom : scene::ZoomView {};

struct Video : scene::VideoWindow {
  explicit Video(std::ostream& out) : out_(out) {}
  void SetVisible(bool) override {}
  int Play(int x, int y, int mode, const std::string& path) override {
    out_ << "event: video " << path << " at " << x << "," << y << " mode " << mode << "\n";
    return 0;
  }
  void Close() override {}

 private:
  std::ostream& out_;
};

// A gauge is drawn over the scene image when the picture is written: a
// groove along its middle and a thumb at its position.
struct GaugeState {
  // The state of a gauge is kept apart from the Gauge object, which belongs to the engine, so that
  // Controls can still read it when the picture is made. The position is the top left corner, and
  // the length runs along the gauge's direction.
  int x = 0, y = 0, length = 0;
  bool vertical = false, visible = false, alive = true;
  int min = 0, max = 10, position = 0;
};

struct Gauge : scene::Gauge {
  Gauge(GaugeState& s, std::ostream& out) : s_(s), out_(out) {}
  // The record outlives the gauge and is only marked, so that Picture leaves it out. This writes
  // into memory that Controls owns, so a gauge must be destroyed before Controls is.
  ~Gauge() override { s_.alive = false; }
  void SetRange(int min, int max) override { s_.min = min, s_.max = max; }
  void SetPosition(int p) override { s_.position = p; }
  void SetVisible(bool on) override {
    s_.visible = on;
    if (on)
      out_ << "event: gauge at " << s_.x << "," << s_.y << " " << s_.min << ".." << s_.max
           << " position " << s_.position << "\n";
  }

 private:
  GaugeState& s_;
  std::ostream& out_;
};

constexpr uint32_t kGroove = 0x808080;
constexpr uint32_t kThumb = 0x000000;

void DrawGauge(plat::Raster& image, const GaugeState& g) {
  // 64 bits, because the distance between two ints may not fit in an int, nor its product with the
  // travel.
  const int64_t span = int64_t(g.max) - g.min;
  int64_t p = int64_t(g.position) - g.min;
  // A position outside the range is drawn at the nearer end.
  if (p < 0) p = 0;
  if (p > span) p = span;
  // The thumb is 10 long, so its start moves over the length less 10. With length 110, range 0 to
  // 10 and position 5, the travel is 100 and the thumb starts at 50.
  const int travel = g.length > 10 ? g.length - 10 : 0;
  // An empty or reversed range leaves the thumb at the start, which also avoids a division by
  // zero.
  const int at = span > 0 ? int(p * travel / span) : 0;
  if (!g.vertical) {
    // The groove covers 13 to 17 across the gauge and the thumb 3 to 27, so both are centred on
    // 15. The thumb comes second to lie on top.
    image.FillRect(plat::Rect::At(g.x, g.y + 13, g.length, 4), kGroove);
    image.FillRect(plat::Rect::At(g.x + at, g.y + 3, 10, 24), kThumb);
  } else {
    image.FillRect(plat::Rect::At(g.x + 13, g.y, 4, g.length), kGroove);
    image.FillRect(plat::Rect::At(g.x + 3, g.y + at, 24, 10), kThumb);
  }
}

class Controls : public scene::SceneControls {
 public:
  Controls(int width, int height, std::ostream& out) : out_(out), image_(width, height) {
    // The panel starts right below the scene image, at full width and with no height.
    panel_.SetBounds(0, height, width, 0);
  }
  plat::Raster* SceneImage() override { return &image_; }
  void SceneChanged(const std::vector<plat::Rect>&) override {}
  scene::ObjectControl* HostPanel() override { return &panel_; }
  std::unique_ptr<scene::ObjectImage> MakeImage(Sprite&) override {
    return std::make_unique<Control>(&out_);
  }
  std::unique_ptr<scene::ZoomView> ShowZoom(int, int, int, int, const std::string&) override {
    return std::make_unique<NoZoom>();
  }
  std::unique_ptr<scene::VideoWindow> MakeVideo(Sprite&) override {
    return std::make_unique<Video>(out_);
  }
  std::unique_ptr<scene::Gauge> MakeGauge(int x, int y, int length, bool vertical) override {
    // Each record has its own allocation, so the reference that a Gauge holds stays good when the
    // vector grows.
    gauges_.push_back(std::make_unique<GaugeState>());
    GaugeState& g = *gauges_.back();
    g.x = x, g.y = y, g.length = length, g.vertical = vertical;
    return std::make_unique<Gauge>(g, out_);
  }
  int PlayHostVideo(int x, int y, const std::string& path) override {
    out_ << "event: host video " << path << " at " << x << "," << y << "\n";
    return 0;
  }
  plat::Raster& Image() { return image_; }
  // The scene image with the gauges on show drawn over it.
  plat::Raster Picture() const {
    // Works on a copy: the gauges must not become part of the image that the engine goes on
    // drawing on.
    plat::Raster r = image_;
    for (const auto& g : gauges_)
      if (g->alive && g->visible) DrawGauge(r, *g);
    return r;
  }

 private:
  std::ostream& out_;
  // In order of creation, so that a later gauge is drawn over an earlier one. Records are not
  // removed.
  std::vector<std::unique_ptr<GaugeState>> gauges_;
  plat::Raster image_;
  Control panel_;
};

// The whole text must be a decimal number: "12x" and an empty text are refused, and v is then left
// as it was.
bool Number(const std::string& s, int& v) {
  char* end = nullptr;
  long n = std::strtol(s.c_str(), &end, 10);
  if (s.empty() || *end) return false;
  v = int(n);
  return true;
}

}  // namespace

// Fills o as it goes, so after a false return it may hold part of the options. Options and the
// script name may come in any order.
bool ParseArgs(const std::vector<std::string>& args, Options& o, std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Moves the loop index on, so the value is not read again as an argument. It takes the next
    // argument as it is, even one that starts with a dash.
    auto value = [&](std::string& v) {
      if (i + 1 >= args.size()) { error = a + " needs a value"; return false; }
      v = args[++i];
      return true;
    };
    std::string v;
    if (a == "-h" || a == "--help") {
      o.help = true;
      // Returns before the check for a data directory and a script, so help works alone; the
      // caller has to look at o.help.
      return true;
    } else if (a == "--data") {
      if (!value(o.dataDir)) return false;
    } else if (a == "--ticks" || a == "--after-end") {
      if (!value(v)) return false;
      if (!Number(v, a == "--ticks" ? o.ticks : o.afterEnd)) { error = "bad number " + v; return false; }
    } else if (a == "--answers") {
      if (!value(v)) return false;
      size_t start = 0;
      while (start <= v.size()) {
        size_t comma = v.find(',', start);
        int n;
        // For the last answer comma is npos, and substr cuts the huge count at the end of the
        // text. "1,6" gives 1 and 6, while "1," is refused because its last piece is empty.
        if (!Number(v.substr(start, comma - start), n)) { error = "bad answer list " + v; return false; }
        o.answers.push_back(n);
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
    } else if (a == "--set") {
      if (!value(v)) return false;
      size_t eq = v.find('=');
      int found = -1;
      // Without a '=' the loop does not run and the setting counts as unknown. Only the first '='
      // divides, so the value may contain more of them.
      for (int k = 0; k < scene::kSysVarCount && eq != std::string::npos; ++k)
        if (v.compare(0, eq, scene::SysVarName(k)) == 0) found = k;
      if (found < 0) { error = "unknown setting " + v; return false; }
      o.config[found] = v.substr(eq + 1);
    } else if (a == "--png") {
      if (!value(o.png)) return false;
    } else if (a == "--pictures") {
      if (!value(o.pictures)) return false;
    } else if (a == "--background") {
      if (!value(o.background)) return false;
    } else if (a == "--load-context") {
      if (!value(o.loadContext)) return false;
    } else if (a == "--save-context") {
      if (!value(o.saveContext)) return false;
    } else if (a == "--size") {
      if (!value(v)) return false;
      const size_t x = v.find('x');
      if (x == std::string::npos || !Number(v.substr(0, x), o.width) ||
          !Number(v.substr(x + 1), o.height) || o.width <= 0 || o.height <= 0 ||
          !plat::RasterSizeAllowed(o.width, o.height)) {
        error = "bad size " + v;
        return false;
      }
    } else if (a == "--auto") {
      o.flags |= kFlagAutomatic;
    } else if (a == "--tick-lines") {
      o.tickLines = true;
    } else if (!a.empty() && a[0] == '-') {
      // Stands after all known options, so that whatever still begins with a dash is an error and
      // not taken for the script name.
      error = "unknown option " + a;
      return false;
    } else if (o.script.empty()) {
      o.script = a;
    } else {
      error = "one script only";
      return false;
    }
  }
  if (o.dataDir.empty() || o.script.empty()) {
    error = "a data directory and a script are needed";
    return false;
  }
  return true;
}

namespace {

// Back to the working directory it had when it goes.
class WorkingDir {
 public:
  explicit WorkingDir(const std::string& dir) {
    char cwd[4096];
    // An empty name means staying where the run is, which is no failure.
    if (dir.empty() || !::getcwd(cwd, sizeof cwd)) return;
    // The old directory is noted only after the change has worked, so the destructor goes back
    // only if there was a move.
    if (::chdir(dir.c_str()) == 0) old_ = cwd;
    else ok = false;
  }
  ~WorkingDir() {
    if (!old_.empty() && ::chdir(old_.c_str()) != 0) {
    }
  }
  bool ok = true;

 private:
  std::string old_;
};

}  // namespace

// Returns 2 for a bad command line and 0 after the help text; otherwise the result of Run.
int Main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Options o;
  std::string error;
  if (!ParseArgs(args, o, error)) {
    err << "scenerun: " << error << "\n" << kUsage;
    return 2;
  }
  if (o.help) {
    out << kUsage;
    return 0;
  }
  return Run(o, out);
}

// Returns 1 when the picture directory, the context, the script or an output file fails, and 0
// otherwise, even if the script has not ended within its ticks. sceneImage may be null; if not, it
// receives the final picture.
int Run(const Options& o, std::ostream& out, plat::Raster* sceneImage) {
  // The picture file is named from where the run started.
  // So are the context files.
  char cwd[4096];
  const std::string here = ::getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" : "";
  // Relative names are made absolute here, before WorkingDir moves away: shot.png asked for in
  // /tmp becomes /tmp/shot.png. An empty name stays empty, which below means not wanted.
  auto fromStart = [&](const std::string& f) { return f.empty() || f[0] == '/' ? f : here + f; };
  const std::string png = fromStart(o.png);
  const std::string loadContext = fromStart(o.loadContext);
  const std::string saveContext = fromStart(o.saveContext);
  WorkingDir pictures(o.pictures);
  if (!pictures.ok) {
    out << "event: no picture directory " << o.pictures << "\n";
    return 1;
  }
  // The mapping is not tied to a local object, so every return after this line has to remove the
  // drive first.
  plat::SetDrive('R', o.dataDir);
  Host host(out);
  Trace trace(out, o.tickLines);
  Texts texts;
  Boxes boxes(out, o.answers);
  Env env(o);
  Sounds sounds(out);
  Cursors cursors(out);
  // Time moves only where the tick loop adds to it, so it does not depend on how fast the run
  // goes.
  scene::ManualClock clock;
  scene::Ports ports;
  ports.host = &host;
  ports.texts = &texts;
  ports.boxes = &boxes;
  ports.env = &env;
  ports.sounds = &sounds;
  ports.cursors = &cursors;
  ports.clock = &clock;
  ports.trace = &trace;
  TVTE vte;
  // The host's panel and image are stand-ins, so that the engine makes its
  // own two objects; the scene is drawn on a raster.
  int panel = 0, image = 0;
  Controls controls(o.width, o.height, out);
  ports.controls = &controls;
  vte.Bind(ports);
  vte.SetPanel(&panel);
  vte.SetImage(&image);
  vte.Reset();
  vte.SetBackground(o.width, o.height, 0xFFFFFF);
  if (!o.background.empty()) {
    const std::string path = "BMP\\" + o.background + ".BMP";
    // A missing background is only reported; the run goes on without it.
    if (!vte.Background()->LoadBitmap(path, 0, 0)) out << "event: no background " << path << "\n";
  }
  if (!loadContext.empty()) {
    if (!vte.LoadContext(plat::DosPath(loadContext))) {
      out << "event: context " << o.loadContext << " not loaded\n";
      plat::RemoveDrive('R');
      return 1;
    }
    out << "event: context loaded from " << o.loadContext << "\n";
    host.ends = 0;   // the end the load reports is not the script's
  }
  if (!vte.RunScript(o.script, -1)) {
    plat::RemoveDrive('R');
    return 1;
  }
  // Counts the ticks still to run after the end; -1 means that the script has not ended yet.
  int left = -1;
  for (int t = 1; t <= o.ticks && vte.Timer->Enabled(); ++t) {
    host.tick = t;
    vte.TimerTimer();
    // Adds the timer's interval as it stands after the tick, and at least 1 so that the clock
    // always advances.
    clock.now += uint32_t(vte.Timer->Interval() > 0 ? vte.Timer->Interval() : 1);
    if (host.ends && left < 0) left = o.afterEnd;
    // With --after-end 0 the loop stops in the tick that saw the end. With 2 and an end at tick 5,
    // left goes 2, 1, 0 over ticks 5, 6 and 7, and the loop stops after tick 7, unless the tick
    // limit or a stopped timer comes first.
    if (left >= 0 && left-- == 0) break;
  }
  if (!host.ends) out << "event: still running after " << o.ticks << " ticks\n";
  if (!saveContext.empty()) {
    // Done while the scene's objects still exist, before DeleteObjects.
    if (!vte.SaveContext(plat::DosPath(saveContext))) {
      out << "event: cannot save the context to " << o.saveContext << "\n";
      plat::RemoveDrive('R');
      vte.DeleteObjects();
      return 1;
    }
    out << "event: context saved to " << o.saveContext << "\n";
  }
  plat::RemoveDrive('R');
  // Must come before DeleteObjects: a destroyed gauge is marked as gone and would be missing from
  // the picture.
  const plat::Raster picture = controls.Picture();
  vte.DeleteObjects();   // the objects' gauges go before the controls
  // Handed over before the file is written, so the caller has the picture even if saving fails.
  if (sceneImage) *sceneImage = picture;
  if (!png.empty()) {
    if (!plat::SavePng(picture, plat::DosPath(png))) {
      // The event shows the name as it was given, not the absolute one.
      out << "event: cannot write " << o.png << "\n";
      return 1;
    }
    out << "event: scene image written to " << o.png << "\n";
  }
  return 0;
}

}  // namespace scenerun
