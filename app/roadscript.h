// RoadScript: a scripted run of the program. A road script is a text file
// of steps, one a line ('#' starts a comment), that the program carries out
// on its own windows from a timer, each step once what it needs is on the
// screen; every step done is printed on standard output as "road: <step>".
// The whole script has a time bound: when it runs out the program ends at
// once with exit code 3, naming the step it waited on.
//
// Steps:
//   wait MS              let MS milliseconds pass
//   learner NAME         pick the learner NAME in the user browser
//   type FORM TEXT       type TEXT into the dialog FORM (EditView, Passwd), OK
//   box [BUTTON [TEXT]]  answer the message box shown (its default button or
//                        BitBtn1/2/3); with TEXT the box must contain it
//   answer N             press answer button N once it is enabled
//   choose CAPTION       choose CAPTION in a scene object's pop-up menu
//   next | stop | prev   press Next, Stop or Prev once enabled
//   status TEXT          wait until the status bar holds TEXT
//   shot FILE            write the main window's picture (or the user
//                        browser's, while it is shown) into FILE (PNG);
//                        during a run once the question's scene has ended
//   quit                 close the main window
//   clock TIME           fix the program's clock at TIME, "YYYY-MM-DD
//                        HH:MM:SS" in UTC: from then on it stands but for
//                        the advance steps
//   advance SECONDS      move the fixed clock on (0 to 86400 seconds)
#pragma once

#include <QObject>
#include <QTimer>

#include <string>
#include <vector>

class RoadScript : public QObject {
 public:
  // Reads the script; false (and a message on standard error naming file
  // and line) when it cannot be read or holds an unknown step.
  bool Load(const std::string& path);
  // Starts stepping on the running application; seconds bounds the run.
  void Start(int seconds);
  // Where "shot" writes a relative file name (default: the working folder).
  void SetShotDir(const std::string& dir) { shotDir_ = dir; }
  // True when the script ran to its end.
  bool Finished() const { return next_ >= steps_.size(); }

 private:
  struct Step {
    int line = 0;
    std::string verb;
    std::vector<std::string> args;  // the first word, then the rest
    std::string text;               // the whole line
  };
  void Tick();
  // True when the step was carried out now.
  bool Try(const Step& s);

  std::string path_;
  std::string shotDir_;
  std::vector<Step> steps_;
  size_t next_ = 0;
  qint64 waitUntil_ = 0;
  QTimer timer_;
  QTimer bound_;
};
