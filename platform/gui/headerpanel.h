// A header panel: a caption strip along the top and a body below it that
// its client fills.
#pragma once

#include <QFont>
#include <QLabel>
#include <QString>
#include <QWidget>

namespace gui {

class THeaderPanel : public QWidget {
 public:
  explicit THeaderPanel(QWidget* parent = nullptr);

  void SetCaption(const QString& caption) { header_->setText(caption); }
  QString Caption() const { return header_->text(); }
  void SetHeaderFont(const QFont& font);
  // The widget that fills the body (reparented into it); null removes none.
  void SetClient(QWidget* client);
  QWidget* Client() const { return client_; }
  QLabel* Header() const { return header_; }
  int HeaderHeight() const { return header_->height(); }

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void Layout();

  QLabel* header_;
  QWidget* client_ = nullptr;
};

}  // namespace gui
