/*
 * Returns the installed task bar or else the static desktop one, and never deletes what SetTaskBar
 * is given.
 */
#include "platform/gui/taskbar.h"

namespace plat {

namespace {
DesktopTaskBar g_desktopTaskBar;
TaskBar* g_taskBar = nullptr;
}  // namespace

TaskBar& CurrentTaskBar() { return g_taskBar ? *g_taskBar : g_desktopTaskBar; }

TaskBar* SetTaskBar(TaskBar* taskBar) {
  TaskBar* old = g_taskBar;
  g_taskBar = taskBar;
  return old;
}

}  // namespace plat
