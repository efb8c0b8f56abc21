// The Qt Multimedia sound backend.
#include "messages/ui/sound_backend.h"

#include <QEventLoop>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace snd {

namespace {

class QtSoundBackend : public SoundBackend {
 public:
  explicit QtSoundBackend(int maxSyncWaitMs) : maxSyncWaitMs_(maxSyncWaitMs) {}

  bool Play(const std::string& hostPath, int32_t flags) override {
    const int64_t length = WavDurationMs(hostPath);
    if (length < 0) return false;
    QSoundEffect& e = Effect();
    e.stop();
    e.setSource(QUrl::fromLocalFile(QString::fromStdString(hostPath)));
    const bool loop = (flags & SND_LOOP) != 0;
    e.setLoopCount(loop ? int(QSoundEffect::Infinite) : 1);
    e.play();
    if ((flags & SND_ASYNC) || loop) return true;
    // Synchronous: wait for the end, bounded by the sound's length.
    QEventLoop wait;
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &wait, &QEventLoop::quit);
    QObject::connect(&e, &QSoundEffect::playingChanged, &wait, [&] {
      if (!e.isPlaying()) wait.quit();
    });
    QObject::connect(&e, &QSoundEffect::statusChanged, &wait, [&] {
      if (e.status() == QSoundEffect::Error) wait.quit();
    });
    bound.start(int(std::min<int64_t>(length + 500, maxSyncWaitMs_)));
    if (e.status() != QSoundEffect::Error) wait.exec();
    return e.status() != QSoundEffect::Error;
  }

  bool Stop() override {
    if (effect_) effect_->stop();
    return true;
  }

 private:
  QSoundEffect& Effect() {
    if (!effect_) effect_ = std::make_unique<QSoundEffect>();
    return *effect_;
  }

  std::unique_ptr<QSoundEffect> effect_;
  int maxSyncWaitMs_;
};

}  // namespace

std::unique_ptr<SoundBackend> MakeQtSoundBackend(int maxSyncWaitMs) {
  return std::make_unique<QtSoundBackend>(maxSyncWaitMs);
}

}  // namespace snd
