#include "app/winmain.h"

#include <QApplication>
#include <QMessageBox>

#include <exception>

#include "app/kelwin.h"
#include "forms/pomble.h"
#include "messages/ui/msgbox.h"

Program::Program(int argc, char** argv) : argc_(argc), argv_(argv) {}

Program::~Program() { Destroy(); }

bool Program::Create() {
  KelWin = new TKelWin(nullptr);
  KelWin->SetCommandLine(argc_, argv_);
  if (!KelWin->FormCreate()) return false;
  // The about box (TApropos) comes here.
  WinBox = new TWinBox(nullptr);
  InstallMessageBoxHook(WinBox);
  KelWin->SetWinBox(WinBox);
  // The identity dialog (TEditView) comes here.
  Pomble = new TPomble(nullptr);
  // Then the video window (TAVIview), the password dialog (TPasswd), the
  // user options (TUserOption) and the user browser (TUsrList).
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

void Program::Destroy() {
  delete Pomble;
  Pomble = nullptr;
  if (WinBox) {
    if (KelWin) KelWin->SetWinBox(nullptr);
    delete WinBox;
    WinBox = nullptr;
  }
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
  return 0;
}
