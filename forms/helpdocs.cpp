/*
 * Finds a help document beside the program, starts a PDF viewer on it and later recognises that
 * viewer by its title. TopicsClick and InfoTextMouseDown build a DOS path from configured names,
 * check it and pass it to RunViewer, which does the starting and reports a failure.
 * InfoTextMouseDown and CloseViewer both take the title from TopicTitle, so Common has to give the
 * same text at both times for an open viewer to be found again.
 */
#include "forms/helpdocs.h"

#include <cerrno>

#include "core/appflags.h"
#include "core/config.h"
#include "core/logerr.h"
#include "forms/plainname.h"
#include "messages/tmessages.h"
#include "messages/ui/box_catalogue.h"
#include "messages/ui/msgbox.h"
#include "platform/dospath.h"
#include "platform/gui/image.h"
#include "platform/msgbox.h"

namespace {

constexpr size_t kTitleMax = 127;

bool Designer() { return (AppFlags & kFlagDesigner) != 0; }

}  // namespace

THelpDocs::THelpDocs(plat::ViewerTable* viewers) : FindViewer(plat::FindPdfViewer) {
  // A table of its own is made just when none is passed in; a passed table stays the caller's and
  // must outlive this object. viewers_ points to the one in use either way.
  if (!viewers) {
    own_ = std::make_unique<plat::ViewerTable>();
    viewers = own_.get();
  }
  viewers_ = viewers;
}

THelpDocs::~THelpDocs() = default;

const char* THelpDocs::StartErrorText(int err) {
  switch (err) {
    case ENOENT: return "Path or file name not found";
    case ENOMEM: return "Not enough memory";
    case EINVAL: return "Invalid argument";
    case E2BIG: return "Arg list too long";
    case ENOEXEC: return "Exec format error";
    default: return "Unknown error";
  }
}

std::string THelpDocs::TopicTitle(const std::string& topic) {
  return Common ? msgui::Text(*Common, 54, topic) : topic;
}

std::string THelpDocs::ProgramDir() const {
  // The directory part has to end in a backslash, since callers append "MSG\\" to it directly.
  const plat::DosParts p = plat::SplitDos(plat::ProgramPath());
  return p.drive + p.dir;
}

int THelpDocs::ShowBox(const std::string& text, const std::string& caption, int icon) {
  // A box that is already showing a message is not used a second time; a temporary one takes its
  // place.
  if (Box && !Box->Busy()) return Box->MessageBox(text.c_str(), caption.c_str(), 3, uint16_t(icon));
  TWinBox box;
  return box.MessageBox(text.c_str(), caption.c_str(), 3, uint16_t(icon));
}

int THelpDocs::RunViewer(const plat::ViewerCommand& program, const std::string& document,
                         const std::string& title) {
  const std::string argument = plat::HostPath(document);
  if (Designer()) ShowBox("arg: " + argument, program.Program(), kIconInformation);
  const int err = viewers_->Open(program.Arguments(argument), title);
  if (err != 0) {
    ShowBox(StartErrorText(err), Common ? msgui::Text(*Common, 76) : std::string(), kIconError);
    return err;
  }
  // The repaint is asked for after a successful start; a failed one has returned above.
  if (Repaint) Repaint();
  return 0;
}

void THelpDocs::TopicsClick() {
  const plat::DosParts p = plat::SplitDos(plat::ProgramPath());
  const std::string language = AppConfig.Get(kCfgLanguage);
  if (!IsPlainName(language) || !IsPlainName(p.name)) return;
  const std::string document = p.drive + p.dir + "MSG\\" + language + "\\" + p.name + ".PDF";
  // A missing document is passed over silently here, unlike in InfoTextMouseDown, which shows the
  // path in designer mode.
  if (!gui::FileExists(document)) return;
  plat::ViewerCommand viewer;
  if (FindViewer && FindViewer(&viewer) && !viewer.empty()) RunViewer(viewer, document, p.name + ".PDF");
}

void THelpDocs::InfoTextMouseDown(const std::string& topic) {
  if (topic == "-") return;
  const std::string title = TopicTitle(topic);
  if (FindViewerWindow(title) >= 0) return;  // already open
  const std::string language = AppConfig.Get(kCfgLanguage), unit = AppConfig.Get(kCfgUnit);
  const std::string document =
      ProgramDir() + "MSG\\" + language + "\\COMMON\\" + unit + "\\" + topic + ".PDF";
  // Names from content and configuration stay inside the documents' tree.
  const bool plain = IsPlainName(language) && IsPlainName(unit) && IsPlainName(topic);
  if (plain && gui::FileExists(document)) {
    plat::ViewerCommand viewer;
    // With the document present but no viewer found, the user at least gets to see its path.
    if (FindViewer && FindViewer(&viewer) && !viewer.empty())
      RunViewer(viewer, document, title);
    else
      plat::MessageBoxA(nullptr, document.c_str(), "", plat::MB_ICONINFORMATION);
    return;
  }
  if (Designer()) plat::MessageBoxA(nullptr, document.c_str(), title.c_str(), plat::MB_ICONINFORMATION);
}

int THelpDocs::FindViewerWindow(const std::string& text) {
  // Both sides are cut to 127 bytes, so a title of 200 bytes still matches itself. An empty text
  // is contained in whatever title comes first and gives position 0 when a viewer is listed.
  const std::string wanted = plat::AsciiLower(text.substr(0, kTitleMax));
  const bool trace = (AppFlags & kFlagTrace) && Trace;
  const std::vector<std::string> titles = viewers_->Titles();
  int counter = 0;
  for (size_t i = 0; i < titles.size(); ++i) {
    const std::string title = titles[i].substr(0, kTitleMax);
    if (trace) Trace->Printf("#scan %2d: %s %s", counter++, wanted.c_str(), title.c_str());
    if (plat::AsciiLower(title).find(wanted) != std::string::npos) return int(i);
  }
  return -1;
}

void THelpDocs::CloseViewer(const std::string& topic) {
  if (topic == "-") return;
  // The position counts into the list of titles just read, so it is used at once and not kept.
  const int at = FindViewerWindow(TopicTitle(topic));
  if (at >= 0) viewers_->Close(at);
}
