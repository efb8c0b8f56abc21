// THelpDocs: the help documents of the main window. The Help/Topics menu
// opens the product's general document, a click on the explanation bubble
// the document of the current question's topic; each opens in the
// desktop's PDF viewer, started by the program and remembered with the
// title it was opened for, so that a topic is not opened twice and its
// viewer is closed when the learner leaves the question.
//
// Documents lie beside the program:
//   MSG\<language>\<program name>.PDF             the general document
//   MSG\<language>\COMMON\<unit>\<topic>.PDF      a topic's document
// The main window owns one THelpDocs, points Common, Trace and Box at its
// own objects and calls TopicsClick, InfoTextMouseDown(topic) and
// CloseViewer(topic) (on Next, Prev, Stop and when it closes).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/viewer.h"

class TLogerr;
class TMessages;
class TWinBox;

class THelpDocs {
 public:
  // viewers: the table viewers are started through; null: one of its own
  // over the program's spawner.
  explicit THelpDocs(plat::ViewerTable* viewers = nullptr);
  ~THelpDocs();
  THelpDocs(const THelpDocs&) = delete;
  THelpDocs& operator=(const THelpDocs&) = delete;

  // Help/Topics: the general document, when it exists and a viewer is found.
  void TopicsClick();
  // A click on the explanation bubble: the topic's document, unless the
  // question has no topic ("-") or its viewer is already open.
  void InfoTextMouseDown(const std::string& topic);
  // Starts a viewer on a document (DOS path) and remembers it under the
  // title; the document is handed over as one argument, as it stands.
  // Returns 0 or the errno of the failed start (then a box shows the text
  // of StartErrorText).
  int RunViewer(const plat::ViewerCommand& program, const std::string& document, const std::string& title);
  // Position of the first of our running viewers whose title contains the
  // text (at most 127 characters) ignoring case, or -1. With tracing on,
  // each viewer looked at gives a "#scan" line in Trace.
  int FindViewerWindow(const std::string& text);
  // Ends the viewer of a topic, when one of ours is open; nothing for "-".
  void CloseViewer(const std::string& topic);

  // The title of a topic's viewer: COMMON 54 with the topic.
  std::string TopicTitle(const std::string& topic);
  // The text shown when a viewer cannot be started, by errno.
  static const char* StartErrorText(int err);

  // Set by the main window.
  TMessages* Common = nullptr;  // the COMMON catalogue
  TLogerr* Trace = nullptr;     // the trace file; null: no trace
  TWinBox* Box = nullptr;       // the program's message box; null: a temporary one
  std::function<void()> Repaint;  // the main window repaints itself
  // Finds the PDF viewer (plat::FindPdfViewer unless replaced).
  std::function<bool(plat::ViewerCommand*)> FindViewer;

  plat::ViewerTable& Viewers() { return *viewers_; }

 private:
  int ShowBox(const std::string& text, const std::string& caption, int icon);
  std::string ProgramDir() const;

  std::unique_ptr<plat::ViewerTable> own_;
  plat::ViewerTable* viewers_;
};
