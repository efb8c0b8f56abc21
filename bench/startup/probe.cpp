// One start-up, timed from outside: "empty" shows an empty Qt window of the
// main window's size; "program DIR" starts the program installed in DIR
// (DIR/TOLMIX.INI ...) to its shown main window. Either exits once its
// window is on the screen; exit status 0 when it got there.
#include <unistd.h>

#include <QApplication>
#include <QWidget>
#include <QWindow>

#include <cstring>
#include <string>

#include "app/globals.h"
#include "app/kelwin.h"
#include "app/winmain.h"
#include "messages/ui/msgbox.h"
#include "platform/dospath.h"
#include "platform/gui/app.h"

namespace {

bool WaitExposed(QWidget& w) {
  for (int i = 0; i < 1000; ++i) {
    QCoreApplication::processEvents();
    if (w.windowHandle() && w.windowHandle()->isExposed()) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "empty") == 0) {
    QApplication* app = gui::InitApplication(argc, argv);
    bool shown = false;
    {
      QWidget w;
      w.resize(1008, 749);
      w.show();
      shown = WaitExposed(w);
    }
    delete app;
    return shown ? 0 : 1;
  }
  if (argc < 3 || std::strcmp(argv[1], "program") != 0) return 2;
  const std::string dir = argv[2];
  if (::chdir(dir.c_str()) != 0) return 2;
  plat::SetProgramPath(plat::DosPath(dir + "/TOLMIX"));
  CreateProgramGlobals();
  int qargc = 1;
  QApplication* app = gui::InitApplication(qargc, argv);
  InstallMessageBoxHook(nullptr);
  bool shown = false;
  {
    Program program(qargc, argv);
    if (program.Create()) {
      // The first tick of the start timer shows the window.
      program.KelWin->Timer.FireNow();
      shown = WaitExposed(*program.KelWin);
    }
    program.Destroy();
  }
  delete app;
  DestroyProgramGlobals();
  return shown ? 0 : 1;
}
