// Forms: top-level windows shown modally or not, over QDialog.
//
// What a form offers is what the program's forms expect:
//   - a border style (dialog, single, sizeable, none, tool window) and
//     whether it shows border icons; a form that is not sizeable keeps the
//     client size it is given;
//   - a position: "designed" keeps Left/Top, "screen centre" centres the
//     form on the screen each time it is shown;
//   - stay-on-top;
//   - ShowModal, which returns the modal result. Setting a non-zero modal
//     result (a button does it for its kind) closes a modal form. Closing
//     the window from outside (window manager, Close()) gives mrCancel;
//   - key preview: the form sees key presses before the focused control;
//   - Esc clicks a visible "cancel" button (TBitBtn kinds Cancel and No;
//     a Cancel button first), Enter the default button;
//   - the Tag every control carries.
// Subclasses put their handlers in FormShow, FormClose and FormKeyDown.
//
// Tests answer modal forms with SetModalHook: the hook runs from the modal
// loop right after the form is shown.
#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>

class QKeyEvent;

namespace gui {

// Modal results (the values of the button kinds).
enum ModalResultCode : int {
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,
  mrAbort = 3,
  mrRetry = 4,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7,
};

enum class BorderStyle { None, Single, Sizeable, Dialog, ToolWindow };
enum class FormPosition { Designed, ScreenCenter };

class TForm : public QDialog {
 public:
  explicit TForm(QWidget* owner = nullptr);
  ~TForm() override;

  int32_t Tag = 0;

  void SetCaption(const QString& caption) { setWindowTitle(caption); }
  QString Caption() const { return windowTitle(); }

  void SetBorderStyle(BorderStyle style);
  BorderStyle GetBorderStyle() const { return border_; }
  void SetBorderIcons(bool shown);
  bool BorderIcons() const { return borderIcons_; }
  void SetStayOnTop(bool on);
  bool StayOnTop() const { return stayOnTop_; }
  void SetKeyPreview(bool on) { keyPreview_ = on; }
  bool KeyPreview() const { return keyPreview_; }

  void SetPosition(FormPosition position) { position_ = position; }
  FormPosition Position() const { return position_; }
  // Left and top of the form (its frame); setting them does not change
  // the position mode.
  void SetLeft(int left);
  void SetTop(int top);
  int Left() const { return left_; }
  int Top() const { return top_; }

  void SetClientSize(int width, int height);
  int ClientWidth() const { return clientWidth_; }
  int ClientHeight() const { return clientHeight_; }

  // Shows the form modally; returns the modal result.
  int ShowModal();
  // Asks the form to close as the window manager would: FormCloseQuery may
  // refuse. Returns true when the form is no longer shown.
  bool Close();
  int ModalResult() const { return modalResult_; }
  // A non-zero result closes the form when it is shown modally.
  void SetModalResult(int result);
  bool InModal() const { return inModal_; }

  // Hook for tests: called from the modal loop once the form is shown.
  // A hook that leaves the form open has it closed with mrNone, so that a
  // test never waits on a box nobody answers.
  using ModalHook = std::function<void(TForm&)>;
  static void SetModalHook(ModalHook hook);

 protected:
  virtual void FormShow() {}
  virtual void FormClose() {}
  // Asked before a close from outside (window manager, Close()): false
  // keeps the form open. A modal result set by a button does not ask.
  virtual bool FormCloseQuery() { return true; }
  // Key preview: return true when the key is handled.
  virtual bool FormKeyDown(QKeyEvent*) { return false; }
  // Esc when no cancel button is shown: true closes the form with mrCancel.
  virtual bool EscapeCancels() const { return false; }

  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 public:
  void done(int result) override;
  void reject() override;

 private:
  void ApplyFlags();
  void PlaceForShowing();

  BorderStyle border_ = BorderStyle::Sizeable;
  bool borderIcons_ = true;
  bool stayOnTop_ = false;
  bool keyPreview_ = false;
  FormPosition position_ = FormPosition::Designed;
  int left_ = 0, top_ = 0;
  int clientWidth_ = 0, clientHeight_ = 0;
  int modalResult_ = mrNone;
  bool inModal_ = false;
  bool closing_ = false;
};

// Sets a modal hook for the life of the object.
class ScopedModalHook {
 public:
  explicit ScopedModalHook(TForm::ModalHook hook) { TForm::SetModalHook(std::move(hook)); }
  ~ScopedModalHook() { TForm::SetModalHook(nullptr); }
  ScopedModalHook(const ScopedModalHook&) = delete;
  ScopedModalHook& operator=(const ScopedModalHook&) = delete;
};

}  // namespace gui
