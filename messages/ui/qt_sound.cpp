// The Qt Multimedia sound backend.
//
// The sound effect lives in a thread of its own with its own event loop, so
// that a synchronous play can block the GUI thread for the sound's length,
// as the program expects (no timer or input is handled meanwhile), while
// the sound goes on playing.
#include "messages/ui/sound_backend.h"

#include <QSoundEffect>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace snd {

namespace {

class QtSoundBackend : public SoundBackend {
 public:
  explicit QtSoundBackend(int maxSyncWaitMs) : maxSyncWaitMs_(maxSyncWaitMs) {
    thread_.setObjectName(QStringLiteral("sound"));
    thread_.start();
    worker_ = new QObject;
    worker_->moveToThread(&thread_);
  }

  ~QtSoundBackend() override {
    Run([this] {
      delete effect_;
      effect_ = nullptr;
    });
    thread_.quit();
    thread_.wait();
    delete worker_;
  }

  bool Play(const std::string& hostPath, int32_t flags) override {
    const int64_t length = WavDurationMs(hostPath);
    if (length < 0) return false;
    const bool loop = (flags & SND_LOOP) != 0;
    Run([&] {
      QSoundEffect& e = Effect();
      e.stop();
      e.setSource(QUrl::fromLocalFile(QString::fromStdString(hostPath)));
      e.setLoopCount(loop ? int(QSoundEffect::Infinite) : 1);
      SetPlaying(true);
      e.play();
    });
    if ((flags & SND_ASYNC) || loop) return true;
    // Synchronous: wait for the end, bounded by the sound's length.
    const auto bound = std::chrono::milliseconds(std::min<int64_t>(length + 500, maxSyncWaitMs_));
    std::unique_lock<std::mutex> lock(mutex_);
    ended_.wait_for(lock, bound, [this] { return !playing_; });
    return !failed_;
  }

  bool Stop() override {
    Run([this] {
      if (effect_) effect_->stop();
      SetPlaying(false);
    });
    return true;
  }

 private:
  // Runs fn in the sound thread and waits for it.
  template <class Fn>
  void Run(Fn fn) {
    QMetaObject::invokeMethod(worker_, fn, Qt::BlockingQueuedConnection);
  }

  // In the sound thread.
  QSoundEffect& Effect() {
    if (!effect_) {
      effect_ = new QSoundEffect;
      QObject::connect(effect_, &QSoundEffect::playingChanged, [this] {
        if (!effect_->isPlaying() && effect_->status() != QSoundEffect::Loading) SetPlaying(false);
      });
      QObject::connect(effect_, &QSoundEffect::statusChanged, [this] {
        if (effect_->status() != QSoundEffect::Error) return;
        std::lock_guard<std::mutex> lock(mutex_);
        failed_ = true;
        playing_ = false;
        ended_.notify_all();
      });
    }
    return *effect_;
  }

  void SetPlaying(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    playing_ = on;
    if (on) failed_ = false;
    ended_.notify_all();
  }

  QThread thread_;
  QObject* worker_ = nullptr;
  QSoundEffect* effect_ = nullptr;  // belongs to the sound thread
  std::mutex mutex_;
  std::condition_variable ended_;
  bool playing_ = false;
  bool failed_ = false;
  int maxSyncWaitMs_;
};

}  // namespace

std::unique_ptr<SoundBackend> MakeQtSoundBackend(int maxSyncWaitMs) {
  return std::make_unique<QtSoundBackend>(maxSyncWaitMs);
}

}  // namespace snd
