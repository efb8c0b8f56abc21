// Start-up of the Qt side of the program and of the GUI tests.
//
// Every program and every GUI test goes through InitApplication (or
// EnsureApplication) so that:
//   - on the offscreen platform the screen is 1024 x 768 at 96 dpi, not the
//     plugin's own 800 x 800;
//   - the fonts the content names ("MS Sans Serif", "Arial", ...) are the
//     DejaVu fonts, so that text metrics are the same on every machine;
//   - the numeric locale is "C" again after QApplication has set the user's
//     locale (printf("%f") and atof must not change with the locale).
#pragma once

#include <QFont>
#include <QString>

class QApplication;

namespace gui {

// Size of the offscreen screen set up by PrepareOffscreenScreen.
constexpr int kOffscreenWidth = 1024;
constexpr int kOffscreenHeight = 768;

// Before the QApplication exists: when QT_QPA_PLATFORM is plain
// "offscreen", writes a screen description into a temporary file and
// points the platform at it. Other platforms are left alone.
// InitApplication removes the file once the application exists and sets
// QT_QPA_PLATFORM back to "offscreen", so nothing is left in the temporary
// directory and programs started later describe their own screen.
void PrepareOffscreenScreen();

// After the QApplication exists: LC_NUMERIC back to "C".
void ForceCLocale();

// The installed font that stands for a font name used by the content
// ("MS Sans Serif" -> "DejaVu Sans", "Courier New" -> "DejaVu Sans Mono",
// ...). Names without an entry are returned unchanged.
QString MapFontName(const QString& name);

// A font of the given name (mapped) and size in points.
QFont MakeFont(const QString& name, int points);

// Creates the application: PrepareOffscreenScreen, QApplication,
// font substitutions, the default font "MS Sans Serif" 8 points,
// ForceCLocale. argc and argv must outlive the application.
QApplication* InitApplication(int& argc, char** argv);

// The application, created by InitApplication with an empty command line
// when there is none yet (for tests).
QApplication* EnsureApplication();

}  // namespace gui
