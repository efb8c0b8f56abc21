#include "messages/ui/msgbox.h"

#include "ui_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <functional>

using gui::ScopedModalHook;
using gui::TBitBtn;
using gui::TForm;

namespace {

struct ButtonSeen {
  bool visible = false;
  int left = 0, top = 0, width = 0;
  std::string caption;
  int result = 0;
};

// What a box looked like while it was shown.
struct Seen {
  QSize client;
  QRect label, bevel, image;
  QPoint pos;
  ButtonSeen left, centre, right;
  QImage picture;  // the picture the image shows
  std::string caption, text;
  QWidget* focus = nullptr;
};

ButtonSeen Look(TBitBtn* b) {
  return {gui::Visible(b), b->x(), b->y(), b->width(), b->Caption().toStdString(),
          b->ModalResult()};
}

Seen Look(TWinBox& box) {
  Seen s;
  s.client = box.size();
  s.label = box.Label->geometry();
  s.bevel = box.Bevel->geometry();
  s.image = box.Image->geometry();
  s.pos = box.pos();
  s.left = Look(box.BitBtn2);
  s.centre = Look(box.BitBtn1);
  s.right = Look(box.BitBtn3);
  s.picture = box.Image->Picture().Image();
  s.caption = box.Caption().toStdString();
  s.text = box.Label->Caption().toStdString();
  s.focus = box.focusWidget();
  return s;
}

}  // namespace

class MessageBoxTest : public UiFixture {
 protected:
  // Shows a box, looks at it, then acts (clicks, keys) from the modal loop.
  int32_t Show(TWinBox& box, const char* text, uint16_t buttons, uint16_t icon,
               std::function<void(TWinBox&)> act, int32_t sound = 0,
               const char* picture = nullptr) {
    ScopedModalHook hook([&](TForm&) {
      seen = Look(box);
      if (act) act(box);
    });
    return box.MessageBox(text, "Caption", buttons, icon, sound, picture);
  }
  Seen seen;
};

TEST_F(MessageBoxTest, WorkedLayoutOfAOneLineBox) {
  TWinBox box;
  EXPECT_EQ(Show(box, "Short text", 3, 0, [](TWinBox& b) { b.BitBtn1->click(); }), 1);
  EXPECT_EQ(seen.label, QRect(50, 15, 215, 40));
  EXPECT_EQ(seen.bevel, QRect(8, 8, 266, 57));
  EXPECT_EQ(seen.client, QSize(282, 106));
  EXPECT_TRUE(seen.centre.visible);
  EXPECT_EQ(seen.centre.left, 105);
  EXPECT_EQ(seen.centre.top, 74);
  EXPECT_EQ(seen.centre.caption, "OK");
  EXPECT_EQ(seen.caption, "Caption");
  EXPECT_EQ(seen.text, "Short text");
  EXPECT_EQ(seen.pos, QPoint((1024 - 282) / 2, (768 - 106) / 2));
  EXPECT_EQ(seen.focus, box.BitBtn1);
}

TEST_F(MessageBoxTest, EveryButtonSet) {
  struct Side {
    const char* caption;  // null: hidden
    int result;
    int left;
  };
  struct Case {
    uint16_t set;
    Side left, centre, right;
  } cases[] = {
      {1, {}, {"Yes", 6, 105}, {}},
      {2, {}, {"No", 7, 105}, {}},
      {3, {}, {"OK", 1, 105}, {}},
      {4, {}, {"Ignore", 5, 105}, {}},
      {5, {}, {"Cancel", 2, 105}, {}},
      {6, {}, {"Retry", 4, 105}, {}},
      {7, {}, {"Abort", 3, 105}, {}},
      {8, {"Yes", 6, 17 + 30}, {}, {"No", 7, 193 - 30}},
      {9, {"OK", 1, 17 + 30}, {}, {"Cancel", 2, 193 - 30}},
      {16, {"Yes", 6, 17}, {"No", 7, 105}, {"Cancel", 2, 193}},
      {17, {"Abort", 3, 17}, {"Retry", 4, 105}, {"Ignore", 5, 193}},
  };
  TWinBox box;
  for (const Case& c : cases) {
    const std::pair<const Side*, TBitBtn* TWinBox::*> sides[] = {
        {&c.left, &TWinBox::BitBtn2}, {&c.centre, &TWinBox::BitBtn1}, {&c.right, &TWinBox::BitBtn3}};
    for (const auto& [side, member] : sides) {
      if (!side->caption) continue;
      SCOPED_TRACE(testing::Message() << "set " << c.set << " " << side->caption);
      const int r = Show(box, "Text", c.set, 0, [member = member](TWinBox& b) { (b.*member)->click(); });
      EXPECT_EQ(r, side->result);
      EXPECT_EQ(seen.client, QSize(282, 106));
      const ButtonSeen* shown[] = {&seen.left, &seen.centre, &seen.right};
      const Side* want[] = {&c.left, &c.centre, &c.right};
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(shown[i]->visible, want[i]->caption != nullptr) << i;
        if (!want[i]->caption) continue;
        EXPECT_EQ(shown[i]->caption, want[i]->caption) << i;
        EXPECT_EQ(shown[i]->left, want[i]->left) << i;
        EXPECT_EQ(shown[i]->top, 74) << i;
        EXPECT_EQ(shown[i]->width, 73) << i;
        EXPECT_EQ(shown[i]->result, want[i]->result) << i;
      }
    }
    // The focus is on the centre button, else on the left one; Enter
    // answers with the focused button.
    SCOPED_TRACE(testing::Message() << "set " << c.set << " Enter");
    const Side& focused = c.centre.caption ? c.centre : c.left;
    const int r = Show(box, "Text", c.set, 0, [](TWinBox& b) {
      QTest::keyClick(b.focusWidget() ? b.focusWidget() : &b, Qt::Key_Return);
    });
    EXPECT_EQ(seen.focus, c.centre.caption ? box.BitBtn1 : box.BitBtn2);
    EXPECT_EQ(r, focused.result);
  }
}

TEST_F(MessageBoxTest, BoxWithoutButtonsClosesWithEscOrTheWindowsClose) {
  TWinBox box;
  for (uint16_t set : {0, 10, 255}) {
    EXPECT_EQ(Show(box, "Wait", set, 0, [](TWinBox& b) { QTest::keyClick(&b, Qt::Key_Escape); }),
              2) << set;
    EXPECT_FALSE(seen.left.visible || seen.centre.visible || seen.right.visible);
  }
  EXPECT_EQ(seen.client.height(), 106);  // any set but 0 keeps the button row
  EXPECT_EQ(Show(box, "Wait", 0, 0, [](TWinBox& b) { b.close(); }), 2);
  EXPECT_EQ(seen.client.height(), 73);  // set 0 leaves no room for it

  // A box with buttons but none for Esc stays open on Esc.
  bool open = false;
  EXPECT_EQ(Show(box, "Sure?", 17, 0, [&](TWinBox& b) {
              QTest::keyClick(&b, Qt::Key_Escape);
              open = b.isVisible();
              b.BitBtn1->click();
            }),
            4);
  EXPECT_TRUE(open);
  // Esc answers Cancel where there is one, otherwise No.
  for (auto [set, result] : {std::pair{8, 7}, {9, 2}, {16, 2}, {2, 7}, {5, 2}})
    EXPECT_EQ(Show(box, "Sure?", uint16_t(set), 0,
                   [](TWinBox& b) { QTest::keyClick(&b, Qt::Key_Escape); }),
              result) << set;
}

// A text of letters exactly `width` pixels wide: a row of "m", then up to
// three letters more (advances are fractional, so widths do not add up).
QString LineOfWidth(const gui::TCanvas& canvas, int width) {
  const QString letters = QStringLiteral("mwanxrtfil.");
  QString base;
  while (canvas.TextWidth(base + QLatin1Char('m')) <= width) base += QLatin1Char('m');
  for (; !base.isEmpty(); base.chop(1)) {
    if (canvas.TextWidth(base) == width) return base;
    for (QChar a : letters)
      for (QChar b : letters + QChar())
        for (QChar c : letters + QChar()) {
          QString line = base + a;
          if (!b.isNull()) line += b;
          if (!c.isNull()) line += c;
          if (canvas.TextWidth(line) == width) return line;
        }
  }
  return QString();
}

TEST_F(MessageBoxTest, LongLinesWidenTheLabelUpTo550Pixels) {
  TWinBox box;
  const gui::TCanvas canvas = box.Label->Canvas();
  const int lineHeight = canvas.TextHeight("x");
  std::string mid, huge;
  while (canvas.TextWidth(QString::fromStdString(mid)) <= 300) mid += "wide words ";
  while (canvas.TextWidth(QString::fromStdString(huge)) < 700) huge += "very long line ";
  const int midWidth = canvas.TextWidth(QString::fromStdString(mid));
  const int hugeWidth = canvas.TextWidth(QString::fromStdString(huge));

  const std::string text = "one\n" + mid + "\n" + huge;
  Show(box, text.c_str(), 3, 0, [](TWinBox& b) { b.BitBtn1->click(); });
  EXPECT_EQ(seen.label.width(), midWidth);
  EXPECT_EQ(seen.bevel.width(), midWidth + 51);
  // Each line counts its width divided by the label's, plus one.
  const int rows = (0 + 1) + (1 + 1) + (hugeWidth / midWidth + 1);
  EXPECT_EQ(seen.label.height(), std::max(40, rows * lineHeight));
  EXPECT_EQ(seen.bevel.height(), seen.label.height() + 17);
  EXPECT_EQ(seen.client, QSize(midWidth + 51 + 16, seen.label.height() + 17 + 16 + 33));
  EXPECT_EQ(seen.centre.top, seen.label.height() + 34);
  EXPECT_EQ(seen.centre.left, seen.client.width() / 2 - 36);

  // The next box starts from the designed label again.
  Show(box, "Short", 3, 0, [](TWinBox& b) { b.BitBtn1->click(); });
  EXPECT_EQ(seen.label.size(), QSize(215, 40));

  // The limits: wider than the label (215) and narrower than 550 pixels.
  struct Limit {
    int line, label;
  } limits[] = {{215, 215}, {216, 216}, {549, 549}, {550, 215}};
  for (const Limit& l : limits) {
    const QString line = LineOfWidth(canvas, l.line);
    ASSERT_EQ(canvas.TextWidth(line), l.line);
    Show(box, line.toStdString().c_str(), 3, 0, [](TWinBox& b) { b.BitBtn1->click(); });
    EXPECT_EQ(seen.label.width(), l.label) << l.line;
  }

  // A line feed at the end of the text adds no row.
  ASSERT_GT(4 * lineHeight, 40);
  Show(box, "1\n2\n3\n4\n", 3, 0, [](TWinBox& b) { b.BitBtn1->click(); });
  EXPECT_EQ(seen.label.height(), 4 * lineHeight);
}

TEST_F(MessageBoxTest, IconsPicturesAndSounds) {
  TWinBox box;
  struct Case {
    uint16_t icon;
    const char* picture;
    const char* sound;
  } cases[] = {{kIconError, "bmp/e.bmp", "snd/error.wav"},
               {kIconQuestion, "bmp/q.bmp", "snd/quest.wav"},
               {kIconWarning, "bmp/w.bmp", "snd/warn.wav"},
               {kIconInformation, "bmp/i.bmp", "snd/info.wav"}};
  for (const Case& c : cases) {
    sounds_.clear();
    Show(box, "Text", 3, c.icon, [](TWinBox& b) { b.BitBtn1->click(); });
    EXPECT_EQ(seen.picture, PictureFile(c.picture)) << c.icon;
    EXPECT_EQ(seen.image, QRect(10, 15, 32, 32));
    ASSERT_EQ(sounds_.requests().size(), 2u);
    EXPECT_EQ(sounds_.requests()[0].path, c.sound);
    EXPECT_EQ(sounds_.requests()[0].flags, snd::SND_ASYNC);
    EXPECT_EQ(sounds_.requests()[1].path, "snd/close.wav");  // on closing
  }

  // Icon 32 with sound 13: the question picture, SND message 13.
  sounds_.clear();
  Show(box, "Text", 3, kIconQuestion, [](TWinBox& b) { b.BitBtn1->click(); }, 13);
  EXPECT_EQ(seen.picture, PictureFile("bmp/q.bmp"));
  EXPECT_EQ(sounds_.requests().front().path, "snd/eval.wav");

  // A picture of the program's own in place of the icon; a missing one
  // leaves the picture the image had.
  WriteBmp("bmp/own.bmp", 40, 20, qRgb(9, 9, 9));
  Show(box, "Text", 3, kIconError, [](TWinBox& b) { b.BitBtn1->click(); }, 0, "OWN");
  EXPECT_EQ(seen.picture, PictureFile("bmp/own.bmp"));
  EXPECT_EQ(seen.image.size(), QSize(40, 20));
  Show(box, "Text", 3, 0, [](TWinBox& b) { b.BitBtn1->click(); }, 0, "NONE");
  EXPECT_EQ(seen.picture, PictureFile("bmp/own.bmp"));

  // A box with no icon and no sound asks for no sound.
  sounds_.clear();
  Show(box, "Text", 3, 0, [](TWinBox& b) { b.BitBtn1->click(); });
  ASSERT_EQ(sounds_.requests().size(), 1u);
  EXPECT_EQ(sounds_.requests()[0].path, "snd/close.wav");

  // A silent box opens and closes without any sound.
  sounds_.clear();
  box.Silent = true;
  Show(box, "Text", 3, kIconError, [](TWinBox& b) { b.BitBtn1->click(); });
  EXPECT_TRUE(sounds_.requests().empty());
}

TEST_F(MessageBoxTest, MissingIconFilesAndCataloguesStillShowABox) {
  QFile::remove("bmp/q.bmp");
  RemoveFile("MSG/SND.MSG");
  TWinBox box;
  const QImage designed = box.Image->Picture().Image();
  Show(box, "Text", 3, kIconQuestion, [](TWinBox& b) { b.BitBtn1->click(); });
  EXPECT_EQ(seen.picture, designed);
  EXPECT_TRUE(sounds_.requests().empty());

  // A language whose MSGBOX catalogue is missing: empty captions.
  AppConfig.Set(kCfgLanguage, "%s", "XX");
  EXPECT_EQ(Show(box, "Text", 8, 0, [](TWinBox& b) { b.BitBtn2->click(); }), 6);
  EXPECT_EQ(seen.left.caption, "");
  // Back to a language that exists: its catalogue is loaded again ...
  AppConfig.Set(kCfgLanguage, "%s", "en");
  Show(box, "Text", 8, 0, [](TWinBox& b) { b.BitBtn2->click(); });
  EXPECT_EQ(seen.left.caption, "Yes");
  // ... and kept while the language stays: a changed file is not read.
  WriteCatalogue("MSG/EN/MSGBOX.MSG", {"Oui", "Non"}, 0);
  Show(box, "Text", 8, 0, [](TWinBox& b) { b.BitBtn2->click(); });
  EXPECT_EQ(seen.left.caption, "Yes");
}

TEST_F(MessageBoxTest, MoveToLastsForOneShowing) {
  TWinBox box;
  box.MoveTo(100, 50, 10, 20);
  Show(box, "Here", 3, 0, [](TWinBox& b) { b.BitBtn1->click(); });
  EXPECT_EQ(seen.pos, QPoint(110, 70));
  Show(box, "Centred", 3, 0, [](TWinBox& b) { b.BitBtn1->click(); });
  EXPECT_EQ(seen.pos, QPoint((1024 - 282) / 2, (768 - 106) / 2));
}

TEST_F(MessageBoxTest, PictureBoxes) {
  TWinBox box;
  WriteBmp("bmp/scene.bmp", 200, 100, qRgb(10, 200, 30));
  auto ok = [&](TForm&) {
    seen = Look(box);
    box.BitBtn1->click();
  };
  {
    ScopedModalHook hook(ok);
    box.ShowPictureZoom("SCENE", 0.5f);
  }
  EXPECT_EQ(seen.image, QRect(0, 0, 100, 50));
  EXPECT_EQ(seen.centre.left, 13);
  EXPECT_EQ(seen.centre.top, 55);
  EXPECT_EQ(seen.centre.caption, "OK");
  EXPECT_EQ(seen.client, QSize(100, 110));
  EXPECT_EQ(seen.caption, "");
  EXPECT_FALSE(seen.left.visible || seen.right.visible);
  EXPECT_FALSE(gui::Visible(box.Label));

  {  // own size; a button wider than the picture is narrowed to it
    WriteBmp("bmp/tiny.bmp", 60, 30, qRgb(1, 2, 3));
    ScopedModalHook hook(ok);
    box.ShowPicture("TINY", 0, 0);
  }
  EXPECT_EQ(seen.image, QRect(0, 0, 60, 30));
  EXPECT_EQ(seen.centre.width, 56);
  EXPECT_EQ(seen.centre.left, 1);
  EXPECT_EQ(seen.client, QSize(60, 90));

  {  // stretched to the size asked for
    ScopedModalHook hook(ok);
    box.ShowPicture("SCENE", 120, 300);
  }
  EXPECT_EQ(seen.image, QRect(0, 0, 300, 120));
  EXPECT_EQ(seen.centre.width, 73);

  {  // a missing file: the error box, then the picture box all the same
    ScopedModalHook hook(ok);
    box.ShowPicture("GONE", 0, 0);
  }
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_EQ(boxes_.boxes()[0].text, "Picture BMP\\GONE.BMP missing");
  EXPECT_EQ(boxes_.boxes()[0].caption, "MSGBOX");
  EXPECT_EQ(boxes_.boxes()[0].type, plat::MB_ICONERROR);
  EXPECT_EQ(seen.image.size(), QSize(200, 100));  // the picture it had

  // A message box after a picture box shows its label and bevel again.
  Show(box, "Text", 3, 0, [](TWinBox& b) { b.BitBtn1->click(); });
  EXPECT_EQ(seen.label, QRect(50, 15, 215, 40));
  EXPECT_EQ(seen.image.topLeft(), QPoint(10, 15));
  EXPECT_TRUE(gui::Visible(box.Label));
}

TEST_F(MessageBoxTest, TheProgramsMessageBoxHookShowsTheBox) {
  TWinBox box;
  InstallMessageBoxHook(&box);
  int nested = 0;
  {
    ScopedModalHook hook([&](TForm& f) {
      auto& shown = static_cast<TWinBox&>(f);
      if (&shown == &box && nested == 0) {
        seen = Look(box);
        ++nested;
        // A box asked for while this one is up comes in a box of its own.
        EXPECT_EQ(plat::MessageBoxA(nullptr, "Inner", "In", plat::MB_OK), plat::IDOK);
        EXPECT_EQ(box.Label->Caption(), "Question?");
        shown.BitBtn3->click();
      } else {
        shown.BitBtn1->click();
      }
    });
    EXPECT_EQ(plat::MessageBoxA(nullptr, "Question?", "Title", plat::MB_YESNO | plat::MB_ICONQUESTION),
              plat::IDNO);
  }
  EXPECT_EQ(seen.text, "Question?");
  EXPECT_EQ(seen.caption, "Title");
  EXPECT_EQ(seen.picture, PictureFile("bmp/q.bmp"));
  EXPECT_TRUE(seen.left.visible && seen.right.visible);
  plat::SetMessageBoxHook(nullptr);
}

TEST_F(MessageBoxTest, Screenshot) {
  TWinBox box;
  QImage shot;
  const std::string file = BuildDir() + "/msgbox_screenshot.png";
  Show(box, "The file could not be saved.\nDo you want to try again?", 16, kIconWarning,
       [&](TWinBox& b) {
         shot = b.grab().toImage();
         b.BitBtn3->click();
       });
  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(shot.size(), QSize(282, 106));
  EXPECT_TRUE(shot.save(QString::fromStdString(file), "PNG"));
}

TEST_F(MessageBoxTest, WithoutTheBoxTheHookShowsAPlainQtBox) {
  struct Case {
    uint32_t type;
    QMessageBox::StandardButton press;
    int result;
  } cases[] = {
      {plat::MB_YESNO | plat::MB_ICONQUESTION, QMessageBox::No, plat::IDNO},
      {plat::MB_OKCANCEL, QMessageBox::Cancel, plat::IDCANCEL},
      {plat::MB_OK | plat::MB_ICONERROR, QMessageBox::Ok, plat::IDOK},
  };
  {  // a box that is destroyed hands the hook back to the plain box
    TWinBox gone;
    InstallMessageBoxHook(&gone);
  }
  for (const Case& c : cases) {
    QString text;
    QTimer::singleShot(0, [&] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box || !box->isVisible()) continue;
        text = box->text();
        if (QAbstractButton* b = box->button(c.press)) b->click(); else box->reject();
      }
    });
    EXPECT_EQ(plat::MessageBoxA(nullptr, "Sure?", "Title", c.type), c.result) << c.type;
    EXPECT_EQ(text, "Sure?");
  }
  plat::SetMessageBoxHook(nullptr);
}
