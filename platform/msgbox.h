// MessageBoxA as a replaceable hook.
//
// The default hook writes the box to standard error and answers IDOK: right
// for tools and for anything that runs before a window exists. The GUI
// installs a real box; tests install a MessageBoxRecorder.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace plat {

enum : uint32_t {
  MB_OK = 0x0,
  MB_OKCANCEL = 0x1,
  MB_YESNO = 0x4,
  MB_ICONERROR = 0x10,
  MB_ICONQUESTION = 0x20,
  MB_ICONWARNING = 0x30,
  MB_ICONINFORMATION = 0x40,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

// text, caption, type -> the button pressed (IDOK...).
using MessageBoxHook = std::function<int(const char* text, const char* caption, uint32_t type)>;

// Installs a hook (an empty one restores the default); returns the old one.
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);

// Shows a box through the installed hook. `owner` is accepted and unused.
// Null texts are shown as empty ones.
int MessageBoxA(void* owner, const char* text, const char* caption, uint32_t type);

// Records every box while it lives and answers with `answer`; restores the
// previous hook when destroyed.
class MessageBoxRecorder {
 public:
  struct Box {
    std::string text;
    std::string caption;
    uint32_t type;
  };
  explicit MessageBoxRecorder(int answer = IDOK);
  ~MessageBoxRecorder();
  MessageBoxRecorder(const MessageBoxRecorder&) = delete;
  MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

  const std::vector<Box>& boxes() const { return boxes_; }
  void clear() { boxes_.clear(); }
  void setAnswer(int answer) { answer_ = answer; }

 private:
  std::vector<Box> boxes_;
  int answer_;
  MessageBoxHook previous_;
};

}  // namespace plat
