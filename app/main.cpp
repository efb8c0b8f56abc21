// tolmix: the training program.
#include <unistd.h>

#include <QApplication>

#include "app/globals.h"
#include "app/winmain.h"
#include "messages/ui/msgbox.h"
#include "platform/dospath.h"
#include "platform/gui/app.h"

int main(int argc, char** argv) {
  CreateProgramGlobals();
  QApplication* app = gui::InitApplication(argc, argv);
  // Pictures and sounds are found from the program's own folder.
  const plat::DosParts program = plat::SplitDos(plat::ProgramPath());
  const std::string dir = plat::HostPath(program.drive + program.dir);
  if (!dir.empty() && ::chdir(dir.c_str()) != 0) {
    // The catalogues are found from the program's path all the same.
  }
  // Boxes before the program's own message box exists are plain ones.
  InstallMessageBoxHook(nullptr);
  const int rc = WinMain(argc, argv);
  delete app;
  DestroyProgramGlobals();
  return rc;
}
