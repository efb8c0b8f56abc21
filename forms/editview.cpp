/*
 * Asks the user to type the name stored in a user record and reports whether it matched. Execute
 * keeps the record and runs the dialog modally; FormShow sets the texts and empties the edit at
 * each showing. BitBtn1Click compares the names and lets the dialog close only on a match, so a
 * wrong name leads to a message and another try.
 */
#include "forms/editview.h"

#include "messages/ui/box_catalogue.h"

namespace {

// Without a catalogue the texts are empty, and the dialog still works.
std::string CommonText(TMessages* common, uint32_t n) {
  return common ? msgui::Text(*common, n) : std::string();
}

}  // namespace

TEditView::TEditView(TMessages* common, TWinBox* box, QWidget* owner)
    : gui::TForm(owner), common_(common), box_(box) {
  setObjectName("EditView");
  SetBorderStyle(gui::BorderStyle::Dialog);
  SetClientSize(259, 100);
  SetPosition(gui::FormPosition::ScreenCenter);

  Label = new gui::TLabel(this);
  Label->setObjectName("Label");
  Label->setGeometry(16, 10, 225, 16);
  Edit = new gui::TEdit(this);
  Edit->setObjectName("Edit");
  Edit->setGeometry(16, 30, 225, 22);
  // OK decides itself whether the dialog closes: its button sets no result.
  BitBtn1 = new gui::TBitBtn(this);
  BitBtn1->setObjectName("BitBtn1");
  BitBtn1->SetKind(gui::ButtonKind::OK);
  BitBtn1->SetModalResult(gui::mrNone);
  BitBtn1->SetHandCursor(true);
  BitBtn1->setGeometry(40, 64, 75, 25);
  BitBtn2 = new gui::TBitBtn(this);
  BitBtn2->setObjectName("BitBtn2");
  BitBtn2->SetKind(gui::ButtonKind::Cancel);
  BitBtn2->SetHandCursor(true);
  BitBtn2->setGeometry(144, 64, 75, 25);
  QObject::connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  FormCreate();
}

void TEditView::FormCreate() {
  Edit->SetCharCase(gui::CharCase::Upper);
  Edit->SetMaxLength(kMaxName);
}

// Only the pointer is kept, so the record must outlive the showing. A match gives mrYes; any other
// way of closing gives mrNo.
int32_t TEditView::Execute(UserRec* record) {
  UserRecord = record;
  return ShowModal() == gui::mrOk ? gui::mrYes : gui::mrNo;
}

void TEditView::FormShow() {
  SetCaption(msgui::ToQt(CommonText(common_, 94)));
  Label->SetCaption(msgui::ToQt(CommonText(common_, 95)));
  BitBtn1->SetCaption(msgui::ToQt(CommonText(common_, 35)));
  BitBtn2->SetCaption(msgui::ToQt(CommonText(common_, 37)));
  // Clears the name typed at an earlier showing, which would otherwise still be there to confirm.
  Edit->clear();
  Edit->setFocus();
}

void TEditView::BitBtn1Click() {
  // Names are compared without regard to case: the edit keeps only upper
  // case, and a name stored with lower-case letters must still be typable.
  const QString name = UserRecord ? msgui::ToQt(UserRecord->NameText()) : QString();
  // Without a record no name matches, so OK cannot close the dialog.
  if (UserRecord && Edit->Text().compare(name, Qt::CaseInsensitive) == 0) {
    SetModalResult(gui::mrOk);
    return;
  }
  // Without a message box the refusal is silent, but the dialog stays open all the same.
  if (box_) {
    const std::string text = CommonText(common_, 97);
    const std::string caption = CommonText(common_, 96);
    box_->MessageBox(text.c_str(), caption.c_str(), 3, kIconError);
  }
  SetModalResult(gui::mrNone);
}
