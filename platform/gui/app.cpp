#include "platform/gui/app.h"

#include <QApplication>
#include <QIconEngine>
#include <QProxyStyle>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace gui {

namespace {

struct FontMapping {
  const char* name;
  const char* installed;
};

// Compared without regard to case.
const FontMapping kFontMap[] = {
    {"MS Sans Serif", "DejaVu Sans"},   {"MS Shell Dlg", "DejaVu Sans"},
    {"MS Shell Dlg 2", "DejaVu Sans"},  {"Arial", "DejaVu Sans"},
    {"Tahoma", "DejaVu Sans"},          {"Verdana", "DejaVu Sans"},
    {"System", "DejaVu Sans"},          {"Helvetica", "DejaVu Sans"},
    {"Times New Roman", "DejaVu Serif"}, {"MS Serif", "DejaVu Serif"},
    {"Times", "DejaVu Serif"},          {"Courier New", "DejaVu Sans Mono"},
    {"Courier", "DejaVu Sans Mono"},    {"Fixedsys", "DejaVu Sans Mono"},
};

// The screen description written by PrepareOffscreenScreen and the
// platform value it replaced; InitApplication removes the file and puts the
// value back once the platform has read it.
std::string g_screenFile;
std::string g_platformValue;

// An icon of the style, made when it is first drawn or measured.
class LateStyleIcon : public QIconEngine {
 public:
  LateStyleIcon(const QStyle* style, QStyle::StandardPixmap which) : style_(style), which_(which) {}

  void paint(QPainter* p, const QRect& r, QIcon::Mode mode, QIcon::State state) override {
    Icon().paint(p, r, Qt::AlignCenter, mode, state);
  }
  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return Icon().actualSize(size, mode, state);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return Icon().pixmap(size, mode, state);
  }
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                       qreal scale) override {
    return Icon().pixmap(size, scale, mode, state);
  }
  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
    return Icon().availableSizes(mode, state);
  }
  bool isNull() override { return false; }
  QString key() const override { return QStringLiteral("LateStyleIcon"); }
  QIconEngine* clone() const override { return new LateStyleIcon(*this); }

 private:
  LateStyleIcon(const LateStyleIcon&) = default;

  const QIcon& Icon() {
    if (!made_) icon_ = style_->standardIcon(which_);
    made_ = true;
    return icon_;
  }

  const QStyle* style_;
  QStyle::StandardPixmap which_;
  bool made_ = false;
  QIcon icon_;
};

// Fusion. The extension arrow of a menu bar, which shows only when the bar
// is too narrow for its items, and the video window's player buttons are
// read when first shown: reading one loads every image format plugin, and
// every menu bar and the video window made at start-up ask for them.
class ProgramStyle : public QProxyStyle {
 public:
  ProgramStyle() : QProxyStyle(QStringLiteral("Fusion")) {}

  // Pictures that windows made at start-up ask for but seldom show: the
  // menu bar's extension arrows and the video window's player buttons.
  static bool IsLate(StandardPixmap which) {
    switch (which) {
      case SP_ToolBarHorizontalExtensionButton:
      case SP_ToolBarVerticalExtensionButton:
      case SP_MediaPlay:
      case SP_MediaPause:
      case SP_MediaSkipForward:
      case SP_MediaSkipBackward:
      case SP_MediaSeekForward:
      case SP_MediaSeekBackward:
        return true;
      default:
        return false;
    }
  }

  QIcon standardIcon(StandardPixmap which, const QStyleOption* option,
                     const QWidget* widget) const override {
    if (!option && IsLate(which)) return QIcon(new LateStyleIcon(baseStyle(), which));
    return QProxyStyle::standardIcon(which, option, widget);
  }
};

void FinishOffscreenScreen() {
  if (g_screenFile.empty()) return;
  std::remove(g_screenFile.c_str());
  g_screenFile.clear();
  // Programs started from here describe their own screen again.
  setenv("QT_QPA_PLATFORM", g_platformValue.c_str(), 1);
}
}  // namespace

void PrepareOffscreenScreen() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (!platform || std::string(platform) != "offscreen" || !g_screenFile.empty()) return;
  // A file of this process's own, read by the platform while the
  // application is created and removed right after.
  const char* tmp = std::getenv("TMPDIR");
  std::string file = std::string(tmp && *tmp ? tmp : "/tmp") + "/tolmix-offscreen-XXXXXX";
  const int fd = ::mkstemp(file.data());
  if (fd < 0) return;
  const QByteArray json = QStringLiteral(
                              "{\"screens\":[{\"name\":\"screen0\",\"x\":0,\"y\":0,"
                              "\"width\":%1,\"height\":%2,\"logicalDpi\":96,"
                              "\"logicalDpiX\":96,\"logicalDpiY\":96,\"dpr\":1}]}")
                              .arg(kOffscreenWidth)
                              .arg(kOffscreenHeight)
                              .toUtf8();
  const bool written = ::write(fd, json.constData(), size_t(json.size())) == json.size();
  ::close(fd);
  if (!written) {
    std::remove(file.c_str());
    return;
  }
  g_platformValue = platform;
  g_screenFile = file;
  const std::string value = "offscreen:configfile=" + file;
  setenv("QT_QPA_PLATFORM", value.c_str(), 1);
}

void ForceCLocale() { std::setlocale(LC_NUMERIC, "C"); }

QString MapFontName(const QString& name) {
  for (const FontMapping& m : kFontMap)
    if (name.compare(QLatin1String(m.name), Qt::CaseInsensitive) == 0)
      return QString::fromLatin1(m.installed);
  return name;
}

QFont MakeFont(const QString& name, int points) {
  QFont f(MapFontName(name));
  f.setPointSize(points > 0 ? points : 8);
  f.setStyleStrategy(QFont::NoAntialias);
  return f;
}

QApplication* InitApplication(int& argc, char** argv) {
  if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance()))
    return existing;
  PrepareOffscreenScreen();
  auto* app = new QApplication(argc, argv);
  FinishOffscreenScreen();
  for (const FontMapping& m : kFontMap)
    QFont::insertSubstitution(QString::fromLatin1(m.name), QString::fromLatin1(m.installed));
  QApplication::setFont(MakeFont(QStringLiteral("MS Sans Serif"), 8));
  QApplication::setStyle(new ProgramStyle);
  ForceCLocale();
  return app;
}

QApplication* EnsureApplication() {
  static int argc = 1;
  static char name[] = "tolmix";
  static char* argv[] = {name, nullptr};
  return InitApplication(argc, argv);
}

}  // namespace gui
