// The user and group browser on tables made by the table builder.
#include "forms/tests/browser_fixture.h"

#include <QHeaderView>
#include <QImage>
#include <QTest>

#include <cstring>

#include "forms/formicons.h"

namespace {

using Browser = BrowserFixture;

// What the browser lists.
struct Listing {
  const char* what;
  // One record a line: "group;2;Morning" is group 2, and "user;2;7;GUS" is learner 7 of group 2.
  // Further fields of a learner may follow as Name=value.
  const char* bulk;
  int groupNodes;         // group nodes under the root
  const char* group;      // the group node's text
  int32_t groupId;
  int items;              // learners listed
  const char* name;       // the learner listed
  int32_t userId;
  // "before" is the caption set by the test ahead of the showing, so it means that the browser
  // left the label alone.
  const char* count;      // lblUsers
};

// The browser takes the lowest group number from 1 up and that group's lowest learner number,
// whatever the order of entry: of GUS (7) and CLEO (3), CLEO is listed. For an empty group, a read
// that meets a later group's learner sets the count to "0", while a read that finds nothing leaves
// the label as it was.
const Listing kListings[] = {
    {"groups 2 and 5: group 2 and its first learner",
     "group;5;Evening\ngroup;2;Morning\nuser;5;1;EVE\nuser;2;7;GUS\nuser;2;3;CLEO\n", 1, "Morning",
     2, 1, "CLEO", 3, "1"},
    {"group 1 first, even when entered last",
     "group;3;Late\ngroup;1;Early\nuser;3;1;LATE ONE\nuser;1;9;NINA\nuser;1;4;DORA\n", 1,
     "Early", 1, 1, "DORA", 4, "1"},
    {"an empty group whose read finds a learner of a later group",
     "group;1;Empty\ngroup;4;Full\nuser;4;1;FRED\n", 1, "Empty", 1, 0, "", 0, "0"},
    {"an empty group and no learner after it: the count keeps its text",
     "group;1;Empty\n", 1, "Empty", 1, 0, "", 0, "before"},
    {"no group numbered from 1 up (only 0)", "group;0;Zero\nuser;0;1;ZED\n", 0, "", 0, 0, "", 0,
     "before"},
};

TEST_F(Browser, ListsTheLowestGroupFromOneAndItsFirstLearner) {
  for (const Listing& c : kListings) {
    SCOPED_TRACE(c.what);
    // Each case needs a new directory, since records of the case before would change which group
    // and learner come first.
    std::filesystem::remove_all(tableDir_);
    std::filesystem::create_directories(tableDir_);
    MakeTables(c.bulk);
    MakeBrowser();
    // The lists are filled when the browser is shown, so marks set between creation and showing
    // reveal which labels the filling touched.
    browser_->lblUsers->SetCaption("before");
    browser_->lblGroup->SetCaption("before");
    ShowBrowser();
    gui::TTreeView* tree = browser_->TreeView;
    ASSERT_GE(tree->topLevelItemCount(), 1);
    auto* rootNode = static_cast<gui::TTreeNode*>(tree->topLevelItem(0));
    EXPECT_EQ(rootNode->Text(), "Chemistry");
    EXPECT_EQ(rootNode->ImageIndex, kImageProduct);
    // A root without children has nothing to expand, which is the case for the table with group 0
    // alone.
    EXPECT_TRUE(rootNode->isExpanded() || rootNode->childCount() == 0);
    ASSERT_EQ(rootNode->childCount(), c.groupNodes);
    EXPECT_EQ(browser_->ListView->Count(), c.items);
    EXPECT_EQ(browser_->lblUsers->Caption().toStdString(), c.count);
    if (c.groupNodes == 1) {
      auto* node = static_cast<gui::TTreeNode*>(rootNode->child(0));
      EXPECT_EQ(node->Text().toStdString(), c.group);
      EXPECT_EQ(node->Data, c.groupId);
      EXPECT_EQ(node->ImageIndex, kImageGroup);
      EXPECT_EQ(browser_->lblGroup->Caption().toStdString(), c.group);
      EXPECT_EQ(browser_->lblGroup->Tag, c.groupId);
    } else {
      EXPECT_EQ(browser_->lblGroup->Caption(), "before");
    }
    if (c.items == 1) {
      gui::TListItem* item = browser_->ListView->Item(0);
      // The first column carries just an icon. The name is subitem 2, which is column 3 of the
      // list, and the learner's number travels in Data.
      EXPECT_EQ(item->Caption(), "");
      EXPECT_EQ(item->SubItem(2).toStdString(), c.name);
      EXPECT_EQ(item->Data, c.userId);
    }
    // The browser goes first, then the tables are closed, so that the next case can delete and
    // rebuild their files.
    browser_.reset();
    groups_.Close();
    users_.Close();
  }
}

TEST_F(Browser, TextsOfTheFormAndItsTitleBar) {
  MakeTables("group;1;Morning\nuser;1;1;ANNA\n");
  ShowBrowser();
  EXPECT_EQ(browser_->Caption(), "Learners");
  EXPECT_EQ(browser_->hpFolderList->Caption(), "Groups");
  EXPECT_EQ(browser_->Label1->Caption(), "Group :");
  EXPECT_EQ(browser_->Label2->Caption(), "Learner :");
  EXPECT_EQ(browser_->ListView->ColumnCaption(3), "Learner");
  EXPECT_EQ(browser_->ListView->ColumnCaption(4), "Progress");
  EXPECT_EQ(browser_->StatusBar->SimpleText(), "Click your name");
  // The title bar's text ends with the product's name, the same text the tree's root shows.
  EXPECT_EQ(browser_->DCOutHeader->Caption(), "Choose your name - Chemistry");
  EXPECT_EQ(browser_->DCOutHeader->ImageIndex(), kImageProduct);
  EXPECT_EQ(browser_->DCOutHeader->StartColor(), QColor(0, 0, 255));
  EXPECT_EQ(browser_->Tag, -1);

  // Every component can be found by its name.
  for (const char* name : {"DCOutHeader", "DCSplitterPanel1", "TreeListPanel", "FolderListPanel",
                           "hpFolderList", "TreeView", "DCSplitterPanel2", "PreviewPanePanel",
                           "Panel", "Label1", "Label2", "lblGroup", "lblUsers", "ListView",
                           "StatusBar"})
    EXPECT_NE(browser_->findChild<QWidget*>(name), nullptr) << name;
  EXPECT_NE(browser_->findChild<gui::TImageList*>("ImageList"), nullptr);
  EXPECT_EQ(browser_->DCOutHeader->height(), 25);
  EXPECT_EQ(browser_->StatusBar->height(), 24);
  EXPECT_EQ(browser_->Panel->height(), 33);
  EXPECT_EQ(browser_->FolderListPanel->width(), 131);
  EXPECT_EQ(browser_->TreeListPanel->SplitterWidth(), 3);
  EXPECT_EQ(browser_->FolderListPanel->SmoothSteps(), 100);
  EXPECT_EQ(browser_->FolderListPanel->SmoothDelay(), 10);
  EXPECT_EQ(browser_->DCSplitterPanel2->SmoothSteps(), 10);
  // The screenshot test expects 508 x 322, which lies within these limits.
  EXPECT_EQ(browser_->minimumSize(), QSize(500, 300));
  EXPECT_EQ(browser_->maximumSize(), QSize(600, 400));
  EXPECT_TRUE(browser_->StayOnTop());
  for (int c = 0; c < 3; ++c) EXPECT_EQ(browser_->ListView->ColumnWidth(c), 20);
  EXPECT_EQ(browser_->ListView->ColumnWidth(3), 200);
  EXPECT_EQ(browser_->ListView->ColumnWidth(4), 100);
  EXPECT_EQ(browser_->ListView->ColumnMinWidth(3), 200);
}

TEST_F(Browser, ProductFileNamesWithTwoDotsOrNone) {
  // The two paths cut the file name differently: GROUP at the last dot, giving CHEM.V2, and USERS
  // at the first, giving CHEM. With one dot, as in CHEM.EXE, both give CHEM. Without a dot the
  // name part is empty, which leaves two separators in a row.
  SetProduct("Chemistry", "T:\\DATA", "CHEM.V2.EXE");
  MakeBrowser();
  EXPECT_EQ(browser_->GroupPath(), "T:\\DATA\\CHEM.V2\\EN\\GROUP");
  EXPECT_EQ(browser_->UsersPath(), "T:\\DATA\\CHEM\\EN\\USERS");
  browser_.reset();
  SetProduct("Chemistry", "T:\\DATA", "CHEM");
  MakeBrowser();
  EXPECT_EQ(browser_->GroupPath(), "T:\\DATA\\\\EN\\GROUP");
  EXPECT_EQ(browser_->UsersPath(), "T:\\DATA\\\\EN\\USERS");
}

// A learner's status text and icons.
struct StatusCase {
  const char* what;
  // Appended to the learner's line as further fields, separated by semicolons.
  const char* settings;   // the learner's fields
  int score;              // 0 none, 1 right size, 2 one int short, 3 one int long
  int32_t step1, step2;   // the score file's question counts of steps 1 and 2
  const char* status;
  int image;
};

// A step counts as done when QuestionNo reaches the step's question count, and the status then
// names the next one: with a count of 5, question 4 gives "Step 1" and question 5 gives "Step 2".
// A score file that is absent or of the wrong size, a QuestionCount of 0, or a step without a
// stored count leaves the status empty. ResumeState -1 means "New" and needs no score file.
const StatusCase kStatus[] = {
    {"new learner", "ResumeState=-1", 0, 0, 0, "New", kImageNewUser},
    {"reset learner", "ResumeState=0", 1, 5, 0, "", kImageUser},
    {"started, step not done", "ResumeState=1;QuestionCount=3;QuestionNo=4", 1, 5, 0, "Step 1",
     kImageUser},
    {"started, step done", "ResumeState=1;QuestionCount=3;QuestionNo=5", 1, 5, 0, "Step 2",
     kImageUser},
    {"second step done", "ResumeState=1;QuestionCount=3;Step=2;QuestionNo=2", 1, 5, 2, "Step 3",
     kImageUser},
    {"score file absent", "ResumeState=1;QuestionCount=3;QuestionNo=5", 0, 5, 0, "", kImageUser},
    {"score file short", "ResumeState=1;QuestionCount=3;QuestionNo=5", 2, 5, 0, "", kImageUser},
    {"score file long", "ResumeState=1;QuestionCount=3;QuestionNo=5", 3, 5, 0, "", kImageUser},
    {"question count 1", "ResumeState=1;QuestionCount=1;QuestionNo=5", 1, 5, 0, "Step 2",
     kImageUser},
    {"question count 0", "ResumeState=1;QuestionCount=0;QuestionNo=5", 1, 5, 0, "", kImageUser},
    {"question count 1023", "ResumeState=1;QuestionCount=1023;QuestionNo=5", 1, 5, 0, "Step 2",
     kImageUser},
    {"step 3: past the two steps kept", "ResumeState=1;QuestionCount=3;Step=3;QuestionNo=5", 1, 5,
     5, "", kImageUser},
};

TEST_F(Browser, StatusOfALearnerFromHisRecordAndScoreFile) {
  for (const StatusCase& c : kStatus) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(tableDir_);
    std::filesystem::create_directories(tableDir_);
    MakeTables(std::string("group;2;Morning\nuser;2;3;CLEO;") + c.settings + "\n");
    // The score file has to be built for the same question count as the record, or its size would
    // not fit. The semicolon in "Count=1;" ends the number, so longer numbers starting with 1 do
    // not match; cases with neither text take 3.
    const int n = std::strstr(c.settings, "1023") ? 1023 : std::strstr(c.settings, "Count=1;") ? 1 : 3;
    // The last argument shifts the size by 4 bytes, one 32-bit integer, to make the file too short
    // or too long. The file is SCO003.002, for learner 3 of group 2.
    if (c.score) WriteScore(3, 2, c.step1, c.step2, n, c.score == 2 ? -4 : c.score == 3 ? 4 : 0);
    const std::string before = ReadTableFile("SCO003.002");
    ShowBrowser();
    ASSERT_EQ(browser_->ListView->Count(), 1);
    gui::TListItem* item = browser_->ListView->Item(0);
    EXPECT_EQ(item->SubItem(3).toStdString(), c.status);
    EXPECT_EQ(item->ImageIndex(), c.image);
    EXPECT_EQ(ReadTableFile("SCO003.002"), before);  // read, never written
    browser_.reset();
    groups_.Close();
    users_.Close();
  }
}

TEST_F(Browser, IconsPerColumn) {
  MakeTables(
      "group;1;Morning\nuser;1;1;ANNA;ConfigAllowed=1;Password=tulip;ResumeState=-1\n"
      "group;2;Other\nuser;2;1;BEN\n");
  ShowBrowser();
  ASSERT_EQ(browser_->ListView->Count(), 1);
  gui::TListItem* item = browser_->ListView->Item(0);
  EXPECT_EQ(item->ImageIndex(), kImageNewUser);
  // Subitem images are numbered one below their column: image 0 is drawn in column 1 and image 1
  // in column 2, which is what the icon checks below rely on.
  EXPECT_EQ(item->SubItemImage(0), kImageOptions);
  EXPECT_EQ(item->SubItemImage(1), kImagePassword);
  EXPECT_EQ(item->SubItemImage(2), -1);
  for (int col = 0; col < 3; ++col) EXPECT_FALSE(item->icon(col).isNull()) << col;
  EXPECT_TRUE(item->icon(3).isNull());

  // A learner with neither: no icons in columns 1 and 2.
  auto* node = browser_->TreeView->AddChild(
      static_cast<gui::TTreeNode*>(browser_->TreeView->topLevelItem(0)), "Other");
  // The browser itself adds just the lowest group to the tree, so the second node is made by hand.
  // Its Data, not its text, tells FillUsers which group to list.
  node->Data = 2;
  browser_->FillUsers(node);
  // Fetched anew, because the earlier pointer belongs to the list as it was before the refill.
  item = browser_->ListView->Item(0);
  EXPECT_EQ(item->SubItem(2), "BEN");
  EXPECT_EQ(item->SubItemImage(0), -1);
  EXPECT_EQ(item->SubItemImage(1), -1);
  EXPECT_TRUE(item->icon(1).isNull());
  EXPECT_TRUE(item->icon(2).isNull());
  // The images are distinct pictures at their positions, none elsewhere.
  gui::TImageList* images = browser_->ImageList;
  for (int i : {kImageProduct, kImageGroup, kImageUser, kImageNewUser, kImagePassword,
                kImageOptions})
    EXPECT_TRUE(images->Has(i)) << i;
  EXPECT_FALSE(images->Has(1));
  EXPECT_FALSE(images->Has(23));
  // Compared pixel by pixel, so two numbers given the same drawing would fail.
  EXPECT_NE(images->Picture(kImageUser).toImage(), images->Picture(kImageNewUser).toImage());
}

TEST_F(Browser, DesignerModeShowsNumbers) {
  AppFlags = kFlagDesigner;
  MakeTables("group;2;Morning\nuser;2;3;CLEO\n");
  ShowBrowser();
  // Designer mode adds the record numbers to the visible texts; the group's number is repeated
  // beside the learner's.
  EXPECT_EQ(browser_->lblGroup->Caption(), "Morning (ID: 2)");
  EXPECT_EQ(browser_->ListView->Item(0)->SubItem(2), "CLEO (grp:2 - id:3)");
}

TEST_F(Browser, GroupNodeClickListsItsLearners) {
  MakeTables("group;1;Morning\nuser;1;1;ANNA\ngroup;2;Other\nuser;2;1;BEN\n");
  ShowBrowser();
  auto* rootNode = static_cast<gui::TTreeNode*>(browser_->TreeView->topLevelItem(0));
  auto* other = browser_->TreeView->AddChild(rootNode, "Other");
  other->Data = 2;
  // Changing the selection is enough to list the group; no click is needed.
  browser_->TreeView->SetSelected(other);   // OnChange
  EXPECT_EQ(browser_->ListView->Item(0)->SubItem(2), "BEN");
  // Neither the change to the root nor the click on it touches the list, so BEN from the last
  // group stays.
  browser_->TreeView->SetSelected(rootNode);  // the root lists nothing
  browser_->TreeViewClick();
  EXPECT_EQ(browser_->ListView->Item(0)->SubItem(2), "BEN");
  browser_->TreeView->SetSelected(static_cast<gui::TTreeNode*>(rootNode->child(0)));
  browser_->TreeViewClick();
  EXPECT_EQ(browser_->ListView->Item(0)->SubItem(2), "ANNA");
  // A hidden tree lists nothing on a change.
  browser_->hide();
  // The handler is called directly with the other group's node. If it ignored that the tree is
  // hidden, BEN would replace ANNA.
  browser_->TreeViewChange(other);
  EXPECT_EQ(browser_->ListView->Item(0)->SubItem(2), "ANNA");
}

TEST_F(Browser, SortingByColumnClicks) {
  MakeBrowser();
  gui::TListView* list = browser_->ListView;
  for (const char* name : {"bert", "Anna", "CLEO"}) {
    gui::TListItem* item = list->AddItem();
    // The two empty subitems fill the icon columns, so that the name lands in subitem 2 and the
    // status in subitem 3, as in rows the browser makes.
    item->AddSubItem("");
    item->AddSubItem("");
    item->AddSubItem(name);
    item->AddSubItem(std::string(name) == "Anna" ? "Step 2" : "Step 1");
  }
  auto names = [list] {
    std::string s;
    for (int i = 0; i < list->Count(); ++i) s += list->Item(i)->SubItem(2).toStdString() + " ";
    return s;
  };
  for (int col = 0; col < 3; ++col) {
    // Columns 0 to 2 hold icons and cannot be sorted by: the click leaves both Tag and the order
    // alone.
    browser_->ListViewColumnClick(col);
    EXPECT_EQ(list->Tag, 0);
    EXPECT_EQ(names(), "bert Anna CLEO ");
  }
  ShowBrowser();   // no tables here: their box is answered
  // A real click on the name column's header: descending first.
  QHeaderView* header = list->header();
  // Section positions count from the header's viewport, so the click goes there. The 20 pixels
  // keep it away from the section's edge, where a press would start a resize.
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                    QPoint(header->sectionViewportPosition(3) + 20, header->height() / 2));
  // Tag holds the sorted column, and its sign the direction: 3 is descending, -3 ascending, and a
  // repeated click turns it over. Names compare ignoring case; by character codes "bert" would
  // come before "CLEO" in descending order.
  EXPECT_EQ(list->Tag, 3);
  EXPECT_EQ(names(), "CLEO bert Anna ");
  browser_->ListViewColumnClick(3);
  EXPECT_EQ(list->Tag, -3);
  EXPECT_EQ(names(), "Anna bert CLEO ");
  browser_->ListViewColumnClick(3);
  EXPECT_EQ(list->Tag, 3);
  EXPECT_EQ(names(), "CLEO bert Anna ");
  // The status column: descending, items equal in it keep their order.
  browser_->ListViewColumnClick(4);
  EXPECT_EQ(list->Tag, 4);
  // The order before was CLEO, bert, Anna. Anna has "Step 2" and moves to the front, and the two
  // with "Step 1" stay as they stood, so the sort must be stable.
  EXPECT_EQ(names(), "Anna CLEO bert ");
  // |Tag| <= 2 compares everything equal.
  list->Tag = -2;
  EXPECT_EQ(browser_->ListViewCompare(list->Item(0), list->Item(1)), 0);
}

// A table that cannot be opened or read leaves the lists as the failed read
// left them and is told in one box: its path and the record engine's text.
TEST_F(Browser, BadTablesFallBackAndSayWhy) {
  struct Case {
    const char* what;
    std::function<void(BrowserFixture&)> make;
    // Also tells how far the filling got: 0 means it stopped at the groups, before the learner
    // list was touched; 1 means the group was shown and the list emptied before the learners were
    // read.
    int groupNodes;
    const char* box;   // nullptr: none
  };
  // 600 equal bytes, enough to give the file contents but no usable table structure.
  const std::string damaged(600, '\x5a');
  const Case cases[] = {
      {"GROUP missing", [](BrowserFixture&) {}, 0, "T:\\DATA\\CHEM\\EN\\GROUP : No such file or directory"},
      {"GROUP damaged",
       [&damaged](BrowserFixture& f) {
         f.WriteTableFile("GROUP.idx", damaged);
         f.WriteTableFile("GROUP.dat", damaged);
       },
       0, "T:\\DATA\\CHEM\\EN\\GROUP : Input/output error"},
      {"GROUP of another record length",
       [](BrowserFixture& f) {
         // A well-formed table whose records are 100 bytes long. The mismatch with what the
         // browser expects is reported as an illegal argument, not as damage.
         ioIsam t;
         t.Key.SetLayout(0);
         ASSERT_NE(t.OpenOrBuild((f.tableDir_dos() + "\\GROUP").c_str(), 100, 2), -1);
         char rec[100] = {};
         rec[4] = 1;
         ASSERT_EQ(t.Write(rec), 0);
       },
       0, "T:\\DATA\\CHEM\\EN\\GROUP : illegal argument"},
      {"USERS missing",
       [](BrowserFixture& f) {
         f.MakeTables("group;1;Morning\n");
         // A table consists of a .dat and an .idx file, and both must go for it to count as
         // missing.
         std::filesystem::remove(f.tableDir_ + "/USERS.dat");
         std::filesystem::remove(f.tableDir_ + "/USERS.idx");
       },
       1, "T:\\DATA\\CHEM\\EN\\USERS : No such file or directory"},
      {"USERS damaged",
       [&damaged](BrowserFixture& f) {
         f.MakeTables("group;1;Morning\n");
         // Here the index alone is overwritten; the data file stays as it was built.
         f.WriteTableFile("USERS.idx", damaged);
       },
       1, "T:\\DATA\\CHEM\\EN\\USERS : Input/output error"},
      {"USERS of another record length",
       [](BrowserFixture& f) {
         f.MakeTables("group;1;Morning\n");
         std::filesystem::remove(f.tableDir_ + "/USERS.dat");
         std::filesystem::remove(f.tableDir_ + "/USERS.idx");
         // The same kind of mismatch for the learners, with 200-byte records. Here it is reported
         // as a corrupt file, unlike the groups' illegal argument.
         ioIsam t;
         t.Key.SetLayout(1);
         ASSERT_NE(t.OpenOrBuild((f.tableDir_dos() + "\\USERS").c_str(), 200, 2), -1);
         char rec[200] = {};
         rec[4] = 1, rec[8] = 1;
         ASSERT_EQ(t.Write(rec), 0);
       },
       1, "T:\\DATA\\CHEM\\EN\\USERS : isam file is corrupt"},
      {"no group", [](BrowserFixture& f) { f.MakeTables(""); }, 0, nullptr},
      {"no learner in the group", [](BrowserFixture& f) { f.MakeTables("group;1;Morning\n"); }, 1, nullptr},
      {"learner record out of range",
       [](BrowserFixture& f) {
         f.MakeTables("group;1;Morning\nuser;1;1;ANNA\n");
         // The record can be read, but its Level is refused. The learner is left out of the list
         // without a box, since the tables themselves did not fail.
         f.CorruptUser(1, 1, [](UserRec* r) { r->Level = 9; });
       },
       1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(tableDir_);
    std::filesystem::create_directories(tableDir_);
    c.make(*this);
    MakeBrowser();
    browser_->lblUsers->SetCaption("before");
    // A row put in by hand before the showing. It survives when the groups cannot be listed and
    // disappears once the browser starts on a group's learners.
    auto* kept = browser_->ListView->AddItem();
    kept->AddSubItem("");
    kept->AddSubItem("");
    kept->AddSubItem("KEPT");
    // Taken just before the showing, so that the comparison afterwards also catches a missing
    // table being created on opening.
    const auto files = TableFiles();
    ShowBrowser();
    auto* rootNode = static_cast<gui::TTreeNode*>(browser_->TreeView->topLevelItem(0));
    ASSERT_NE(rootNode, nullptr);
    EXPECT_EQ(rootNode->childCount(), c.groupNodes);
    if (c.groupNodes == 0) {
      // The user list keeps what it showed.
      ASSERT_EQ(browser_->ListView->Count(), 1);
      EXPECT_EQ(browser_->ListView->Item(0)->SubItem(2), "KEPT");
    } else {
      EXPECT_EQ(browser_->ListView->Count(), 0);
    }
    EXPECT_EQ(browser_->lblUsers->Caption(), "before");
    EXPECT_EQ(TableFiles(), files);  // nothing written
    if (c.box) {
      ASSERT_EQ(shown_.size(), 1u);
      EXPECT_EQ(shown_[0].form, "box");
      EXPECT_EQ(shown_[0].text, c.box);
      EXPECT_EQ(shown_[0].caption, Common(76));
      EXPECT_EQ(shown_[0].buttons, 1);
    } else {
      EXPECT_TRUE(shown_.empty());
    }
    // Emptied for each case, because the check above expects exactly one box from the current one.
    shown_.clear();
    browser_.reset();
    groups_.Close();
    users_.Close();
  }
}

TEST_F(Browser, ScreenshotOfTheBrowser) {
  MakeTables("group;1;Morning class\nuser;1;2;ANNA BERG;ConfigAllowed=1;Password=tulip;"
             "ResumeState=1;QuestionCount=3;QuestionNo=5\n");
  // Learner 2 of group 1 gets a score file for 3 questions in which step 1 has 5, so that question
  // 5 makes the row show "Step 2".
  WriteScore(2, 1, 5, 0, 3);
  ShowBrowser();
  // Lets pending layout and paint events finish before the picture is taken.
  QApplication::processEvents();
  const QImage shot = browser_->grab().toImage();
  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(shot.size(), QSize(508, 322));
  // The title bar starts blue at its left.
  const QColor left = shot.pixelColor(2, 2);
  // The bar's start colour is pure blue. The margins leave room for the slight change a colour
  // gradient may have made by the third pixel.
  EXPECT_GT(left.blue(), 200);
  EXPECT_LT(left.red(), 60);
  EXPECT_TRUE(shot.save(QString::fromStdString(oldCwd_ + "/usrlist_screenshot.png"), "PNG"));
}

}  // namespace
