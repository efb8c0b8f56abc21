/*
 * Opens message catalogues and hands out their texts as owned strings, converts such texts to Qt
 * strings, and reads the language and designer settings.
 */
#include "messages/ui/box_catalogue.h"

#include "core/appflags.h"
#include "core/config.h"
#include "messages/tcrypt.h"

namespace msgui {

std::unique_ptr<TMessages> OpenCatalogue(const std::string& dosPath, bool checked) {
  auto c = std::make_unique<TMessages>(dosPath.c_str(), 0);
  if (checked) c->CheckModulus = uint32_t(ScramblerKey());
  return c;
}

std::string Text(TMessages& catalogue, uint32_t n) {
  // The pointer leads into the catalogue's shared buffer, so the text is copied before another
  // request can overwrite it.
  const char* t = catalogue.GetText(n);
  return t ? t : "";
}

std::string Text(TMessages& catalogue, uint32_t n, const std::string& arg) {
  const char* t = catalogue.GetText(n, arg.c_str());
  return t ? t : "";
}

QString ToQt(const std::string& text) {
  QString utf8 = QString::fromUtf8(text.data(), int(text.size()));
  // A lone byte E9 decodes to the replacement character, so the whole text is read again as
  // Latin-1.
  if (!utf8.contains(QChar::ReplacementCharacter)) return utf8;
  return QString::fromLatin1(text.data(), int(text.size()));
}

std::string Language() { return AppConfig.Get(kCfgLanguage); }

bool DesignerMode() { return (AppFlags & kFlagDesigner) != 0; }

}  // namespace msgui
