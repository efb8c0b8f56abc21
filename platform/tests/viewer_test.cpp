/*
 * Checks the path from a desktop entry to a running viewer: splitting an Exec line, filling in the
 * document, finding the desktop's PDF application, and keeping a table of open viewers by title.
 * The search test builds its own configuration and data directories and points the XDG variables
 * at them, so the real xdg-mime answers from those files. The table test runs two fake viewers and
 * follows their logs.
 */
#include "platform/viewer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/tests/fake_viewer.h"
#include "platform/testing/scratchdir.h"
#include "platform/testing/tempdrive.h"

using plat::ViewerCommand;

namespace {

// Sets an environment variable for one scope and puts the former state back at its end. The name
// is kept as a pointer, so it must outlive the object, as a string literal does.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      had_ = true;
      // Copied, because the setenv below may invalidate the pointer getenv returned.
      old_ = old;
    }
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    // A variable that was unset is removed again and not left as an empty string.
    if (had_) setenv(name_, old_.c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

}  // namespace

TEST(DesktopExec, WordsQuotesAndFieldCodes) {
  struct Case {
    const char* exec;
    std::vector<std::string> args;  // for the document "/d/a b.pdf"; empty: refused
  } cases[] = {
      {"evince %U", {"evince", "/d/a b.pdf"}},
      {"okular --unique %f", {"okular", "--unique", "/d/a b.pdf"}},
      {"\"/opt/My Viewer/view\" -p %F --x", {"/opt/My Viewer/view", "-p", "/d/a b.pdf", "--x"}},
      {"viewer", {"viewer", "/d/a b.pdf"}},
      {"viewer --icon %i %c %k %u", {"viewer", "--icon", "/d/a b.pdf"}},
      {"viewer --file=%f 100%%", {"viewer", "--file=/d/a b.pdf", "100%"}},
      {"\"a\\\"b\" x\\ y", {"a\"b", "x y", "/d/a b.pdf"}},
      {"\"unterminated %f", {}},
      {"trailing\\", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exec);
    ViewerCommand cmd;
    const bool ok = plat::ParseDesktopExec(c.exec, &cmd.exec);
    // An empty list marks a line the parser must refuse, here an open quote or a backslash with
    // nothing after it.
    ASSERT_EQ(ok, !c.args.empty());
    if (ok) {
      EXPECT_EQ(cmd.Arguments("/d/a b.pdf"), c.args);
    }
  }
}

TEST(DesktopExec, TheDesktopsPdfApplicationIsFoundThroughItsEntry) {
  plat_test::ScratchDir dir;
  const std::string config = dir.path + "/config", data = dir.path + "/data";
  std::filesystem::create_directories(config);
  std::filesystem::create_directories(data + "/applications");
  plat_test::FakeViewer fake(dir.path);
  // The entry sets traps for the reader: an Exec line in an earlier group, CR LF line ends, and a
  // blank written as \s.
  std::ofstream(data + "/applications/tolmix-fake.desktop")
      << "[Desktop Action other]\nExec=wrong\n"
         "[Desktop Entry]\r\nType=Application\r\nName=Fake\r\nExec=" << fake.program
      << " --page\\s1 %f\r\nMimeType=application/pdf;\r\n";
  std::ofstream(config + "/mimeapps.list") << "[Default Applications]\napplication/pdf=tolmix-fake.desktop\n";
  ScopedEnv a("XDG_CONFIG_HOME", config), b("XDG_DATA_HOME", data), c("XDG_DATA_DIRS", data),
      d("XDG_CONFIG_DIRS", config);

  std::string exec;
  ASSERT_TRUE(plat::ReadDesktopExec(data + "/applications/tolmix-fake.desktop", &exec));
  // The CR is gone and \s has become a blank, while %f stays for Arguments to fill in.
  EXPECT_EQ(exec, fake.program + " --page 1 %f");

  std::string where;
  if (plat::RunAndCapture({"xdg-mime", "query", "default", "application/pdf"}, &where, 5000) != 0)
    GTEST_SKIP() << "xdg-mime is not installed (package xdg-utils)";
  ViewerCommand cmd;
  ASSERT_TRUE(plat::FindPdfViewer(&cmd));
  // The decoded blank separates words, so --page and 1 arrive as two arguments.
  EXPECT_EQ(cmd.Arguments("/x.pdf"), (std::vector<std::string>{fake.program, "--page", "1", "/x.pdf"}));

  // An entry whose program is missing falls back to xdg-open.
  std::ofstream(data + "/applications/tolmix-fake.desktop", std::ios::trunc)
      << "[Desktop Entry]\nExec=/nowhere/viewer %f\n";
  ASSERT_TRUE(plat::FindPdfViewer(&cmd));
  EXPECT_EQ(cmd.exec, std::vector<std::string>{"xdg-open"});
}

TEST(ViewerTable, TitlesFindIgnoringCaseAndClose) {
  plat_test::ScratchDir dir;
  plat::PosixSpawner spawner;
  plat::ViewerTable table(&spawner);
  plat_test::FakeViewer one(dir.path, "one"), two(dir.path, "two");
  // A failed start must add no entry, or the indices expected below would be off by one.
  EXPECT_EQ(table.Open({dir.path + "/missing"}, "Missing"), ENOENT);
  ASSERT_EQ(table.Open({one.program, "/a.pdf"}, "Help - Pressure"), 0);
  ASSERT_EQ(table.Open({two.program, "/b.pdf"}, "Help - Flow"), 0);
  ASSERT_TRUE(one.WaitFor("ready"));
  ASSERT_TRUE(two.WaitFor("ready"));
  EXPECT_EQ(table.Titles(), (std::vector<std::string>{"Help - Pressure", "Help - Flow"}));
  EXPECT_EQ(table.Find("help - FLOW"), 1);
  EXPECT_EQ(table.Find("pressure"), 0);
  EXPECT_EQ(table.Find("Level"), -1);

  EXPECT_TRUE(table.Close(0));
  EXPECT_TRUE(one.WaitFor("term"));
  // Closing entry 0 moves Flow from index 1 to 0, which is why its index is looked up again before
  // the last Close.
  EXPECT_EQ(table.Titles(), std::vector<std::string>{"Help - Flow"});
  EXPECT_FALSE(table.Close(3));
  EXPECT_EQ(two.Log().find("term"), std::string::npos);
  EXPECT_TRUE(table.Close(table.Find("flow")));
  EXPECT_TRUE(table.Titles().empty());
}
