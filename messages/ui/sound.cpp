#include "messages/ui/sound.h"

#include "messages/ui/catalogue_source.h"
#include "platform/dospath.h"
#include "platform/msgbox.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <sys/stat.h>

namespace {
const char kSoundCatalogue[] = "MSG\\SND.MSG";

bool Designer() { return (msgui::State().flags & msgui::kFlagDesigner) != 0; }
}  // namespace

bool PlaySoundFile(const char* name, int32_t flags) {
  snd::SoundBackend& backend = snd::CurrentSoundBackend();
  if (!name || (msgui::State().flags & msgui::kFlagSilent)) return backend.Stop();
  const std::string path = std::string("SND\\") + name + ".WAV";
  const std::string host = plat::HostPath(path);
  struct stat st;
  if (::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return backend.Play(host, flags);
  const int error = errno ? errno : ENOENT;
  if (!Designer()) return false;
  std::string caption, text;
  std::unique_ptr<msgui::TextCatalogue> sounds = msgui::OpenCatalogue(kSoundCatalogue);
  if (sounds->IsOpen()) {
    caption = sounds->Text(0);
    text = sounds->Text(1, path) + "\n" + std::strerror(error);
  } else {
    caption = path;
    text = std::strerror(error);
  }
  sounds.reset();
  plat::MessageBoxA(nullptr, text.c_str(), caption.c_str(), plat::MB_ICONERROR);
  return false;
}

bool PlaySoundNumber(uint32_t n, int32_t flags) {
  std::unique_ptr<msgui::TextCatalogue> sounds = msgui::OpenCatalogue(kSoundCatalogue);
  if (!sounds->IsOpen()) return false;
  if (n < sounds->Count()) {
    const std::string name = sounds->Text(n);
    return PlaySoundFile(name.c_str(), flags);
  }
  if (Designer()) {
    const std::string text = sounds->Text(2), caption = sounds->Text(0);
    plat::MessageBoxA(nullptr, text.c_str(), caption.c_str(), plat::MB_ICONERROR);
  }
  return false;
}
