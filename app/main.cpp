// tolmix: the training program.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <QApplication>

#include "app/globals.h"
#include "app/roadscript.h"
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
  // TOLMIX_ROAD names a road script the program carries out on its own
  // windows (a demonstration or an unattended run); TOLMIX_ROAD_SECONDS
  // bounds it (120 by default);
  // TOLMIX_ROAD_SHOTS is the folder of its screenshots.
  RoadScript road;
  const char* roadFile = std::getenv("TOLMIX_ROAD");
  if (roadFile && *roadFile) {
    if (!road.Load(roadFile)) {
      delete app;
      DestroyProgramGlobals();
      return 2;
    }
    if (const char* shots = std::getenv("TOLMIX_ROAD_SHOTS")) road.SetShotDir(shots);
    const char* limit = std::getenv("TOLMIX_ROAD_SECONDS");
    road.Start(limit && std::atoi(limit) > 0 ? std::atoi(limit) : 120);
  }
  int rc = WinMain(argc, argv);
  if (roadFile && *roadFile && !road.Finished()) {
    std::fprintf(stderr, "%s: error: the program ended before the road's end\n", roadFile);
    rc = 3;
  }
  delete app;
  DestroyProgramGlobals();
  return rc;
}
