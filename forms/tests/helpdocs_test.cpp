/*
 * Checks the path from a clicked topic to a running viewer process and back to its end. A click
 * builds a document path from the unit and the topic, looks for a viewer command, and has the
 * viewer table start it under a title; a later click or close finds the viewer again by that
 * title. The tests read the outcome from the fake viewer's log, the table's titles, the two
 * counters and the boxes shown. A viewer's log must be waited for before it is compared, because
 * the viewer runs as a separate process.
 */
#include "forms/helpdocs.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/logerr.h"
#include "messages/ui/msgbox.h"
#include "periph_fixture.h"
#include "platform/tests/fake_viewer.h"

// POSIX leaves this declaration to the program. It is passed to posix_spawn so that the outside
// viewer inherits the test's environment.
extern char** environ;

using gui::ScopedModalHook;
using gui::TForm;

namespace {

struct BoxSeen {
  std::string text, caption;
};

class HelpDocsTest : public periph_test::PeriphFixture {
 protected:
  void SetUp() override {
    PeriphFixture::SetUp();
    // Must follow the base SetUp, which empties every configuration key. The unit becomes a
    // directory of the path: BAR and "pressure" give T:\MSG\EN\COMMON\BAR\pressure.PDF.
    AppConfig.Set(kCfgUnit, "%s", "BAR");
    drive_.write("MSG/EN/COMMON/BAR/pressure.PDF", "%PDF-1.4 pressure\n");
    drive_.write("MSG/EN/COMMON/BAR/flow.PDF", "%PDF-1.4 flow\n");
    // Lies in the drive's root, four directories above BAR, so a topic that climbs four levels
    // names a file that exists. Its refusal then cannot be put down to a missing file.
    drive_.write("secret.PDF", "%PDF-1.4 not a help document\n");
    drive_.write("bin/.keep", "");
    fake_ = std::make_unique<plat_test::FakeViewer>(drive_.host("bin"));
    docs_.Common = common_.get();
    docs_.Repaint = [this] { ++repaints_; };
    // Reads viewer_ at the time of the search, so a test can change the command between clicks. An
    // empty viewer_ plays a system without a viewer.
    docs_.FindViewer = [this](plat::ViewerCommand* c) {
      ++finds_;
      c->exec = viewer_;
      return !viewer_.empty();
    };
    // The %f stands for the document: the log of a start shows "--page" and then the document's
    // host path as two separate arguments.
    viewer_ = {fake_->program, "--page", "%f"};
  }
  // Viewers are closed from the front until no title is left, and before the base TearDown frees
  // the catalogue that docs_.Common points to.
  void TearDown() override {
    while (!table_.Titles().empty()) table_.Close(0);
    PeriphFixture::TearDown();
  }
  std::string Host(const std::string& rel) { return plat::HostPath("T:\\" + rel); }
  // Boxes of the program's own box shown while `act` runs (each closed).
  std::vector<BoxSeen> TWinBoxes(const std::function<void()>& act) {
    std::vector<BoxSeen> seen;
    // The hook is in force just while this function runs. Modal forms that are not a TWinBox are
    // passed over, and platform message boxes are recorded apart, in boxes_.
    ScopedModalHook hook([&](TForm& f) {
      if (auto* box = dynamic_cast<TWinBox*>(&f))
        seen.push_back({box->Label->Caption().toStdString(), box->Caption().toStdString()});
    });
    act();
    return seen;
  }

  // The order of these three matters: the table points to the spawner and docs_ to the table, and
  // members are destroyed in reverse order, so no pointer outlives its target.
  plat::PosixSpawner spawner_{2000};
  plat::ViewerTable table_{&spawner_};
  THelpDocs docs_{&table_};
  std::unique_ptr<plat_test::FakeViewer> fake_;
  std::vector<std::string> viewer_;
  int repaints_ = 0, finds_ = 0;
};

// Signal 0 delivers nothing; kill just checks that the process exists and may be signalled.
bool Alive(pid_t pid) { return ::kill(pid, 0) == 0; }

}  // namespace

TEST(HelpDocsText, StartErrorTexts) {
  // Five error numbers have their own text. EACCES and 0 stand for the rest, which share "Unknown
  // error".
  const std::pair<int, const char*> rows[] = {
      {ENOENT, "Path or file name not found"}, {ENOMEM, "Not enough memory"}, {EINVAL, "Invalid argument"},
      {E2BIG, "Arg list too long"},          {ENOEXEC, "Exec format error"}, {EACCES, "Unknown error"},
      {0, "Unknown error"}};
  for (const auto& [err, text] : rows) EXPECT_STREQ(THelpDocs::StartErrorText(err), text) << err;
}

TEST_F(HelpDocsTest, TwoClicksStartOneViewerAndNextClosesOnlyIt) {
  // A process the program did not start, showing the same document.
  plat_test::FakeViewer other(drive_.host("bin"), "otherview");
  const std::string doc = Host("MSG/EN/COMMON/BAR/pressure.PDF");
  // posix_spawn wants a null-terminated array of non-const pointers, hence the cast. The strings
  // belong to other and doc, which outlive the call.
  std::vector<char*> argv = {other.program.data(), const_cast<char*>(doc.c_str()), nullptr};
  pid_t outside = -1;
  ASSERT_EQ(posix_spawn(&outside, argv[0], nullptr, nullptr, argv.data(), environ), 0);
  ASSERT_TRUE(other.WaitFor("ready"));

  docs_.InfoTextMouseDown("pressure");
  ASSERT_TRUE(fake_->WaitFor("ready"));
  docs_.InfoTextMouseDown("pressure");
  docs_.InfoTextMouseDown("PRESSURE");  // the title is found ignoring case
  // A wrongly started second viewer would need a moment to write its log. Without the pause the
  // exact comparison below could pass too early.
  usleep(200000);
  EXPECT_EQ(fake_->Log(), "arg:--page\narg:" + doc + "\nready\n");  // one viewer, the path as it stands
  EXPECT_EQ(table_.Titles(), std::vector<std::string>{"Help - pressure"});
  // Three clicks give one repaint and one search: the second and third find the open title and go
  // no further.
  EXPECT_EQ(repaints_, 1);
  EXPECT_EQ(finds_, 1);
  EXPECT_TRUE(boxes_.boxes().empty());

  docs_.CloseViewer("-");     // a question without topic closes nothing
  docs_.CloseViewer("flow");  // nor does a topic that is not open
  EXPECT_EQ(table_.Titles().size(), 1u);
  EXPECT_EQ(fake_->Log().find("term"), std::string::npos);

  docs_.CloseViewer("pressure");  // Next
  EXPECT_TRUE(fake_->WaitFor("term"));
  EXPECT_TRUE(table_.Titles().empty());
  EXPECT_TRUE(Alive(outside));
  EXPECT_EQ(other.Log().find("term"), std::string::npos);
  ::kill(outside, SIGKILL);
  // Waiting for the killed child removes its entry from the process table.
  int status;
  waitpid(outside, &status, 0);

  // Back on the question, the bubble opens the document again.
  docs_.InfoTextMouseDown("pressure");
  EXPECT_TRUE(fake_->WaitFor("ready", 2));
}

TEST_F(HelpDocsTest, TheDesktopsViewerThroughItsEntry) {
  std::string where;
  // The answer in `where` is not used; the exit status just tells whether the query can be run
  // here.
  if (plat::RunAndCapture({"xdg-mime", "query", "default", "application/pdf"}, &where, 5000) != 0)
    GTEST_SKIP() << "xdg-mime is not installed (package xdg-utils)";
  const std::string config = drive_.host("xdg/config"), data = drive_.host("xdg/data");
  std::filesystem::create_directories(data + "/applications");
  std::filesystem::create_directories(config);
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // entry before the viewer search can read it.
  std::ofstream(data + "/applications/tolmix-test.desktop")
      << "[Desktop Entry]\nType=Application\nName=Test\nExec=" << fake_->program << " %U\n";
  std::ofstream(config + "/mimeapps.list") << "[Default Applications]\napplication/pdf=tolmix-test.desktop\n";
  const char* names[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS"};
  std::vector<std::pair<std::string, std::string>> saved;
  // The values are copied because setenv may invalidate what getenv returned. "\x01" marks a
  // variable that was not set, which differs from one set to an empty text.
  for (const char* n : names) saved.push_back({n, std::getenv(n) ? std::getenv(n) : std::string("\x01")});
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  setenv("XDG_CONFIG_DIRS", config.c_str(), 1);
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  setenv("XDG_DATA_DIRS", data.c_str(), 1);
  docs_.FindViewer = plat::FindPdfViewer;
  docs_.InfoTextMouseDown("flow");
  // The result is kept and asserted after the loop below: a failing ASSERT leaves the test at
  // once, and the changed variables would stay set for later tests in this process.
  const bool started = fake_->WaitFor("ready");
  for (const auto& [n, v] : saved) {
    if (v == "\x01") unsetenv(n.c_str());
    else setenv(n.c_str(), v.c_str(), 1);
  }
  ASSERT_TRUE(started);
  // The entry's %U arrives as the plain host path, not as a file URL, and without "--page", which
  // belongs to the fixture's own command.
  EXPECT_EQ(fake_->Log(), "arg:" + Host("MSG/EN/COMMON/BAR/flow.PDF") + "\nready\n");
  docs_.CloseViewer("flow");
  EXPECT_TRUE(fake_->WaitFor("term"));
}

TEST_F(HelpDocsTest, MissingDocumentsAndNamesThatLeaveTheTree) {
  // From T:\MSG\EN\COMMON\BAR, four ".." lead through COMMON, EN and MSG to the root, where
  // secret.PDF lies. Both separators are tried.
  const char* topics[] = {"missing", "..\\..\\..\\..\\secret", "../../../../secret", "a\\b", ".."};
  for (bool designer : {false, true}) {
    AppFlags = designer ? uint32_t(kFlagDesigner) : 0u;
    for (const char* topic : topics) {
      SCOPED_TRACE(std::string(topic) + (designer ? " (designer)" : ""));
      boxes_.clear();
      docs_.InfoTextMouseDown(topic);
      // The count is not reset between topics, so 0 here means that no topic so far got as far as
      // the viewer search.
      EXPECT_EQ(finds_, 0);
      if (!designer) {
        EXPECT_TRUE(boxes_.boxes().empty());
        continue;
      }
      ASSERT_EQ(boxes_.boxes().size(), 1u);
      // The designer's box shows the path with the topic exactly as given, its ".." parts
      // unresolved.
      EXPECT_EQ(boxes_.boxes()[0].text, std::string("T:\\MSG\\EN\\COMMON\\BAR\\") + topic + ".PDF");
      EXPECT_EQ(boxes_.boxes()[0].caption, std::string("Help - ") + topic);
      EXPECT_EQ(boxes_.boxes()[0].type, plat::MB_ICONINFORMATION);
    }
  }
  // A unit that is not a plain name is refused the same way.
  AppFlags = 0;
  AppConfig.Set(kCfgUnit, "%s", "..");
  docs_.InfoTextMouseDown("pressure");
  EXPECT_EQ(finds_, 0);
  EXPECT_TRUE(table_.Titles().empty());
  EXPECT_EQ(fake_->Log(), "");
}

TEST_F(HelpDocsTest, NoViewerAndAViewerThatCannotStart) {
  viewer_.clear();
  docs_.InfoTextMouseDown("pressure");
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_EQ(boxes_.boxes()[0].text, "T:\\MSG\\EN\\COMMON\\BAR\\pressure.PDF");
  EXPECT_EQ(boxes_.boxes()[0].caption, "");

  // This file may be executed by its mode but has neither a binary header nor a "#!" line, so
  // starting it fails with ENOEXEC. The program "none" does not exist and fails with ENOENT.
  const std::string notes = drive_.host("bin/notes");
  std::ofstream(notes) << "not a program\n";
  ::chmod(notes.c_str(), 0755);
  struct Case {
    std::string program;
    const char* text;
  } cases[] = {{drive_.host("bin/none"), "Path or file name not found"}, {notes, "Exec format error"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    viewer_ = {c.program, "%f"};
    AppFlags = 0;
    std::vector<BoxSeen> seen = TWinBoxes([&] { docs_.InfoTextMouseDown("pressure"); });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, c.text);
    EXPECT_EQ(seen[0].caption, "Viewer");
    AppFlags = kFlagDesigner;
    seen = TWinBoxes([&] { docs_.InfoTextMouseDown("pressure"); });
    // Designer mode puts a box with the document argument, captioned with the program, before the
    // error box, so the same failure gives two boxes instead of one.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].text, "arg: " + Host("MSG/EN/COMMON/BAR/pressure.PDF"));
    EXPECT_EQ(seen[0].caption, c.program);
    EXPECT_EQ(seen[1].text, c.text);
  }
  EXPECT_TRUE(table_.Titles().empty());
  EXPECT_EQ(repaints_, 0);
}

TEST_F(HelpDocsTest, TheScanTraceNamesOnlyOurViewers) {
  plat_test::FakeViewer second(drive_.host("bin"), "second");
  docs_.InfoTextMouseDown("pressure");
  viewer_ = {second.program, "%f"};
  docs_.InfoTextMouseDown("flow");
  ASSERT_TRUE(fake_->WaitFor("ready"));
  ASSERT_TRUE(second.WaitFor("ready"));

  TLogerr trace("T:\\trace.txt", kOpenWrite, '\n');
  ASSERT_TRUE(trace.IsOpen);
  docs_.Trace = &trace;
  // The result is the viewer's index in the table: "flow" was opened second, hence 1. The search
  // ignores case.
  EXPECT_EQ(docs_.FindViewerWindow("HELP - FLOW"), 1);  // tracing off: no line
  AppFlags = kFlagTrace;
  EXPECT_EQ(docs_.FindViewerWindow("HELP - FLOW"), 1);
  // A title that is not found costs a walk over both viewers, so this call adds two trace lines
  // before it gives -1.
  EXPECT_EQ(docs_.FindViewerWindow("Help - level"), -1);
  trace.Close();
  EXPECT_EQ(drive_.read("trace.txt"),
            "#scan  0: help - flow Help - pressure\n"
            "#scan  1: help - flow Help - flow\n"
            "#scan  0: help - level Help - pressure\n"
            "#scan  1: help - level Help - flow\n");

  // A closed viewer is no longer walked.
  table_.Close(0);
  EXPECT_EQ(table_.Titles(), std::vector<std::string>{"Help - flow"});
}

TEST_F(HelpDocsTest, TopicsOpensTheGeneralDocument) {
  docs_.TopicsClick();  // no document: nothing
  EXPECT_EQ(finds_, 0);
  drive_.write("MSG/EN/TOLMIX.PDF", "%PDF-1.4 general\n");
  docs_.TopicsClick();
  ASSERT_TRUE(fake_->WaitFor("ready"));
  EXPECT_EQ(fake_->Log(), "arg:--page\narg:" + Host("MSG/EN/TOLMIX.PDF") + "\nready\n");
  // The general document is listed under its bare file name, without the "Help - " of the topics,
  // and its path has no unit directory.
  EXPECT_EQ(table_.Titles(), std::vector<std::string>{"TOLMIX.PDF"});
  EXPECT_TRUE(boxes_.boxes().empty());
}

TEST_F(HelpDocsTest, ARealStartThroughXdgOpen) {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // A variable that is set but empty counts as no desktop.
  if (!(x11 && *x11) && !(wayland && *wayland))
    GTEST_SKIP() << "no desktop to show a document on: neither DISPLAY nor WAYLAND_DISPLAY is set";
  // xdg-open hands the document to the desktop's own program and may end soon after, so the test
  // asks for no log: no error box and one repaint are enough.
  docs_.FindViewer = [](plat::ViewerCommand* c) {
    c->exec = {"xdg-open"};
    return true;
  };
  std::vector<BoxSeen> seen = TWinBoxes([&] { docs_.InfoTextMouseDown("pressure"); });
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(repaints_, 1);
  docs_.CloseViewer("pressure");
}
