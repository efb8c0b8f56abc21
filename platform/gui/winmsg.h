// The program's own window messages.
//
// They are delivered as direct calls on the GUI thread: SendNotifyMessage
// runs the target's handler at once, before it returns. Both parameters of
// these messages are always 0; what a message carries is left in the Tag of
// the form or image that sends it.
#pragma once

namespace gui {

constexpr int WM_USER = 0x0400;
constexpr int WM_SCENECHOICE = WM_USER;     // a scene pop-up menu item was picked
constexpr int WM_SCENEEND = WM_USER + 1;    // the question's scene script has finished
constexpr int WM_USERCHOSEN = WM_USER + 2;  // a learner was chosen and confirmed

// A window that takes the program's messages.
class MessageTarget {
 public:
  virtual ~MessageTarget() = default;
  // Handles one message.
  virtual void WindowMessage(int msg) = 0;
};

// Runs target's handler at once; a null target is ignored.
inline void SendNotifyMessage(MessageTarget* target, int msg) {
  if (target) target->WindowMessage(msg);
}

}  // namespace gui
