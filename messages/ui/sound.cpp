/*
 * Resolves a sound name or number to a file under SND and hands it to the current backend. A
 * number is first looked up as a message in the sound catalogue, then takes the same path as a
 * name. In designer mode a missing file or a number out of range also raises an error box.
 */
#include "messages/ui/sound.h"

#include "core/appflags.h"
#include "messages/ui/box_catalogue.h"
#include "platform/dospath.h"
#include "platform/msgbox.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <sys/stat.h>

namespace {
const char kSoundCatalogue[] = "MSG\\SND.MSG";

bool Designer() { return msgui::DesignerMode(); }
}  // namespace

bool PlaySoundFile(const char* name, int32_t flags) {
  if (!name || (AppFlags & kFlagSilent)) return snd::StopSound();
  const std::string path = std::string("SND\\") + name + ".WAV";
  const std::string host = plat::HostPath(path);
  struct stat st;
  // The sound system is opened for the first sound there is to play.
  if (::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode))
    return snd::CurrentSoundBackend().Play(host, flags);
  // Saved at once, because the catalogue and string work below may change errno; a zero becomes
  // ENOENT so the report still names an error.
  const int error = errno ? errno : ENOENT;
  if (!Designer()) return false;
  std::string caption, text;
  // Only for this report: no check modulus.
  std::unique_ptr<TMessages> sounds = msgui::OpenCatalogue(kSoundCatalogue, false);
  if (sounds->Status == kMsgOpen) {
    caption = msgui::Text(*sounds, 0);
    text = msgui::Text(*sounds, 1, path) + "\n" + std::strerror(error);
  } else {
    caption = path;
    text = std::strerror(error);
  }
  // Caption and text are separate strings, so the catalogue can be released before the box opens.
  sounds.reset();
  plat::MessageBoxA(nullptr, text.c_str(), caption.c_str(), plat::MB_ICONERROR);
  return false;
}

bool PlaySoundNumber(uint32_t n, int32_t flags) {
  std::unique_ptr<TMessages> sounds = msgui::OpenCatalogue(kSoundCatalogue);
  if (sounds->Status != kMsgOpen) return false;
  if (n < sounds->Count) {
    const std::string name = msgui::Text(*sounds, n);
    return PlaySoundFile(name.c_str(), flags);
  }
  if (Designer()) {
    const std::string text = msgui::Text(*sounds, 2), caption = msgui::Text(*sounds, 0);
    plat::MessageBoxA(nullptr, text.c_str(), caption.c_str(), plat::MB_ICONERROR);
  }
  return false;
}
