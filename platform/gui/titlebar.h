// A title bar: a caption over a horizontal colour gradient, with an image
// of an image list at its left. With mouse tracking the bar is lit while
// the mouse is over it.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include "platform/gui/imagelist.h"

namespace gui {

// A class-library colour value (0x00BBGGRR) as a colour.
QColor ColorFromValue(uint32_t value);

class TTitleBar : public QWidget {
 public:
  explicit TTitleBar(QWidget* parent = nullptr);

  void SetCaption(const QString& caption);
  QString Caption() const { return caption_; }
  void SetImages(TImageList* images);
  void SetImageIndex(int index);
  int ImageIndex() const { return imageIndex_; }
  // The gradient runs from the start colour at the left to the end colour.
  void SetStartColor(const QColor& c);
  void SetEndColor(const QColor& c);
  QColor StartColor() const { return start_; }
  QColor EndColor() const { return end_; }
  void SetCaptionFont(const QFont& font);
  void SetCaptionColor(const QColor& c);
  void SetMouseTracking(bool on);
  bool Hot() const { return hot_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  QString caption_;
  TImageList* images_ = nullptr;
  int imageIndex_ = -1;
  QColor start_{0, 0, 255}, end_{0, 0, 96};
  QColor text_{Qt::white};
  QFont captionFont_;
  bool tracking_ = false;
  bool hot_ = false;
};

}  // namespace gui
