// A small course for the course driver: a product folder T:\DATA\CHEM\EN
// with GROUP and USERS tables (group 1 "Morning", learner 1 "ANNA"), a
// COMMON catalogue with the texts the course run takes, and step catalogues
// of step 1 at levels 1 to 3, all made with the builders. The driver runs
// against a port that records what it is asked to show.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/commontexts.h"
#include "app/course.h"
#include "app/tests/fixture_data.h"
#include "core/appflags.h"
#include "core/bfile.h"
#include "core/config.h"
#include "isam/ioisam.h"
#include "messages/catalogue_writer.h"
#include "messages/tcrypt.h"
#include "messages/tmessages.h"
#include "platform/dospath.h"
#include "platform/testing/tempdrive.h"
#include "tools/userdb/entries.h"
#include "tools/userdb/userdb.h"

// What the driver asked of its port.
class RecordingPort : public CoursePort {
 public:
  // Copy of one shown question, kept by value so that tests can still compare it after the driver
  // has moved on.
  struct Shown {
    std::string text;
    bool mc;
    std::vector<std::string> answers;
  };
  std::vector<std::string> boxes, systemBoxes, scenes, results, explanations, status, traces;
  std::vector<Shown> questions;
  std::vector<int> sounds;
  int answersTaken = 0, runsEnded = 0;
  std::vector<std::string> savedContexts, loadedContexts;

  // Returns the member answer for every box, so a test picks the reply by setting that member
  // before the driver asks.
  int Box(const std::string& text, const std::string& caption, int, int) override {
    boxes.push_back(text + " | " + caption);
    return answer;
  }
  // The code is joined on after the text, which lets a test compare just the leading part.
  void SystemBox(const std::string& text, int code) override {
    systemBoxes.push_back(text + " | " + std::to_string(code));
  }
  void Sound(int n) override { sounds.push_back(n); }
  void TraceLine(const std::string& l) override { traces.push_back(l); }
  void ShowQuestion(TMessages&, const QuestionView& v) override {
    questions.push_back({v.Text, v.MultipleChoice, v.Answers});
  }
  void RunScene(const std::string& name) override { scenes.push_back(name); }
  void ShowStatus(const std::string&) override {}
  void StatusText(const std::string& t) override { status.push_back(t); }
  void ResultLine(const std::string& t, uint32_t) override { results.push_back(t); }
  void MarkAnswer(int) override {}
  void SceneBox(const std::string& caption, int, const std::string&) override { boxes.push_back("scene | " + caption); }
  int32_t Measurements() override { return 0; }
  void ShowExplanation(TMessages&, const std::string& text, const std::string& position) override {
    explanations.push_back(text + " @" + position);
  }
  void AnswerTaken() override { ++answersTaken; }
  void RunEnded() override { ++runsEnded; }
  // Reports success without writing anything, so a recorded path means the driver asked for a
  // save, not that a file exists.
  bool SaveContext(const std::string& p) override {
    savedContexts.push_back(p);
    return true;
  }
  // Reports failure, so the driver goes on to its next candidate path and the whole order of
  // attempts ends up in the list.
  bool LoadContext(const std::string& p) override {
    loadedContexts.push_back(p);
    return false;
  }
  void ResetScene() override {}
  int answer = 6;
};

// One question of a fixture catalogue.
struct FixtureQuestion {
  std::string text, answers, explanations, control;
};

class CourseFixture : public ::testing::Test {
 public:
  // Changes the working folder to the temporary drive before anything is opened, because the
  // catalogue paths are relative. Flags and options are process-wide and are cleared here, so that
  // a setting from an earlier test cannot leak in.
  void SetUp() override {
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    oldCwd_ = buf;
    root_ = drive_.host("");
    ASSERT_EQ(chdir(root_.c_str()), 0);
    plat::SetProgramPath("T:\\TOLMIX");
    AppFlags = 0;
    for (int k = 0; k < 16; ++k) AppConfig.Set(k, "%s", "");
    AppConfig.Set(kCfgLanguage, "%s", "EN");
    std::map<int, std::string> common;
    // Fills every number with a placeholder first. WriteCatalogue drops the keys and writes the
    // texts in order, so a gap in the map would shift all later texts to lower numbers.
    for (int i = 0; i < kCommonFormatCount; ++i) common[i] = "C" + std::to_string(i);
    common[4] = "Welcome";
    common[59] = "Bad line %1 %2 %3";
    common[60] = "End caption";
    common[61] = "Course done";
    common[62] = "Welcome caption";
    common[68] = "Right %1";
    common[69] = "Wrong %1";
    common[75] = "Page %1";
    common[76] = "Error";
    common[78] = "Score %1 %2";
    common[83] = "Sending %1";
    common[101] = "SI";
    WriteCatalogue("MSG/EN/COMMON.MSG", common);
    Common = std::make_unique<TMessages>("MSG\\EN\\COMMON.MSG", 0);
    ASSERT_EQ(Common->Status, kMsgOpen);
    Common->SetFormats(CommonFormats());

    // A group line holds number and name; a user line holds group, learner number and name.
    ASSERT_NO_FATAL_FAILURE(WriteUserDb(drive_.host("DATA/CHEM/EN"), "group;1;Morning\nuser;1;1;ANNA\n"));
    // The key layout is chosen before the table is opened: 0 for GROUP, 1 for USERS.
    Groups.Key.SetLayout(0);
    ASSERT_NE(Groups.Open("T:\\DATA\\CHEM\\EN\\GROUP", 2), -1);
    Users.Key.SetLayout(1);
    ASSERT_NE(Users.Open("T:\\DATA\\CHEM\\EN\\USERS", 2), -1);
    // All three levels are written because a right or wrong answer can move the learner to another
    // level, whose catalogue is then read.
    for (int level = 1; level <= 3; ++level) WriteStep(1, level, StandardQuestions(level));
  }

  // The driver goes first, since it holds plain pointers to History, Users, Groups and Common. The
  // old working folder is restored last, before the temporary drive itself is destroyed.
  void TearDown() override {
    driver.reset();
    History.reset();
    Users.Close();
    Groups.Close();
    Common.reset();
    AppFlags = 0;
    for (int k = 0; k < 16; ++k) AppConfig.Set(k, "%s", "");
    plat::SetProgramPath("");
    ASSERT_EQ(chdir(oldCwd_.c_str()), 0);
  }

  // Three questions: multiple choice (right answer 2, 10 points), a scene
  // question (right answer 3, 10 points), multiple choice (right 1, 5 points).
  static std::vector<FixtureQuestion> StandardQuestions(int level) {
    // The level is part of each question text, so "L2 Q1" shows which catalogue a question was
    // taken from.
    const std::string l = "L" + std::to_string(level);
    return {
        {l + " Q1", "\nA\nB\nC", "Y120\n## expl A\n## expl B\n## expl C", "K[1100:0100] BR2 PT10 LDE- F3 P0:[-]"},
        {l + " Q2", "SCENE", "", "K[1100:0100] BR3 PT10 LDE- F4 P0:[-]"},
        {l + " Q3", "\nX\nY", "X10 Y20\n## expl X\n## expl Y", "K[1100:0100] BR1 PT5 LDE- F5 P7:[-]"},
    };
  }

  // Only the order of the keys counts; the numbers themselves are not written.
  void WriteCatalogue(const std::string& rel, const std::map<int, std::string>& texts) {
    std::vector<std::string> list;
    for (const auto& [n, t] : texts) list.push_back(t);
    WriteTexts(rel, list);
  }
  // The folders on the way are created first, so callers can name a new path directly. An existing
  // catalogue is replaced.
  void WriteTexts(const std::string& rel, const std::vector<std::string>& texts) {
    std::string bytes;
    ASSERT_NO_FATAL_FAILURE(BuildTextCatalogue(texts, &bytes));
    std::filesystem::create_directories(std::filesystem::path(drive_.host(rel)).parent_path());
    drive_.write(rel, bytes);
  }
  // Each question takes four texts in this fixed order, so question 3 occupies texts 8 to 11
  // counted from 0. Step 1 at level 2 is written to MSG/EN/STEP01N2.MSG.
  void WriteStep(int step, int level, const std::vector<FixtureQuestion>& qs) {
    std::vector<std::string> texts;
    for (const auto& q : qs) {
      texts.push_back(q.text);
      texts.push_back(q.answers);
      texts.push_back(q.explanations);
      texts.push_back(q.control);
    }
    char rel[64];
    std::snprintf(rel, sizeof rel, "MSG/EN/STEP%02dN%d.MSG", step, level);
    WriteTexts(rel, texts);
  }

  // A driver over the fixture's objects.
  CourseDriver& NewDriver() {
    // Replaces the previous driver, so a reference returned by an earlier call is no longer valid.
    // The history file object is kept between drivers unless a test resets it.
    driver = std::make_unique<CourseDriver>(port);
    if (!History) History = std::make_unique<TBFile>(new ioBFile);
    driver->Common = Common.get();
    driver->CommonKey = uint32_t(ScramblerKey());
    driver->GroupTable = &Groups;
    driver->UserTable = &Users;
    driver->HistoryFile = History.get();
    driver->DataDir = "T:\\DATA";
    driver->ProductName = "Chemistry";
    // Reads the member at each call, so a test lets time pass by changing clock.
    driver->Now = [this] { return clock; };
    return *driver;
  }

  // Reads the record from the table rather than the driver's copy, to show what was really stored.
  // The fixture has a single learner, so no other record can be met.
  UserRec StoredUser() {
    UserRec r = UserRec::Template();
    Users.Key.SetLayout(1);
    EXPECT_EQ(Users.Start(0, &r, 5), 0);
    EXPECT_EQ(Users.Read(&r, 5), 0);
    return r;
  }
  // A missing file gives an empty string.
  std::string Score() { return Exists("DATA/CHEM/EN/SCO001.001") ? drive_.read("DATA/CHEM/EN/SCO001.001") : ""; }
  std::string HistoryText() {
    // Lines may still be in the buffer; without the flush the file read below could lack the
    // latest ones.
    if (History) History->Flush();
    return Exists("DATA/CHEM/EN/HST001.001") ? drive_.read("DATA/CHEM/EN/HST001.001") : "";
  }
  bool Exists(const std::string& rel) { return std::filesystem::exists(drive_.host(rel)); }

  // The score file expected: step counts and states, then six blocks.
  static std::string ScoreBytes(std::vector<int32_t> head, std::vector<std::vector<int32_t>> blocks) {
    // Writes each value as four bytes, lowest first. The cast to unsigned keeps the shift well
    // defined for negative values: -1 becomes four FF bytes. Three questions give 16 bytes of head
    // and six blocks of 12, 88 in all.
    std::string out;
    auto put = [&](int32_t v) {
      for (int i = 0; i < 4; ++i) out += char((uint32_t(v) >> (8 * i)) & 0xFF);
    };
    for (int32_t v : head) put(v);
    for (const auto& b : blocks)
      for (int32_t v : b) put(v);
    return out;
  }

  // Declared first and so destroyed last, after the members that have files open on it.
  plat_test::TempDrive drive_;
  std::string root_, oldCwd_;
  std::unique_ptr<TMessages> Common;
  ioIsam Groups, Users;
  std::unique_ptr<TBFile> History;
  // Declared before the driver, which is built over it and must not outlive it.
  RecordingPort port;
  std::unique_ptr<CourseDriver> driver;
  int32_t clock = 1000;
};
