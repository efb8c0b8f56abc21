/*
 * Adapts the program's configuration, product data, option bits, trace log and message catalogues
 * to the interfaces that the scene engine calls. Null C strings become empty strings on the way
 * out. The VTE catalogue is opened once, in the constructor, and kept, while a script's own
 * catalogue is opened anew on each Read.
 */
#include "scene/vte_program.h"

#include "core/appflags.h"
#include "core/config.h"
#include "core/logerr.h"
#include "core/product.h"
#include "messages/tcrypt.h"
#include "messages/tmessages.h"

namespace scene {

std::string ProgramEnv::Config(int i) {
  const char* v = AppConfig.Get(i);
  return v ? v : "";
}

std::string ProgramEnv::DataDir() {
  if (!AppProduct || AppProduct->DataDir.Count == 0) return "";
  const char* d = AppProduct->DataDir.Get(0);
  return d ? d : "";
}

uint32_t ProgramEnv::Flags() { return AppFlags; }

void LogerrTrace::Line(const std::string& text) {
  if (log_) log_->Printf("%s", text.c_str());
}

namespace {

// The argument formats of VTE messages 0 to 11.
const char* kVteFormats[] = {"", "", "", "", "%s %d %s %d", "%s %d %s %s %d", "%d %s %s %d",
                             "%d %s %s %d", "", "", "", "", nullptr};

}  // namespace

CatalogueTexts::CatalogueTexts(const std::string& language, uint32_t commonVersion,
                               uint32_t commonKey, bool designer)
    : commonKey_(commonKey), designer_(designer) {
  const std::string path = "MSG\\" + language + "\\VTE.MSG";
  vte_ = std::make_unique<TMessages>(path.c_str(), 0);
  vte_->Verbose = designer ? 1 : 0;
  // The version word is split into major and minor bytes: 0x0203 is checked as 2 and 3.
  vte_->CheckVersion(int32_t((commonVersion >> 8) & 0xFF), int32_t(commonVersion & 0xFF));
  vte_->CheckModulus = uint32_t(ScramblerKey());
  vte_->SetFormats(kVteFormats);
}

CatalogueTexts::~CatalogueTexts() = default;

std::string CatalogueTexts::Vte(int n, const std::vector<SceneArg>& args) {
  std::vector<MsgArg> list;
  for (const SceneArg& a : args) {
    if (a.isText) list.emplace_back(a.text.c_str());
    else list.emplace_back(a.number);
  }
  // A null entry closes the list, but the count passed below leaves it out.
  list.emplace_back(nullptr);
  const char* t = vte_->GetTextArgs(uint32_t(n), list.data(), uint32_t(args.size()));
  return t ? t : "";
}

bool CatalogueTexts::Read(const std::string& path, int n, std::string& text) {
  TMessages cat(path.c_str(), 0);
  cat.Key = commonKey_;
  cat.Verbose = designer_ ? 1 : 0;
  // On failure text keeps its old value. In an open catalogue a null message still counts as read
  // and gives an empty text.
  if (cat.Status != kMsgOpen) return false;
  const char* t = cat.GetText(uint32_t(n));
  text = t ? t : "";
  return true;
}

}  // namespace scene
