// A product with GROUP and USERS tables made by the table builder, the
// COMMON, PASSWD and MSGBOX catalogues, and a modal hook that answers the
// boxes and dialogs the browser shows, in the order they come.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <QTest>

#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/appflags.h"
#include "core/config.h"
#include "core/product.h"
#include "core/strutil.h"
#include "forms/editview.h"
#include "forms/passwd.h"
#include "forms/usrlist.h"
#include "isam/ioisam.h"
#include "messages/catalogue_writer.h"
#include "messages/tcrypt.h"
#include "messages/ui/box_catalogue.h"
#include "messages/ui/msgbox.h"
#include "messages/ui/sound_backend.h"
#include "platform/msgbox.h"
#include "platform/testing/scratchdir.h"
#include "platform/testing/tempdrive.h"
#include "tools/userdb/entries.h"
#include "tools/userdb/userdb.h"

// COMMON texts the browser and the identity dialog use.
enum : uint32_t {
  kTitle = 9, kCaption = 13, kStatus = 14, kGroupLabel = 16, kIdOk = 35, kIdCancel = 37,
  kGroups = 38, kLearner = 40, kProgress = 42, kNewLearner = 43, kStep = 44, kConfirm = 45,
  kDetails = 76, kIdCaption = 94, kIdLabel = 95, kIdWrongCaption = 96, kIdWrong = 97,
  kPwWrongCaption = 98, kPwWrong = 99,
};

// A window that takes the browser's message; notes the browser's Tag and
// whether it was on show when the message came.
class FakeMainWindow : public gui::MessageTarget {
 public:
  explicit FakeMainWindow(TUsrList** browser = nullptr) : browser_(browser) {}
  void WindowMessage(int msg) override {
    messages.push_back(msg);
    if (browser_ && *browser_) {
      tags.push_back((*browser_)->Tag);
      visible.push_back((*browser_)->isVisible());
    }
  }
  std::vector<int> messages;
  std::vector<int32_t> tags;
  std::vector<bool> visible;

 private:
  TUsrList** browser_;
};

// What a modal form showed.
struct Shown {
  std::string form;      // object name ("EditView", "Passwd") or "box"
  std::string caption;
  std::string text;      // a box's text
  int buttons = 0;       // a box's visible buttons
};

class BrowserFixture : public ::testing::Test {
 public:
  void SetUp() override {
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    oldCwd_ = buf;
    root_ = drive_.host("");
    plat::SetProgramPath("T:\\TOLMIX");
    ASSERT_EQ(chdir(root_.c_str()), 0);
    AppFlags = 0;
    for (int i = 0; i < kConfigKeys; ++i) AppConfig.Set(i, "%s", "");
    AppConfig.Set(kCfgLanguage, "%s", "EN");

    WriteCommon();
    WriteCatalogue("MSG/EN/PASSWD.MSG", {"Okay", "Give up", "Password", "Your password:"}, {});
    WriteCatalogue("MSG/EN/MSGBOX.MSG",
                   {"Yes", "No", "OK", "Cancel", "Ignore", "Retry", "Abort", "Picture %1 missing",
                    "e", "w", "q", "i"},
                   {{7, "%s"}});
    SetProduct("Chemistry", "T:\\DATA", "CHEM.EXE");
    tableDir_ = root_ + "DATA/CHEM/EN";
    std::filesystem::create_directories(tableDir_);
  }

  void TearDown() override {
    browser_.reset();
    dialogs_.reset();
    AppFlags = 0;
    for (int i = 0; i < kConfigKeys; ++i) AppConfig.Set(i, "%s", "");
    plat::SetProgramPath("");
    ASSERT_EQ(chdir(oldCwd_.c_str()), 0);
  }

  void WriteCatalogue(const std::string& rel, const std::vector<std::string>& texts,
                      const std::vector<std::pair<size_t, std::string>>& formats) {
    CatalogueImage im;
    im.Major = 2;
    im.Minor = 5;
    im.Key = uint32_t(ScramblerKey());
    im.Modulus = uint32_t(ScramblerKey());
    im.Texts = texts;
    im.HasFormats = true;
    im.Formats.assign(texts.size(), "");
    for (const auto& f : formats) im.Formats[f.first] = f.second;
    std::string bytes, error;
    ASSERT_TRUE(BuildCatalogue(im, &bytes, &error)) << error;
    drive_.write(rel, bytes);
  }

  void WriteCommon() {
    std::vector<std::string> t(100);
    t[kTitle] = "Choose your name\nsecond line";
    t[kCaption] = "Learners";
    t[kStatus] = "Click your name";
    t[kGroupLabel] = "Group";
    t[kIdOk] = "OK";
    t[kIdCancel] = "Cancel";
    t[kGroups] = "Groups";
    t[kLearner] = "Learner";
    t[kProgress] = "Progress";
    t[kNewLearner] = "New";
    t[kStep] = "Step %1";
    t[kConfirm] = "Are you %1?";
    t[kDetails] = "Details";
    t[kIdCaption] = "Who are you?";
    t[kIdLabel] = "Type your name";
    t[kIdWrongCaption] = "Identity";
    t[kIdWrong] = "That is not your name";
    t[kPwWrongCaption] = "Password";
    t[kPwWrong] = "Wrong password";
    // The program's own argument formats: message 44 has none, so its
    // argument is text.
    WriteCatalogue("MSG/EN/COMMON.MSG", t, {{kConfirm, "%s"}});
  }

  void SetProduct(const std::string& name, const std::string& dataDir,
                  const std::string& fileName) {
    product_ = std::make_unique<Product>();
    TArray<char*> fields;
    SplitByChar(fields, (name + ";x;" + dataDir + ";" + fileName + ";1100:0100;;;EN").c_str(), ';');
    product_->Append(fields);
    FreeTexts(fields);
  }

  // The tables with the groups and learners of a bulk text.
  void MakeTables(const std::string& bulk) {
    userdb::UserDb db(tableDir_);
    std::string error;
    ASSERT_TRUE(db.Create(&error)) << error;
    std::istringstream in(bulk);
    std::vector<userdb::Entry> entries;
    ASSERT_TRUE(userdb::ParseBulk(in, ScramblerKey(), &entries, &error)) << error;
    ASSERT_TRUE(db.Add(entries, &error)) << error;
  }

  std::string tableDir_dos() const { return "T:\\DATA\\CHEM\\EN"; }

  // Changes a stored learner record in place, past the builder's checks.
  void CorruptUser(int32_t group, int32_t user, const std::function<void(UserRec*)>& change) {
    ioIsam t;
    t.Key.SetLayout(1);
    ASSERT_NE(t.Open((tableDir_dos() + "\\USERS").c_str(), 2), -1);
    UserRec r = UserRec::Template();
    r.GroupId = group;
    r.UserId = user;
    ASSERT_EQ(t.Start(0, &r, 5), 0);
    ASSERT_EQ(t.Read(static_cast<void*>(&r), 5), 0);
    change(&r);
    ASSERT_EQ(t.Rewrite(&r), 0);
    t.Close();
  }

  // The bytes of every table file but the lock files.
  std::map<std::string, std::string> TableFiles() const {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(tableDir_)) {
      const std::string name = e.path().filename().string();
      if (name.size() > 4 && name.substr(name.size() - 4) == ".lck") continue;
      files[name] = ReadTableFile(name);
    }
    return files;
  }

  // A file in the tables' directory.
  void WriteTableFile(const std::string& name, const std::string& bytes) {
    std::ofstream(tableDir_ + "/" + name, std::ios::binary) << bytes;
  }
  std::string ReadTableFile(const std::string& name) const {
    std::ifstream in(tableDir_ + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // A score file: the step counts and states, then six arrays of n ints
  // (`extra` bytes more or fewer).
  void WriteScore(int user, int group, int32_t step1, int32_t step2, int n, int extra = 0) {
    std::string bytes;
    auto le = [&bytes](int32_t v) {
      for (int i = 0; i < 4; ++i) bytes.push_back(char(uint32_t(v) >> (8 * i)));
    };
    le(step1), le(step2), le(0), le(0);
    for (int i = 0; i < 6 * n; ++i) le(i % 7);
    if (extra > 0) bytes.append(size_t(extra), '\0');
    if (extra < 0) bytes.resize(bytes.size() - size_t(-extra));
    char name[32];
    std::snprintf(name, sizeof name, "SCO%03d.%03d", user, group);
    WriteTableFile(name, bytes);
  }

  // The browser and its dialogs, made once the catalogues are there.
  void MakeBrowser() {
    common_ = msgui::OpenCatalogue("MSG\\EN\\COMMON.MSG");
    dialogs_ = std::make_unique<Dialogs>(common_.get());
    UsrListContext ctx;
    ctx.Common = common_.get();
    ctx.GroupTable = &groups_;
    ctx.UserTable = &users_;
    ctx.Options = &AppConfig;
    ctx.Products = product_.get();
    ctx.Box = &dialogs_->box;
    ctx.Identity = &dialogs_->identity;
    ctx.Password = &dialogs_->password;
    browser_ = std::make_unique<TUsrList>(ctx);
    raw_ = browser_.get();
    browser_->NotifyWindow = &main_;
  }

  // Shows the browser (its texts and lists are filled as it shows); a box
  // it shows meanwhile is recorded and answered.
  void ShowBrowser() {
    if (!browser_) MakeBrowser();
    gui::ScopedModalHook hook([this](gui::TForm& f) { Answer(f); });
    browser_->show();
  }

  // The browser's one learner, chosen.
  void Choose() {
    ASSERT_GT(browser_->ListView->Count(), 0);
    browser_->ListView->SetSelected(browser_->ListView->Item(0));
    gui::ScopedModalHook hook([this](gui::TForm& f) { Answer(f); });
    browser_->ListViewClick();
  }

  // Answers: a box gets the result; a dialog runs the action.
  void AnswerBox(int result) {
    answers_.push_back([result](gui::TForm& f) { f.SetModalResult(result); });
  }
  void AnswerDialog(std::function<void(gui::TForm&)> act) { answers_.push_back(std::move(act)); }
  // Types into the dialog's edit and presses OK.
  static void TypeAndOk(gui::TForm& f, const QString& text) {
    auto* edit = f.findChild<gui::TEdit*>("Edit");
    ASSERT_NE(edit, nullptr);
    edit->clear();
    QTest::keyClicks(edit, text);
    f.findChild<gui::TBitBtn*>("BitBtn1")->click();
  }

  void Answer(gui::TForm& f) {
    Shown s;
    s.caption = f.windowTitle().toStdString();
    if (auto* box = dynamic_cast<TWinBox*>(&f)) {
      s.form = "box";
      s.text = box->Label->Caption().toStdString();
      for (gui::TBitBtn* b : {box->BitBtn1, box->BitBtn2, box->BitBtn3})
        if (!b->isHidden()) ++s.buttons;
    } else {
      s.form = f.objectName().toStdString();
    }
    shown_.push_back(s);
    if (answers_.empty()) return;  // left open: closed with no result
    auto act = answers_.front();
    answers_.pop_front();
    act(f);
  }

  std::string Common(uint32_t n) { return msgui::Text(*common_, n); }

  struct Dialogs {
    explicit Dialogs(TMessages* common) : identity(common, &box), password(&AppConfig) {
      box.Silent = true;
    }
    TWinBox box;
    TEditView identity;
    TPasswd password;
  };

  plat_test::TempDrive drive_;
  std::string root_, oldCwd_, tableDir_;
  snd::RecordingSoundBackend sounds_;
  snd::ScopedSoundBackend useSounds_{&sounds_};
  plat::MessageBoxRecorder systemBoxes_;
  std::unique_ptr<Product> product_;
  std::unique_ptr<TMessages> common_;
  ioIsam groups_, users_;
  std::unique_ptr<Dialogs> dialogs_;
  TUsrList* raw_ = nullptr;
  FakeMainWindow main_{&raw_};
  std::unique_ptr<TUsrList> browser_;
  std::deque<std::function<void(gui::TForm&)>> answers_;
  std::vector<Shown> shown_;
};
