/*
 * Returns the installed power object, or the desktop default while none is set; nothing here owns
 * it.
 */
#include "platform/gui/power.h"

namespace plat {

namespace {
DesktopPower g_desktopPower;
Power* g_power = nullptr;
}  // namespace

Power& CurrentPower() { return g_power ? *g_power : g_desktopPower; }

Power* SetPower(Power* power) {
  Power* old = g_power;
  g_power = power;
  return old;
}

}  // namespace plat
