// The program: its forms, created in order, its event loop and its end.
#pragma once

class TKelWin;
class TPomble;
class TWinBox;
class TApropos;
class TEditView;
class TAVIview;
class TPasswd;
class TUserOption;
class TUsrList;

class Program {
 public:
  // argc and argv must outlive the program (the main window reads its
  // option letters from them).
  Program(int argc, char** argv);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Creates the forms in order: the main window (which runs the start-up),
  // then the others. False when the start-up failed: nothing further is
  // created and the event loop must not run.
  bool Create();
  // The event loop, until the main window has closed; its exit code.
  int Run();
  // Destroys the forms, the last created first (the main window's
  // destruction runs the shutdown). Runs once.
  void Destroy();

  TKelWin* KelWin = nullptr;
  TApropos* Apropos = nullptr;
  TWinBox* WinBox = nullptr;
  TEditView* EditView = nullptr;
  TPomble* Pomble = nullptr;
  TAVIview* AVIview = nullptr;
  TPasswd* Passwd = nullptr;
  TUserOption* UserOption = nullptr;
  TUsrList* UsrList = nullptr;

 private:
  int argc_;
  char** argv_;
};

// The program's entry: the application object must exist (InitApplication).
// Creates the forms and, when the start-up succeeded, runs the event loop.
// Returns 0.
int WinMain(int argc, char** argv);
