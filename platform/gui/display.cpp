/*
 * Reports the primary screen's size and depth through a replaceable Display, with the desktop's
 * own as the fallback.
 */
#include "platform/gui/display.h"

#include <QGuiApplication>
#include <QScreen>

namespace plat {

namespace {
QScreen* primary() { return QGuiApplication::primaryScreen(); }
DesktopDisplay g_desktop;
Display* g_display = nullptr;
}  // namespace

// Gives 0 when there is no primary screen.
int DesktopDisplay::ScreenWidth() { return primary() ? primary()->geometry().width() : 0; }
int DesktopDisplay::ScreenHeight() { return primary() ? primary()->geometry().height() : 0; }
int DesktopDisplay::BitsPerPixel() { return primary() ? primary()->depth() : 0; }

Display& CurrentDisplay() { return g_display ? *g_display : g_desktop; }

// Returns null if the desktop's display was in use; passing that back restores it.
Display* SetDisplay(Display* display) {
  Display* old = g_display;
  g_display = display;
  return old;
}

}  // namespace plat
