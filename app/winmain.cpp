/*
 * Creates the program's forms, runs the event loop and takes everything down again. WinMain calls
 * Run only if Create succeeded, and Destroy in either case. The main window comes first, since its
 * FormCreate decides whether the other forms are made; these share WinBox, the option settings and
 * the COMMON texts.
 */
#include "app/winmain.h"

#include <QApplication>
#include <QMessageBox>

#include <exception>

#include "app/kelwin.h"
#include "app/globals.h"
#include "core/product.h"
#include "forms/apropos.h"
#include "forms/editview.h"
#include "forms/passwd.h"
#include "forms/pomble.h"
#include "forms/useroption.h"
#include "forms/usrlist.h"
#include "scene/ui/aviview.h"
#include "messages/ui/msgbox.h"

Program::Program(int argc, char** argv) : argc_(argc), argv_(argv) {}

Program::~Program() { Destroy(); }

// On failure KelWin stays allocated and the other form pointers are left alone; Destroy cleans up
// from there.
bool Program::Create() {
  KelWin = new TKelWin(nullptr);
  KelWin->SetCommandLine(argc_, argv_);
  if (!KelWin->FormCreate()) return false;
  Apropos = new TApropos(nullptr);
  WinBox = new TWinBox(nullptr);
  InstallMessageBoxHook(WinBox);
  KelWin->SetWinBox(WinBox);
  EditView = new TEditView(CommonMessages, WinBox, nullptr);
  Pomble = new TPomble(nullptr);
  AVIview = new TAVIview(nullptr);
  Passwd = new TPasswd(&AppConfig, nullptr);
  UserOption = new TUserOption(CommonMessages, nullptr);
  UsrListContext context;
  context.Common = CommonMessages;
  context.GroupTable = GroupTable;
  context.UserTable = UserTable;
  context.Options = &AppConfig;
  context.Products = AppProduct;
  context.Box = WinBox;
  context.Identity = EditView;
  context.Password = Passwd;
  UsrList = new TUsrList(context, nullptr);
  KelWin->UserBrowser = UsrList;
  KelWin->About = Apropos;
  KelWin->UserOptions = UserOption;
  return true;
}

int Program::Run() {
  if (!KelWin || KelWin->Terminated()) return 0;
  // The loop ends when the main window closes, not when the splash window
  // happens to be the last one shown.
  const bool quitOnLast = QApplication::quitOnLastWindowClosed();
  QApplication::setQuitOnLastWindowClosed(false);
  KelWin->OnClosed = [] { QCoreApplication::exit(0); };
  const int rc = QApplication::exec();
  KelWin->OnClosed = nullptr;
  QApplication::setQuitOnLastWindowClosed(quitOnLast);
  return rc;
}

// Deletes in the reverse order of Create, because UsrList holds pointers to EditView, Passwd and
// WinBox. The main window's borrowed pointers are cleared first. Each pointer is nulled, so the
// destructor can call this again.
void Program::Destroy() {
  if (KelWin) {
    KelWin->UserBrowser = nullptr;
    KelWin->About = nullptr;
    KelWin->UserOptions = nullptr;
  }
  delete UsrList;
  UsrList = nullptr;
  delete UserOption;
  UserOption = nullptr;
  delete Passwd;
  Passwd = nullptr;
  delete AVIview;
  AVIview = nullptr;
  delete Pomble;
  Pomble = nullptr;
  delete EditView;
  EditView = nullptr;
  if (WinBox) {
    if (KelWin) KelWin->SetWinBox(nullptr);
    delete WinBox;
    WinBox = nullptr;
  }
  delete Apropos;
  Apropos = nullptr;
  delete KelWin;
  KelWin = nullptr;
}

int WinMain(int argc, char** argv) {
  Program program(argc, argv);
  try {
    if (program.Create()) program.Run();
  } catch (const std::exception& e) {
    QMessageBox::critical(nullptr, QString(), QString::fromLocal8Bit(e.what()));
  }
  program.Destroy();
  // The exit status is 0 even after a failed start or an exception.
  return 0;
}
