/*
 * Plays a video clip in a small form laid out around the clip's picture size. Play opens the file
 * and shows the form, and showing it runs FormShow, which does the layout and starts the player.
 * When the player reports the end, MediaPlayerNotify starts it again if Looping is set.
 */
#include "scene/ui/aviview.h"

#include "platform/dospath.h"
#include "platform/media/avifile.h"
#include "platform/media/qt/mediabuttons.h"
#include "platform/media/qt/qtplayer.h"

TAVIview::TAVIview(QWidget* owner) : TAVIview(owner, media::CreateQtPlayer()) {}

TAVIview::TAVIview(QWidget* owner, std::unique_ptr<media::Player> player)
    : gui::TForm(owner), player_(std::move(player)) {
  Build();
}

// The handlers capture this, so they are removed before Close, which keeps a late report from
// reaching a form being destroyed.
TAVIview::~TAVIview() {
  player_->SetEndHandler(nullptr);
  player_->SetErrorHandler(nullptr);
  player_->Close();
  player_->SetDisplay(nullptr);
}

void TAVIview::Build() {
  SetCaption("AVIview");
  SetBorderStyle(gui::BorderStyle::Single);
  SetBorderIcons(false);
  SetStayOnTop(true);
  SetLeft(330);
  SetTop(91);
  SetClientSize(202, 206);
  QFont f("MS Sans Serif");
  f.setPointSize(8);
  setFont(f);

  Panel1 = new gui::TPanel(this);
  Panel1->setGeometry(8, 8, 185, 137);
  Panel2 = new gui::TPanel(this);
  Panel2->setGeometry(8, 152, 185, 49);
  Panel2->SetBevelOuter(gui::TPanel::Bevel::Lowered);
  MediaPlayer = new media::TMediaButtons(Panel2, player_.get());
  MediaPlayer->setGeometry(8, 8, 169, 30);

  player_->SetDisplay(Panel1);
  player_->SetEndHandler([this] { MediaPlayerNotify(); });
  player_->SetErrorHandler([this](const std::string& why) { lastError_ = why; });
}

bool TAVIview::Play(int x, int y, const std::string& file, int mode, std::string* error) {
  const std::string host = plat::HostPath(file);
  media::AviInfo info;
  std::string why;
  // The window needs a picture size: only a sound AVI file is played here.
  if (!media::ReadAviInfo(host, &info, &why) || !player_->Open(host, &why)) {
    if (error) *error = file + ": " + why;
    return false;
  }
  lastError_.clear();
  SetTop(y);
  SetLeft(x);
  // Set before the form is shown, since showing it starts the play and the end handler reads this
  // flag.
  Looping = mode == kAviLoop;
  // A window already on show gets no show event: it is laid out and
  // started here, so that a second play plays too.
  if (isVisible()) FormShow();
  else show();
  return true;
}

// For a 320 x 240 clip Panel2 moves to y 255, the outer size is 340 x 339 and the client area 337
// x 309. An empty rectangle leaves Panel1 at its last size.
void TAVIview::FormShow() {
  const media::DisplayRect r = player_->Display();
  if (!r.Empty()) Panel1->resize(r.Width, r.Height);
  Panel2->move(Panel2->x(), Panel1->height() + 15);
  Panel2->resize(Panel1->width(), Panel2->height());
  formWidth_ = Panel1->width() + 20;
  formHeight_ = Panel1->height() + Panel2->height() + 50;
  SetClientSize(formWidth_ - kFrameWidth, formHeight_ - kFrameHeight);
  MediaPlayer->move((Panel2->width() - MediaPlayer->width()) / 2, MediaPlayer->y());
  if (player_->IsOpen()) player_->Play(nullptr);
}

void TAVIview::MediaPlayerNotify() {
  if (Looping) player_->Play(nullptr);
}

void TAVIview::Stop() { player_->Stop(); }

void TAVIview::CloseFile() { player_->Close(); }
