/*
 * Runs forms on top of QDialog, with one path for closing. ShowModal resets the result, places the
 * form and enters the modal loop; buttons, Esc and window closes end it through done, which
 * records the result and calls FormClose. The inModal_ and closing_ flags tell these paths whether
 * a loop is running and whether a close is already under way. Key preview works through an event
 * filter on the whole application.
 */
#include "platform/gui/form.h"

#include "platform/gui/controls.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>

namespace gui {

namespace {
// One hook shared by all forms.
TForm::ModalHook& Hook() {
  static TForm::ModalHook hook;
  return hook;
}
}  // namespace

TForm::TForm(QWidget* owner) : QDialog(owner) {
  setSizeGripEnabled(false);
  ApplyFlags();
}

TForm::~TForm() { qApp->removeEventFilter(this); }

void TForm::SetModalHook(ModalHook hook) { Hook() = std::move(hook); }

void TForm::SetBorderStyle(BorderStyle style) {
  border_ = style;
  ApplyFlags();
  // Whether the size is fixed depends on the border style, so the stored size is applied again.
  SetClientSize(clientWidth_, clientHeight_);
}

void TForm::SetBorderIcons(bool shown) {
  borderIcons_ = shown;
  ApplyFlags();
}

void TForm::SetStayOnTop(bool on) {
  stayOnTop_ = on;
  ApplyFlags();
}

void TForm::ApplyFlags() {
  // setWindowFlags hides the window, so visibility is noted first and restored below; that show
  // runs FormShow again.
  const bool wasVisible = isVisible();
  Qt::WindowFlags f = Qt::Dialog;
  switch (border_) {
    case BorderStyle::None: f |= Qt::FramelessWindowHint; break;
    case BorderStyle::ToolWindow: f = Qt::Tool; break;
    default: break;
  }
  if (!borderIcons_)
    f |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  else
    f |= Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (stayOnTop_) f |= Qt::WindowStaysOnTopHint;
  setWindowFlags(f);
  if (wasVisible) show();
}

void TForm::SetLeft(int left) {
  left_ = left;
  move(left_, top_);
}

void TForm::SetTop(int top) {
  top_ = top;
  move(left_, top_);
}

void TForm::SetClientSize(int width, int height) {
  clientWidth_ = width;
  clientHeight_ = height;
  // A size not yet given (0 by 0) is remembered but not applied, so setting a border style early
  // does not shrink the form.
  if (width <= 0 || height <= 0) return;
  if (border_ == BorderStyle::Sizeable) {
    // Lifts the limits an earlier setFixedSize left, which would otherwise hold the resize back.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    resize(width, height);
  } else {
    setFixedSize(width, height);
  }
}

void TForm::PlaceForShowing() {
  if (position_ == FormPosition::ScreenCenter) {
    QScreen* screen = QGuiApplication::primaryScreen();
    QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    QSize frame = frameGeometry().size();
    // Before showing, the frame is not yet known, so the bare size is used: 400 x 300 on a 1024 x
    // 768 screen at the origin goes to (312, 234).
    if (!isVisible()) frame = size();
    left_ = area.x() + (area.width() - frame.width()) / 2;
    top_ = area.y() + (area.height() - frame.height()) / 2;
  }
  move(left_, top_);
}

int TForm::ShowModal() {
  modalResult_ = mrNone;
  closing_ = false;
  PlaceForShowing();
  if (Hook()) {
    // Queued before exec so that it fires inside the modal loop; with this as context it is
    // dropped if the form is destroyed.
    QTimer::singleShot(0, this, [this] {
      if (!Hook()) return;
      // A copy, since the hook may replace or clear the shared one while it runs.
      ModalHook hook = Hook();
      hook(*this);
      if (inModal_ && isVisible()) done(mrNone);
    });
  }
  inModal_ = true;
  exec();
  inModal_ = false;
  return modalResult_;
}

// Outside a modal run, or with mrNone, the value is only stored.
void TForm::SetModalResult(int result) {
  modalResult_ = result;
  if (result != mrNone && inModal_ && isVisible()) done(result);
}

void TForm::done(int result) {
  if (closing_) return;
  // Set before FormClose, so a close requested from that handler returns at once. SetModalResult
  // called there still changes what ShowModal returns.
  closing_ = true;
  modalResult_ = result;
  FormClose();
  QDialog::done(result);
  closing_ = false;
}

void TForm::reject() { done(mrCancel); }

void TForm::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  qApp->removeEventFilter(this);
  // On the application the filter sees keys bound for child widgets, and the form shown last is
  // asked first. It stays installed while the form is hidden, hence the visibility test in
  // eventFilter.
  qApp->installEventFilter(this);
  FormShow();
}

bool TForm::Close() {
  if (!isVisible()) return true;
  close();
  return !isVisible();
}

void TForm::closeEvent(QCloseEvent* e) {
  // Closed by the window manager or Close(): the form may refuse, else the
  // modal result is Cancel.
  if (isVisible() && !closing_ && !FormCloseQuery()) {
    e->ignore();
    return;
  }
  if (isVisible() && !closing_) {
    // A result stored earlier is kept; only mrNone becomes mrCancel.
    done(modalResult_ != mrNone ? modalResult_ : int(mrCancel));
  }
  e->accept();
}

void TForm::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
    // A Cancel button before any other that answers Esc (a No button):
    // Esc on Yes/No/Cancel must not answer No.
    TBitBtn* answer = nullptr;
    for (TBitBtn* b : findChildren<TBitBtn*>()) {
      if (!b->Cancel() || !b->isVisible() || !b->isEnabled()) continue;
      if (!answer || (b->Kind() == ButtonKind::Cancel && answer->Kind() != ButtonKind::Cancel))
        answer = b;
    }
    if (answer) {
      answer->click();
      return;
    }
    if (EscapeCancels()) done(mrCancel);
    return;  // never QDialog's own reject on Esc
  }
  QDialog::keyPressEvent(e);
}

bool TForm::eventFilter(QObject* watched, QEvent* e) {
  if (keyPreview_ && e->type() == QEvent::KeyPress && isVisible() && watched->isWidgetType()) {
    auto* w = static_cast<QWidget*>(watched);
    QWidget* focus = QApplication::focusWidget();
    // An unhandled key travels up the parents and passes this filter at each step; testing for the
    // focus widget makes FormKeyDown see it once.
    const bool first = focus ? w == focus : w == this;
    if (first && (w == this || isAncestorOf(w)) && FormKeyDown(static_cast<QKeyEvent*>(e)))
      return true;
  }
  return QDialog::eventFilter(watched, e);
}

}  // namespace gui
