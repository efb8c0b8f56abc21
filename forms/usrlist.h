// The user and group browser: the window in which a learner picks himself
// before a course run.
//
// It shows the product with the first group of the GROUP table (the lowest
// group number from 1 up), that group's first learner from the USERS table
// and the learner's progress. Clicking the learner reads his record, lays
// the group's and his option files over the program's option values, asks
// for his identity (CheckID= set) or a confirmation, then for his password
// when the record holds one. A confirmed choice leaves group * 256 + user
// in Tag, hides the browser and sends WM_USERCHOSEN to NotifyWindow; the
// option values stay in force. A choice that is not confirmed leaves the
// program's own option values in force.
//
// While the course run of a confirmed choice goes on (until the browser is
// shown again) a click on a learner does nothing.
#pragma once

#include <cstdint>
#include <string>

#include "core/config.h"
#include "core/product.h"
#include "forms/editview.h"
#include "forms/optionlayers.h"
#include "forms/passwd.h"
#include "isam/ioisam.h"
#include "isam/records.h"
#include "messages/tmessages.h"
#include "messages/ui/msgbox.h"
#include "platform/gui/controls.h"
#include "platform/gui/form.h"
#include "platform/gui/headerpanel.h"
#include "platform/gui/imagelist.h"
#include "platform/gui/listview.h"
#include "platform/gui/splitter.h"
#include "platform/gui/statusbar.h"
#include "platform/gui/titlebar.h"
#include "platform/gui/treeview.h"
#include "platform/gui/winmsg.h"

// What the browser works with: the program-wide objects (tests pass their
// own). Null members are skipped: no texts, no tables, no boxes, no
// dialogs.
struct UsrListContext {
  TMessages* Common = nullptr;      // the COMMON catalogue
  ioIsam* GroupTable = nullptr;     // opened on GROUP by the browser
  ioIsam* UserTable = nullptr;      // opened on USERS by the browser
  Config* Options = &AppConfig;     // the option values
  Product* Products = nullptr;      // the product; its first entry is used
  TWinBox* Box = nullptr;           // the message box
  TEditView* Identity = nullptr;    // the identity dialog
  TPasswd* Password = nullptr;      // the password dialog
};

class TUsrList : public gui::TForm {
 public:
  explicit TUsrList(const UsrListContext& context, QWidget* owner = nullptr);

  // The objects the browser works with; the program updates Common when it
  // loads another COMMON catalogue.
  UsrListContext& Context() { return ctx_; }

  // The window told of a confirmed choice.
  gui::MessageTarget* NotifyWindow = nullptr;

  // Texts of the form, then UpdateHeader. Also called to refresh the lists.
  void FormShow() override;
  // The title bar's caption and image, then FillGroups.
  void UpdateHeader();
  // The tree: the product and the first group; then that group's learners.
  // A GROUP table that cannot be opened or read is told in a box.
  void FillGroups();
  // The list of the first learner of the node's group; a USERS table that
  // cannot be opened or read is told in a box.
  void FillUsers(gui::TTreeNode* node);
  void TreeViewClick();
  void TreeViewChange(gui::TTreeNode* node);
  // Columns 3 and 4 sort, descending on the first click, then ascending.
  void ListViewColumnClick(int column);
  // Negative when item1 comes first in the list's sort column (Tag).
  int ListViewCompare(gui::TListItem* item1, gui::TListItem* item2);
  // The choice of the selected learner.
  void ListViewClick();

  // The GROUP and USERS paths for the current product and language.
  std::string GroupPath() const;
  std::string UsersPath() const;

  // Components.
  gui::TTitleBar* DCOutHeader;
  gui::TSplitterPanel* DCSplitterPanel1;
  gui::TSplitterPanel* TreeListPanel;
  gui::TSplitterPanel* FolderListPanel;
  gui::THeaderPanel* hpFolderList;
  gui::TTreeView* TreeView;
  gui::TSplitterPanel* DCSplitterPanel2;
  gui::TSplitterPanel* PreviewPanePanel;
  gui::TPanel* Panel;
  gui::TLabel* Label1;
  gui::TLabel* Label2;
  gui::TLabel* lblGroup;
  gui::TLabel* lblUsers;
  gui::TListView* ListView;
  gui::TStatusBar* StatusBar;
  gui::TImageList* ImageList;

 protected:
  // Closing is refused while Tag is 0.
  bool FormCloseQuery() override;
  void showEvent(QShowEvent* e) override;

 private:
  std::string Common(uint32_t n) const;
  std::string ProductName() const;
  // The status text of a started learner: COMMON 44 with the step shown,
  // or "" when the score file does not give it.
  std::string UserProgress(const UserRec& user) const;
  // The box of a table that failed to open or read: the table's error text
  // (its path, " : " and the record engine's text). A read that only found
  // no record (end of file, record not found) is no failure: nothing shown.
  void TableBox(isamCall& table, const std::string& path);
  // Reads one option file into the option values; false when it does not
  // open.
  bool ReadOptionFile(const std::string& path);
  std::string OptionSummary(const std::string& files);
  void Build();

  UsrListContext ctx_;
  OptionLayers layers_;
  bool choiceSent_ = false;   // a confirmed choice's run may be going on
};
