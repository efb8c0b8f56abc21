/*
 * Shows a browser with a group tree on the left and a learner list on the right, and turns a click
 * on a learner into a confirmed choice. FormShow sets the texts, then UpdateHeader, FillGroups and
 * FillUsers run in a chain that reads the group and user tables. Ids travel in the tree node's
 * Data, lblGroup's Tag and the list item's Data, not in the shown texts. ListViewClick reads the
 * record again, lays the option files over the current options, and asks for confirmation and any
 * password. A refusal abandons those options; acceptance commits them, sets Tag, hides the window
 * and notifies NotifyWindow.
 */
#include "forms/usrlist.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/appflags.h"
#include "core/bfile.h"
#include "core/logerr.h"
#include "core/strutil.h"
#include "forms/formicons.h"
#include "isam/isam.h"
#include "messages/ui/box_catalogue.h"
#include "platform/gui/app.h"

namespace {

// Positions of the file-name patterns in the shared name table.
constexpr int kNameScore = 28;   // "%s\SCO%03d.%03d"
constexpr int kNameGroup = 34;   // "%s\%s\%s\GROUP"
constexpr int kNameUsers = 35;   // "%s\%s\%s\USERS"

// Read modes and the open mode of the tables.
constexpr int32_t kReadEqual = 5;
constexpr int32_t kReadGreaterOrEqual = 7;
constexpr int32_t kOpenMode = 2;

// Score file: the counts of steps 1 and 2, their states, then six arrays of
// the learner's question count.
constexpr long kScoreHeader = 16;
// Six arrays with four bytes for each question. With 10 questions the file must measure 16 + 240 =
// 256 bytes, which UserProgress checks.
constexpr long kScorePerQuestion = 24;
constexpr int kScoreSteps = 2;

// Open flags of the score file (no text translation, never created) and of
// the option files (text, never created).
constexpr int kScoreOpen = kOpenBinary | kOpenKeep;
constexpr int kOptionOpen = kOpenKeep;

QString Qt8(const std::string& s) { return msgui::ToQt(s); }
std::string Bytes(const QString& s) { return s.toUtf8().toStdString(); }

// Formats one of the name table's patterns.
template <class... A>
std::string Format(const char* pattern, const A&... args) {
  // The first call only measures and the second writes, with one byte added for the terminating
  // null. The arguments must fit the pattern's conversions, which the compiler cannot check for
  // patterns taken from a table.
  int n = std::snprintf(nullptr, 0, pattern, args...);
  if (n < 0) return "";
  std::vector<char> buf(size_t(n) + 1);
  std::snprintf(buf.data(), buf.size(), pattern, args...);
  return buf.data();
}

std::string BeforeFirstDot(const std::string& name) {
  const size_t at = name.find('.');
  return at == std::string::npos ? "" : name.substr(0, at);
}

// "A.B.C" gives "A.B" here and "A" from BeforeFirstDot. In both, a name without a dot gives an
// empty text, not the name itself.
std::string BeforeLastDot(const std::string& name) {
  const size_t at = name.rfind('.');
  return at == std::string::npos ? "" : name.substr(0, at);
}

// An empty column and a null first entry both become an empty text, so callers need no check of
// their own.
std::string FirstEntry(TArray<char*>& column) {
  if (column.Count == 0) return "";
  const char* t = column.Get(0);
  return t ? t : "";
}

// The directory of a table with its drive: the learner's files lie beside
// the table, whatever the current drive.
std::string TableDir(const isamCall& table) { return std::string(table.Drive) + table.Dir; }

// Each byte is widened to unsigned before the shift, so a top byte of 0x80 or more does not
// overflow a signed int. The bytes 10 01 00 00 (hexadecimal) give 272.
int32_t LittleEndian32(const unsigned char* p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                 uint32_t(p[3]) << 24);
}

}  // namespace

TUsrList::TUsrList(const UsrListContext& context, QWidget* owner)
    : gui::TForm(owner), ctx_(context), layers_(context.Options) {
  Build();
  // Any value but 0 lets FormCloseQuery accept a close, so the window can be closed before a
  // learner is chosen.
  Tag = -1;
}

void TUsrList::Build() {
  setObjectName("UsrList");
  setFont(gui::MakeFont("MS Sans Serif", 8));
  SetBorderStyle(gui::BorderStyle::Sizeable);
  SetBorderIcons(false);
  SetStayOnTop(true);
  SetClientSize(508, 322);
  setMinimumSize(500, 300);
  setMaximumSize(600, 400);

  ImageList = new gui::TImageList(this, 16, 16);
  ImageList->setObjectName("ImageList");
  FillBrowserImages(ImageList);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  DCOutHeader = new gui::TTitleBar(this);
  DCOutHeader->setObjectName("DCOutHeader");
  DCOutHeader->setFixedHeight(25);
  QFont title = gui::MakeFont("Times New Roman", 12);
  title.setPixelSize(19);
  title.setBold(true);
  DCOutHeader->SetCaptionFont(title);
  DCOutHeader->SetCaptionColor(Qt::white);
  DCOutHeader->SetMouseTracking(true);
  DCOutHeader->SetImages(ImageList);
  layout->addWidget(DCOutHeader);

  auto splitter = [this](const char* name, Qt::Orientation o = Qt::Horizontal) {
    auto* s = new gui::TSplitterPanel(this, o);
    s->setObjectName(name);
    s->SetSplitterWidth(3);
    s->SetMinPaneSize(30);
    s->SetSmoothSteps(10, 0);
    return s;
  };
  DCSplitterPanel1 = splitter("DCSplitterPanel1");
  TreeListPanel = splitter("TreeListPanel");
  FolderListPanel = splitter("FolderListPanel");
  FolderListPanel->SetSmoothSteps(100, 10);
  DCSplitterPanel2 = splitter("DCSplitterPanel2");
  PreviewPanePanel = splitter("PreviewPanePanel", Qt::Vertical);
  layout->addWidget(DCSplitterPanel1, 1);
  // The panels nest: TreeListPanel splits into the tree's side and the learners' side, and on the
  // latter PreviewPanePanel stacks the label panel above the list.
  DCSplitterPanel1->AddPane(TreeListPanel);
  TreeListPanel->AddPane(FolderListPanel);
  TreeListPanel->AddPane(DCSplitterPanel2);
  // Stretch 0 against 1 gives extra width to the learners' side while the tree keeps its own. The
  // starting sizes are 131 and 374, which with the 3-pixel splitter make up the client width of
  // 508.
  TreeListPanel->setStretchFactor(0, 0);
  TreeListPanel->setStretchFactor(1, 1);
  TreeListPanel->setSizes({131, 508 - 131 - 3});

  const QFont tahoma = gui::MakeFont("Tahoma", 8);
  hpFolderList = new gui::THeaderPanel(this);
  hpFolderList->setObjectName("hpFolderList");
  hpFolderList->setFont(tahoma);
  hpFolderList->SetHeaderFont(tahoma);
  FolderListPanel->AddPane(hpFolderList);

  TreeView = new gui::TTreeView(this);
  TreeView->setObjectName("TreeView");
  TreeView->setFont(tahoma);
  TreeView->SetRowSelect(true);
  TreeView->SetHotTrack(true);
  TreeView->SetIndent(19);
  TreeView->SetImages(ImageList);
  TreeView->OnChange = [this](gui::TTreeNode* node) { TreeViewChange(node); };
  TreeView->OnClick = [this] { TreeViewClick(); };
  hpFolderList->SetClient(TreeView);

  DCSplitterPanel2->AddPane(PreviewPanePanel);

  Panel = new gui::TPanel(this);
  Panel->setObjectName("Panel");
  Panel->setFixedHeight(33);
  QFont bold = tahoma;
  bold.setBold(true);
  auto label = [this](const char* name, const QFont& font, int x, int y, int w) {
    auto* l = new gui::TLabel(Panel);
    l->setObjectName(name);
    l->setFont(font);
    l->setGeometry(x, y, w, 14);
    return l;
  };
  Label1 = label("Label1", bold, 8, 2, 84);
  Label2 = label("Label2", bold, 8, 17, 84);
  lblGroup = label("lblGroup", tahoma, 96, 2, 260);
  lblUsers = label("lblUsers", tahoma, 96, 17, 260);
  PreviewPanePanel->AddPane(Panel);

  ListView = new gui::TListView(this);
  ListView->setObjectName("ListView");
  ListView->SetRowSelect(true);
  ListView->SetHotTrack(true);
  ListView->SetShowHints(true);
  ListView->SetSmallImages(ImageList);
  // These three narrow columns carry icons only: the item's own image and those of sub-items 0 and
  // 1. The name is column 3 and the status column 4, which is sub-items 2 and 3.
  for (int c = 0; c < 3; ++c) ListView->AddColumn("", 20, 20, true);
  ListView->AddColumn("", 200, 200);
  ListView->AddColumn("", 100, 100);
  ListView->OnClick = [this] { ListViewClick(); };
  ListView->OnColumnClick = [this](int column) { ListViewColumnClick(column); };
  ListView->OnCompare = [this](gui::TListItem* a, gui::TListItem* b) {
    return ListViewCompare(a, b);
  };
  PreviewPanePanel->AddPane(ListView);
  PreviewPanePanel->setStretchFactor(0, 0);
  PreviewPanePanel->setStretchFactor(1, 1);

  StatusBar = new gui::TStatusBar(this);
  StatusBar->setObjectName("StatusBar");
  StatusBar->setFixedHeight(24);
  StatusBar->SetSimplePanel(true);
  layout->addWidget(StatusBar);
}

std::string TUsrList::Common(uint32_t n) const {
  return ctx_.Common ? msgui::Text(*ctx_.Common, n) : "";
}

std::string TUsrList::ProductName() const {
  return ctx_.Products ? FirstEntry(ctx_.Products->Name) : "";
}

void TUsrList::showEvent(QShowEvent* e) {
  // Shown again by the main window: no run of an earlier choice goes on.
  choiceSent_ = false;
  // The window is centred on its parent's frame or, without a parent, on the primary screen. With
  // neither, area stays invalid and the window is not moved.
  QRect area;
  if (parentWidget())
    area = parentWidget()->frameGeometry();
  else if (QScreen* s = QGuiApplication::primaryScreen())
    area = s->geometry();
  if (area.isValid()) move(area.center() - QPoint(width() / 2, height() / 2));
  gui::TForm::showEvent(e);
}

void TUsrList::FormShow() {
  SetCaption(Qt8(Common(13)));
  hpFolderList->SetCaption(Qt8(Common(38)));
  Label1->SetCaption(Qt8(Common(16) + " :"));
  Label2->SetCaption(Qt8(Common(40) + " :"));
  ListView->SetColumnCaption(3, Qt8(Common(40)));
  ListView->SetColumnCaption(4, Qt8(Common(42)));
  StatusBar->SetSimpleText(Qt8(Common(14)));
  // Goes on to load the tree and the list, so any table error is shown after the captions are in
  // place.
  UpdateHeader();
}

void TUsrList::UpdateHeader() {
  const std::string header = Common(9);
  TArray<char*> lines;
  SplitByChar(lines, header.c_str(), '\n');
  // Taken as a copy, so the title does not depend on the split texts once FreeTexts has run.
  std::string first = lines.Count > 0 && lines.Get(0) ? lines.Get(0) : "";
  FreeTexts(lines);
  DCOutHeader->SetCaption(Qt8(first + " - " + ProductName()));
  // Must be set before FillGroups, which gives the tree's root the same image.
  DCOutHeader->SetImageIndex(kImageProduct);
  DCOutHeader->SetStartColor(gui::ColorFromValue(0xFF0000));
  FillGroups();
}

std::string TUsrList::GroupPath() const {
  if (!ctx_.Products) return "";
  // With the data directory "C:\DATA", the file name "GAS.DAT" and the language "EN", the path
  // becomes "C:\DATA\GAS\EN\GROUP".
  const std::string base = BeforeLastDot(FirstEntry(ctx_.Products->FileName));
  return Format(NameTable[kNameGroup], FirstEntry(ctx_.Products->DataDir).c_str(), base.c_str(),
                ctx_.Options ? ctx_.Options->Get(kCfgLanguage) : "");
}

std::string TUsrList::UsersPath() const {
  if (!ctx_.Products) return "";
  const std::string base = BeforeFirstDot(FirstEntry(ctx_.Products->FileName));
  return Format(NameTable[kNameUsers], FirstEntry(ctx_.Products->DataDir).c_str(), base.c_str(),
                ctx_.Options ? ctx_.Options->Get(kCfgLanguage) : "");
}

void TUsrList::FillGroups() {
  TreeView->Clear();
  gui::TTreeNode* root = TreeView->AddChild(nullptr, Qt8(ProductName()));
  root->ImageIndex = root->SelectedIndex = DCOutHeader->ImageIndex();
  root->StateIndex = -1;
  TreeView->UpdateImages(root);

  gui::TTreeNode* group = nullptr;
  ioIsam* table = ctx_.GroupTable;
  const std::string path = GroupPath();
  if (table) {
    table->Key.SetLayout(0);
    if (table->Open(path.c_str(), kOpenMode) != -1) {
      GroupRec record = GroupRec::Template();
      // Start positions the table by the template's key, and the Read below takes the first record
      // at or after it.
      table->Start(0, &record, kReadGreaterOrEqual);
      if (table->Read(&record, kReadGreaterOrEqual) == 0) {
        group = TreeView->AddChild(root, Qt8(record.NameText()));
        // FillUsers takes the group id from here, both as search key and for lblGroup.
        group->Data = record.GroupId;
        group->ImageIndex = group->SelectedIndex = kImageGroup;
        group->StateIndex = -1;
        TreeView->UpdateImages(group);
      } else {
        TableBox(*table, path);
      }
    } else {
      TableBox(*table, path);
    }
  }
  TreeView->FullExpand();
  // Loads the learners at once, without waiting for a selection in the tree.
  if (group) FillUsers(group);
}

void TUsrList::FillUsers(gui::TTreeNode* node) {
  if (!node) return;
  // Cleared before the table is touched, so a failed open or read leaves an empty list and not the
  // learners of another group.
  ListView->Clear();
  QString caption = node->Text();
  if (AppFlags & kFlagDesigner) caption += QString(" (ID: %1)").arg(node->Data);
  lblGroup->SetCaption(caption);
  // ListViewClick reads the group id from this Tag, since the caption is display text and gains an
  // ID suffix in designer mode.
  lblGroup->Tag = node->Data;

  ioIsam* table = ctx_.UserTable;
  if (!table) return;
  const std::string path = UsersPath();
  table->Key.SetLayout(1);
  if (table->Open(path.c_str(), kOpenMode) == -1) return TableBox(*table, path);
  UserRec record = UserRec::Template();
  record.GroupId = node->Data;
  // Layout 1 and the group id in the record set the starting point; greater-or-equal finds a
  // learner without knowing a learner id.
  table->Start(0, &record, kReadGreaterOrEqual);
  if (table->Read(&record, kReadGreaterOrEqual) != 0) return TableBox(*table, path);

  int count = 0;
  // A greater-or-equal read may land on a record of another group when this one has no learner.
  // The list then stays empty and the count shows 0.
  if (record.GroupId == node->Data) {
    const std::string newUser = Common(43);
    std::string name = record.NameText();
    if (AppFlags & kFlagDesigner)
      name = Format("%s (grp:%d - id:%d)", name.c_str(), int(record.GroupId), int(record.UserId));
    std::string status;
    // -1 marks a learner who gets the "new" text, 0 leaves the status empty, and other values take
    // the progress from the score file.
    if (record.ResumeState == -1)
      status = newUser;
    else if (record.ResumeState != 0)
      status = UserProgress(record);
    gui::TListItem* item = ListView->AddItem();
    item->SetCaption("");
    item->AddSubItem("");
    item->AddSubItem("");
    item->AddSubItem(Qt8(name));
    item->AddSubItem(Qt8(status));
    // Together with lblGroup's Tag this is the full key with which ListViewClick finds the record
    // again.
    item->Data = record.UserId;
    item->SetImageIndex(status == newUser ? kImageNewUser : kImageUser);
    item->SetSubItemImage(0, record.ConfigAllowed != 0 ? kImageOptions : -1);
    item->SetSubItemImage(1, record.PasswordBytes().empty() ? -1 : kImagePassword);
    count = 1;
  }
  lblUsers->SetCaption(QString::number(count));
}

void TUsrList::TableBox(isamCall& table, const std::string& path) {
  const std::string text = table.ErrorText("%s", path.c_str());
  // These two codes mean that there was no record to return, which is normal for an empty table,
  // so no box appears.
  if (table.LastError == ISEENDFILE || table.LastError == ISENOREC) return;
  if (ctx_.Box) ctx_.Box->MessageBox(text.c_str(), Common(76).c_str(), 3, kIconError);
}

std::string TUsrList::UserProgress(const UserRec& user) const {
  const int32_t n = user.QuestionCount;
  // The bounds also keep the file size computed below within a sensible range. Each failed check
  // in this method gives an empty status rather than an error box.
  if (n < 1 || n > kMaxQuestionCount) return "";
  // The score file keeps the counts of two steps only.
  if (user.Step < 1 || user.Step > kScoreSteps) return "";
  if (!ctx_.UserTable) return "";
  const std::string path = Format(NameTable[kNameScore], TableDir(*ctx_.UserTable).c_str(),
                                  int(user.UserId), int(user.GroupId));
  TBFile file(new ioBFile, path.c_str(), kScoreOpen, kShareDefault);
  if (!file.IsOpen) return "";
  // A file of another size was written for another question count.
  if (file.Size() != kScoreHeader + kScorePerQuestion * long(n)) return "";
  unsigned char head[kScoreHeader];
  if (file.ReadAt(head, 1, int(sizeof head), 0, SEEK_SET) != int(sizeof head)) return "";
  // Step 1 reads bytes 0 to 3 and step 2 bytes 4 to 7; the check on Step above keeps the offset
  // inside those two counts.
  const int32_t stepQuestions = LittleEndian32(head + 4 * (user.Step - 1));
  // Once QuestionNo reaches the step's question count, the next step is shown. With 20 questions
  // in step 1, QuestionNo 19 shows 1 and QuestionNo 20 shows 2.
  const int32_t shown = user.Step + (stepQuestions <= user.QuestionNo ? 1 : 0);
  // COMMON 44 takes its argument as text.
  const std::string step = std::to_string(shown);
  const char* t = ctx_.Common ? ctx_.Common->GetText(44, step.c_str()) : nullptr;
  return t ? t : "";
}

void TUsrList::TreeViewClick() {
  gui::TTreeNode* node = TreeView->Selected();
  // Level 1 holds the groups; the root is level 0 and has no learners. Passing the click on lets a
  // click on the group already selected reload its list.
  if (node && node->Level() == 1) TreeViewChange(node);
}

void TUsrList::TreeViewChange(gui::TTreeNode* node) {
  // Changes raised while the tree is not visible are ignored; FillGroups calls FillUsers itself.
  if (TreeView->isVisible() && node && node->Level() == 1) FillUsers(node);
}

void TUsrList::ListViewColumnClick(int column) {
  // The icon columns have no text to sort by.
  if (column < 3) return;
  // The Tag holds the sort column and, in its sign, the direction. Clicking column 3 repeatedly
  // gives 3, -3, 3 and so on; another column starts positive.
  if (column == ListView->Tag)
    ListView->Tag = -ListView->Tag;
  else
    ListView->Tag = column;
  ListView->AlphaSort();
}

int TUsrList::ListViewCompare(gui::TListItem* item1, gui::TListItem* item2) {
  const int64_t t = ListView->Tag;
  // No text column has been chosen yet, so all rows count as equal.
  if (t >= -2 && t <= 2) return 0;
  // Column 3 is sub-item 2, because column 0 is the item itself: 3 - 1 and -(-3) - 1 both give 2.
  const int column = int(t > 0 ? t - 1 : -t - 1);
  // A positive Tag swaps the two items, which reverses the order; a negative one compares them as
  // they come.
  gui::TListItem* first = t > 0 ? item2 : item1;
  gui::TListItem* second = t > 0 ? item1 : item2;
  return first->SubItem(column).compare(second->SubItem(column), Qt::CaseInsensitive);
}

bool TUsrList::ReadOptionFile(const std::string& path) {
  TLogerr file(path.c_str(), kOptionOpen, '\n');
  // An absent file is no error here: the caller simply leaves it out of its summary, and the
  // options stay as they were.
  if (!file.IsOpen) return false;
  std::vector<char> line(size_t(file.LineLength) + 1);
  while (file.ReadLine(line.data(), 0))
    if (line[0] && ctx_.Options) ctx_.Options->Parse(line.data());
  return true;
}

std::string TUsrList::OptionSummary(const std::string& files) {
  Config* o = ctx_.Options;
  // Without options every value is shown as empty.
  auto v = [o](int k) { return std::string(o ? o->Get(k) : ""); };
  return files + "lang: " + v(kCfgLanguage) + "\ngaz: " + v(kCfgGaz) + "\nunit: " + v(kCfgUnit) +
         "\nsymb: " + v(kCfgSymbol) + "\ndir: " + v(kCfgDirectory) + "\nstart: " + v(kCfgStart) +
         "\nrand: " + v(kCfgRandom);
}

void TUsrList::ListViewClick() {
  // A confirmed choice's run goes on: no second run from here.
  if (choiceSent_) return;
  gui::TListItem* item = ListView->Selected();
  if (!item) return;
  ioIsam* table = ctx_.UserTable;
  if (!table) return;

  const int32_t groupId = lblGroup->Tag;
  const int32_t userId = item->Data;
  UserRec record = UserRec::Template();
  record.UserId = userId;
  record.GroupId = groupId;
  // The layout is the one FillUsers uses, but the match must now be exact, since both ids are
  // known.
  table->Key.SetLayout(1);
  table->Start(0, &record, kReadEqual);
  if (table->Read(&record, kReadEqual) != 0) {
    const std::string text = table->ErrorText("%s", table->Path);
    const std::string caption = "<" + record.NameText() + ">";
    if (ctx_.Box) ctx_.Box->MessageBox(text.c_str(), caption.c_str(), 3, kIconError);
    return;
  }

  // The group's and the learner's option files over the program's values.
  layers_.Begin();
  // Begin has opened a layer on the options, so every return from here on must first call Abandon;
  // only the accepted choice reaches Commit.
  std::string files;
  const std::string dir = TableDir(*table);
  const std::string groupFile = Format(NameTable[kNameGroupIni], dir.c_str(), int(groupId));
  // The group's file is read before the learner's, so that the learner's values are applied last.
  if (ReadOptionFile(groupFile)) files += "grp: " + groupFile + "\n";
  const std::string userFile =
      Format(NameTable[kNameUserIni], dir.c_str(), int(userId), int(groupId));
  if (ReadOptionFile(userFile)) files += "usr: " + userFile + "\n";
  const std::string summary = OptionSummary(files);
  if ((AppFlags & kFlagDesigner) && ctx_.Box) {
    const std::string caption = Common(76);
    ctx_.Box->MessageBox(summary.c_str(), caption.c_str(), 3, kIconInformation);
  }

  // Identity, or a plain confirmation.
  int32_t answer = gui::mrNo;
  // A non-empty value turns the identity check on. It is looked up after the option files are
  // parsed, so a value they set counts. Since answer starts as mrNo, a missing dialog or box means
  // refusal.
  const bool checkId = ctx_.Options && *ctx_.Options->Get(kCfgCheckID);
  if (checkId) {
    if (ctx_.Identity) answer = ctx_.Identity->Execute(&record);
  } else if (ctx_.Box) {
    const char* t = ctx_.Common ? ctx_.Common->GetText(45, record.NameText()) : nullptr;
    const std::string text = t ? t : "";
    const std::string caption = Bytes(lblGroup->Caption());
    answer = ctx_.Box->MessageBox(text.c_str(), caption.c_str(), 8, kIconQuestion);
  }
  if (answer != gui::mrYes) {
    layers_.Abandon();
    return;
  }

  // The password, when the record holds one.
  const std::string stored = record.PasswordBytes();
  if (!stored.empty()) {
    // Starts as a refusal, so a record with a password is not accepted when there is no password
    // dialog.
    int result = gui::mrCancel;
    if (ctx_.Password) {
      ctx_.Password->SetStoredPassword(stored);
      result = ctx_.Password->ShowModal();
    }
    if (result != gui::mrOk) {
      layers_.Abandon();
      // Only mrIgnore brings a message; any other result but mrOk ends the choice silently. The
      // options are already restored when the box opens.
      if (result == gui::mrIgnore && ctx_.Box) {
        const std::string text = Common(99), caption = Common(98);
        ctx_.Box->MessageBox(text.c_str(), caption.c_str(), 5, kIconError);
      }
      return;
    }
  }

  layers_.Commit();
  // Group 2 and learner 5 give 517. Both ids can be recovered from it as long as the learner id is
  // between 0 and 255.
  Tag = groupId * 256 + userId;
  // Hidden also for group 0 and learner 0, whose Tag 0 refuses a close:
  // a browser left on show would let a second run start over this one.
  choiceSent_ = true;
  hide();
  // Sent last, so that the options, Tag and choiceSent_ are all in place when the message is
  // handled.
  gui::SendNotifyMessage(NotifyWindow, gui::WM_USERCHOSEN);
}

// A Tag of 0 refuses the close. The constructor's -1 and the non-zero Tag of a choice allow it.
bool TUsrList::FormCloseQuery() { return Tag != 0; }
