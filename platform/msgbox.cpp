/*
 * Sends message boxes through one hook shared by the whole process, which starts as a writer to
 * standard error. Replacing it hands the old one back, so a MessageBoxRecorder can reinstall it
 * when it ends.
 */
#include "platform/msgbox.h"

#include <cstdio>
#include <utility>

namespace plat {
namespace {

int stderrBox(const char* text, const char* caption, uint32_t /*type*/) {
  std::fprintf(stderr, "%s: %s\n", caption, text);
  std::fflush(stderr);
  return IDOK;
}

MessageBoxHook& currentHook() {
  static MessageBoxHook hook = stderrBox;
  return hook;
}

}  // namespace

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook) {
  MessageBoxHook old = std::move(currentHook());
  currentHook() = hook ? std::move(hook) : MessageBoxHook(stderrBox);
  return old;
}

int MessageBoxA(void* /*owner*/, const char* text, const char* caption, uint32_t type) {
  return currentHook()(text ? text : "", caption ? caption : "", type);
}

MessageBoxRecorder::MessageBoxRecorder(int answer) : answer_(answer) {
  // The hook captures this, so nested recorders must end in the reverse order of their creation.
  previous_ = SetMessageBoxHook([this](const char* text, const char* caption, uint32_t type) {
    boxes_.push_back(Box{text, caption, type});
    return answer_;
  });
}

MessageBoxRecorder::~MessageBoxRecorder() { SetMessageBoxHook(std::move(previous_)); }

}  // namespace plat
