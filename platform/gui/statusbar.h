// Status bar: a row of panels of fixed width along the bottom of a form,
// or, in simple mode, one text over the whole width.
#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>

#include <vector>

namespace gui {

class TStatusBar : public QWidget {
 public:
  explicit TStatusBar(QWidget* parent = nullptr);

  // Adds a panel of the given width (pixels); returns its index. The last
  // panel takes what is left of the bar's width.
  int AddPanel(int width);
  int PanelCount() const { return int(panels_.size()); }
  // REQUIRES: 0 <= index < PanelCount(); an index outside is ignored.
  void SetPanelText(int index, const QString& text);
  QString PanelText(int index) const;
  void SetPanelWidth(int index, int width);
  int PanelWidth(int index) const;

  // Simple mode shows SimpleText alone; the panels keep their texts.
  void SetSimplePanel(bool simple);
  bool SimplePanel() const { return simple_; }
  void SetSimpleText(const QString& text);
  QString SimpleText() const;

  // The label of a panel (tests read geometry and text through it).
  QLabel* PanelLabel(int index) const;

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void Layout();

  struct Panel {
    QLabel* label;
    int width;
  };
  std::vector<Panel> panels_;
  QLabel* simpleLabel_;
  bool simple_ = false;
};

}  // namespace gui
