/*
 * Plays media files through Qt Multimedia and paints the pictures on a child widget laid over the
 * one the caller supplies. Open checks the file and hands it to the backend; frames then go from
 * the sink to the surface, and status changes reach the caller's handlers. The Qt objects stay
 * null until a file first passes the checks in Open, so other methods test for them or for open_.
 * Size and frame time come from the AVI header, not from the backend.
 */
#include "platform/media/qt/qtplayer.h"

#include <QAudioOutput>
#include <QEvent>
#include <QImage>
#include <QMediaFormat>
#include <QMediaPlayer>
#include <QPainter>
#include <QPointer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>
#include <QWidget>

#include <fstream>

#include "platform/media/avifile.h"

namespace media {

namespace {

// Draws the last frame of a video sink, scaled to the widget.
class VideoSurface : public QWidget {
 public:
  explicit VideoSurface(QWidget* parent) : QWidget(parent) {
    // Both branches of paintEvent fill the whole rectangle, so Qt need not clear the widget first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setGeometry(parent->rect());
    // No layout manages the surface, so it watches its parent's resizes to go on covering it.
    parent->installEventFilter(this);
  }
  void SetFrame(const QVideoFrame& frame) {
    frame_ = frame.isValid() ? frame.toImage() : QImage();
    update();
  }
  void Clear() {
    frame_ = QImage();
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    if (frame_.isNull()) p.fillRect(rect(), Qt::black);
    else p.drawImage(rect(), frame_);
  }
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched == parentWidget() && e->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return false;
  }

 private:
  QImage frame_;
};

// Whether a file says it is an AVI file (a RIFF form of type "AVI ").
bool SaysAvi(const std::string& hostPath) {
  std::ifstream in(hostPath, std::ios::binary);
  char magic[12] = {};
  in.read(magic, 12);
  // A file that is missing or shorter than 12 bytes counts as no AVI file and goes on to Open's
  // plain check that it can be opened.
  return in.gcount() == 12 && std::string(magic, 4) == "RIFF" && std::string(magic + 8, 4) == "AVI ";
}

class QtPlayer : public Player {
 public:
  // The media player, its audio output and its sink are made for the
  // first file opened: making them connects to the sound server and loads
  // the multimedia backend, which a program that never shows a video
  // should not pay at its start.
  QtPlayer() = default;
  ~QtPlayer() override {
    if (player_) {
      // Signals are cut off first, since stopping and clearing the source can emit some that would
      // call the owner's handlers during destruction.
      player_->disconnect();
      sink_->disconnect();
      player_->stop();
      player_->setSource(QUrl());
    }
    // The pointer is null if the parent widget has already deleted the surface, and deleting null
    // does nothing.
    delete surface_.data();
  }

  bool Open(const std::string& hostPath, std::string* error) override {
    // Closing first means that a refused file leaves the player closed, with an empty rectangle.
    Close();
    AviInfo info;
    std::string why;
    if (SaysAvi(hostPath)) {
      if (!ReadAviInfo(hostPath, &info, &why)) {
        if (error) *error = why;
        return false;
      }
      rect_ = DisplayRect{0, 0, static_cast<int>(info.Width), static_cast<int>(info.Height)};
      // Whole milliseconds only: 33333 microseconds become 33, and anything below 1000 becomes 0,
      // which stands for unknown.
      frameMs_ = info.MicroSecPerFrame / 1000;
    } else {
      std::ifstream probe(hostPath, std::ios::binary);
      if (!probe) {
        if (error) *error = "cannot be opened";
        return false;
      }
    }
    // Loading goes on after this returns, so a file the backend cannot play is reported later
    // through the error handler.
    Media().setSource(QUrl::fromLocalFile(QString::fromStdString(hostPath)));
    open_ = true;
    return true;
  }
  void Close() override {
    if (player_) {
      player_->stop();
      player_->setSource(QUrl());
    }
    open_ = false;
    rect_ = DisplayRect();
    frameMs_ = 0;
    if (surface_) surface_->Clear();
  }
  bool IsOpen() const override { return open_; }

  bool Play(std::string* error) override {
    if (!open_) {
      if (error) *error = "no file is open";
      return false;
    }
    // open_ is set only after Media() has made the player, so player_ is not null here.
    if (player_->mediaStatus() == QMediaPlayer::EndOfMedia) player_->setPosition(0);
    player_->play();
    return true;
  }
  void Pause() override {
    if (player_) player_->pause();
  }
  void Stop() override {
    if (!player_) return;
    player_->stop();
    player_->setPosition(0);
  }
  void Seek(int64_t ms) override {
    if (!player_) return;
    const int64_t d = player_->duration();
    // A duration of 0 means none is known, and then only the lower limit applies. With a duration
    // of 5000, 7000 becomes 5000 and -40 becomes 0.
    player_->setPosition(ms < 0 ? 0 : (d > 0 && ms > d ? d : ms));
  }
  int64_t Position() const override { return player_ ? player_->position() : 0; }
  int64_t Duration() const override { return player_ ? player_->duration() : 0; }
  int64_t FrameTime() const override { return frameMs_; }
  bool Playing() const override { return player_ && player_->playbackState() == QMediaPlayer::PlayingState; }

  DisplayRect Display() const override { return rect_; }
  void SetDisplay(QWidget* surface) override {
    delete surface_.data();
    surface_ = surface ? new VideoSurface(surface) : nullptr;
    if (surface_) surface_->show();
  }
  void SetEndHandler(std::function<void()> onEnd) override { onEnd_ = std::move(onEnd); }
  void SetErrorHandler(std::function<void(const std::string&)> onError) override {
    onError_ = std::move(onError);
  }

 private:
  QMediaPlayer& Media() {
    if (player_) return *player_;
    player_ = std::make_unique<QMediaPlayer>();
    audio_ = std::make_unique<QAudioOutput>();
    sink_ = std::make_unique<QVideoSink>();
    player_->setAudioOutput(audio_.get());
    player_->setVideoSink(sink_.get());
    QMediaPlayer* player = player_.get();
    // surface_ is looked up at each frame, so SetDisplay can change or remove the widget while a
    // clip plays.
    QObject::connect(sink_.get(), &QVideoSink::videoFrameChanged, sink_.get(), [this](const QVideoFrame& f) {
      if (surface_) surface_->SetFrame(f);
    });
    QObject::connect(player, &QMediaPlayer::mediaStatusChanged, player, [this](QMediaPlayer::MediaStatus s) {
      if (s == QMediaPlayer::EndOfMedia && onEnd_) onEnd_();
      if (s == QMediaPlayer::InvalidMedia && onError_) onError_(player_->errorString().toStdString());
    });
    QObject::connect(player, &QMediaPlayer::errorOccurred, player, [this](QMediaPlayer::Error, const QString& why) {
      if (onError_) onError_(why.toStdString());
    });
    return *player_;
  }

  // Destroyed in this order: the player before its output and sink.
  std::unique_ptr<QAudioOutput> audio_;
  std::unique_ptr<QVideoSink> sink_;
  std::unique_ptr<QMediaPlayer> player_;
  QPointer<VideoSurface> surface_;
  std::function<void()> onEnd_;
  std::function<void(const std::string&)> onError_;
  DisplayRect rect_;
  int64_t frameMs_ = 0;
  bool open_ = false;
};

}  // namespace

std::unique_ptr<Player> CreateQtPlayer() { return std::make_unique<QtPlayer>(); }

// Makes a player of its own, so this call loads the multimedia backend even if no file is ever
// opened.
std::string AviBackendMissing() {
  QMediaPlayer probe;
  if (!probe.isAvailable()) return "no Qt Multimedia backend is available";
  QMediaFormat any;
  if (!any.supportedFileFormats(QMediaFormat::Decode).contains(QMediaFormat::AVI))
    return "the multimedia backend cannot read AVI files (for GStreamer: gstreamer1.0-plugins-good)";
  return "";
}

}  // namespace media
