// The system's task bar, which the program hides while its window shows on
// a screen too small for both. The desktop offers the program no task bar
// of its own to hide: Find gives none and nothing changes. Tests install a
// FakeTaskBar.
#pragma once

#include <string>
#include <vector>

namespace plat {

class TaskBar {
 public:
  virtual ~TaskBar() = default;
  // The task bar window, null when there is none.
  virtual void* Find() = 0;
  virtual void Hide(void* window) = 0;
  // Shows it again without taking the focus.
  virtual void ShowNoActivate(void* window) = 0;
};

class DesktopTaskBar : public TaskBar {
 public:
  void* Find() override { return nullptr; }
  void Hide(void*) override {}
  void ShowNoActivate(void*) override {}
};

// A task bar that is there; records "hide" and "show" in order.
class FakeTaskBar : public TaskBar {
 public:
  std::vector<std::string> calls;
  void* Find() override { return this; }
  void Hide(void*) override { calls.push_back("hide"); }
  void ShowNoActivate(void*) override { calls.push_back("show"); }
};

// The task bar in use: the desktop's until one is set; nullptr returns to
// it. Returns the old one.
TaskBar& CurrentTaskBar();
TaskBar* SetTaskBar(TaskBar* taskBar);

}  // namespace plat
