// The course driver: one learner's course run through the questions of the
// first step, without widgets. The main window owns one CourseDriver and
// gives it a CoursePort, through which the driver shows questions, boxes,
// results and explanations; tests give it a recording port.
//
// Progress lives in the learner's record (User), the course record (Log:
// per-question results, written to the score file), the history file (one
// line per evaluation) and the scene context files.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "isam/records.h"

class TBFile;
class TMessages;
class ioIsam;
class rmIsam;

// The course record of one run.
struct UserLog {
  static constexpr int kEntries = 1024;
  int32_t StepQuestions[2] = {0, 0};
  int32_t StepState[2] = {0, 0};     // 0 open, -1 left
  int32_t Result[kEntries];          // points won; -1 not yet evaluated
  int32_t Possible[kEntries] = {};
  int32_t Reserved[kEntries] = {};
  int32_t Seconds[kEntries] = {};
  int32_t Showings[kEntries] = {};
  int32_t LevelAt[kEntries] = {};
  UserLog();
};

// The score file of N questions: 16 + 24 * N bytes, little-endian.
constexpr size_t ScoreFileSize(int32_t n) { return 16 + 24 * size_t(n); }
static_assert(ScoreFileSize(3) == 88, "score file of three questions is 88 bytes");
static_assert(sizeof(int32_t) == 4, "score entries are 32-bit");

// The state of the question on show.
struct QuestionState {
  int32_t StepQuestions = 0;
  int32_t RightAnswer = 0;
  int32_t ChosenAnswer = 0;
  int32_t PageRef = 0;
  char Topic[24] = "-";
  int32_t HistoryTag = 0;
  int32_t Points = 0;
  int32_t PenaltyRate = 0;
  int32_t PenaltyAllowance = 0;
  int32_t ChoicePoints = 0;
  int32_t FullPoints = 0;
  char Scene[21] = "-";
  char ChoiceText[21] = "-";
  uint32_t VersionHi = 0, VersionLo = 0;
  uint8_t NoHistory = 0;
  // Whether this showing may still book the question's possible points
  // (false once they were booked, also in an earlier run) and may still
  // book points won (false for a question already answered).
  bool MayBook = true;
  bool MayWin = true;
};

// What a question shows.
struct QuestionView {
  std::string Text;                  // mark-up not parsed
  bool MultipleChoice = false;
  std::vector<std::string> Answers;  // at most six
  std::string Control;               // the control line as it stands
  std::string CataloguePath;
};

// The results of a control line: the number of fields read (8 when
// complete), or -1 for a complete line whose scene or topic is too long
// or not a plain name, or whose version is not this format's.
int ParseControlLine(const std::string& line, QuestionState* q);

// Directory= as content paths take it: with one final separator (none
// when it is empty), however many it was given with.
std::string ContentDirectory();

// The outside world of a course run.
class CoursePort {
 public:
  virtual ~CoursePort() = default;
  // The program's message box; its modal result.
  virtual int Box(const std::string& text, const std::string& caption, int buttons, int icon) = 0;
  virtual void SystemBox(const std::string& text, int code) = 0;
  virtual void Sound(int number) = 0;
  virtual void TraceLine(const std::string& line) = 0;
  // The question panel with its labels and buttons (the catalogue is open
  // for the mark-up).
  virtual void ShowQuestion(TMessages& catalogue, const QuestionView& view) = 0;
  // Starts the question's scene ("-": none); the port answers with
  // SceneEnded once it has finished.
  virtual void RunScene(const std::string& name) = 0;
  virtual void ShowStatus(const std::string& text) = 0;
  // The simple status text (uploads, failed saves).
  virtual void StatusText(const std::string& text) = 0;
  // The result line of an evaluation, in the colour given (0xBBGGRR).
  virtual void ResultLine(const std::string& text, uint32_t colour) = 0;
  // Colours Label d red after a wrong or right answer.
  virtual void MarkAnswer(int d) = 0;
  // The explanation of answer d in the bubble (mark-up not parsed).
  virtual void ShowExplanation(TMessages& catalogue, const std::string& text,
                               const std::string& position) = 0;
  // The box of a scene answer (silent): the scene's text, the caption, the
  // icon; designer mode adds the detail.
  virtual void SceneBox(const std::string& caption, int icon, const std::string& detail) = 0;
  // The scene engine's measurement counter.
  virtual int32_t Measurements() = 0;
  // A multiple-choice answer was evaluated: Next is enabled.
  virtual void AnswerTaken() = 0;
  // The run is over; the port returns to the user browser.
  virtual void RunEnded() = 0;
  // The scene's state to and from a context file; false when it failed.
  virtual bool SaveContext(const std::string& path) = 0;
  virtual bool LoadContext(const std::string& path) = 0;
  // Resets the scene engine with a white background (a question shown anew).
  virtual void ResetScene() = 0;
};

class CourseDriver {
 public:
  explicit CourseDriver(CoursePort& port);
  ~CourseDriver();

  // Set by the program before a run.
  TMessages* Common = nullptr;
  uint32_t CommonKey = 0;
  ioIsam* GroupTable = nullptr;
  ioIsam* UserTable = nullptr;
  TBFile* HistoryFile = nullptr;
  rmIsam* Server = nullptr;          // null: no data server
  std::string ProductName;
  std::string DataDir;               // the product's data directory (DOS form)
  bool ReadOnly = false;             // the program runs from a CD-ROM
  std::function<int32_t()> Now;      // seconds since 1970

  // The learner's record, the group's record, the run's course record.
  UserRec User;
  GroupRec Group;
  std::unique_ptr<UserLog> Log;
  QuestionState Question;

  bool Running() const { return Log != nullptr; }
  // The run of the learner tag (group * 256 + user). False when it did not
  // start (a box said why).
  bool StartCourse(int tag);
  void PrepareSteps();
  // The next question, or the end of the course.
  void NextQuestion();
  // The chosen answer (Question.ChosenAnswer) of the question on show.
  void EvaluateAnswer();
  // Moves the position back by count questions; with reload the question is
  // shown anew.
  void StepBack(int count, bool reload);
  // Stop (confirmed): books an open question, frees the course record,
  // uploads the score and history files.
  void Stop(bool questionOpen);
  // The window closes during a run.
  void Close(bool questionOpen);

  bool SaveUserRecord();
  bool SaveScore();
  bool RestoreScore();
  void SaveContext();
  void LoadContext();

  // Paths of the learner's files.
  std::string ScorePath() const;
  std::string HistoryPath() const;
  std::string UserContextPath() const;
  std::string QuestionContextPath(int step, int question) const;
  std::string StepCataloguePath(int step, int level) const;
  // The directory of the USERS table (drive and directory).
  std::string UserDir() const;

  // The entry of the question on show, or -1 when out of range.
  int Entry() const;
  // Opens a step catalogue (key word and check modulus the COMMON key);
  // null when it does not open.
  std::unique_ptr<TMessages> OpenStep(int step, int level, std::string* path) const;
  // The question count of a catalogue, bounded to the score file's range.
  int32_t QuestionCountOf(TMessages& catalogue, const std::string& path);

 private:
  void LeaveOpenQuestion();
  std::string Text(uint32_t n);
  void EndCourse();
  void RandomStep();
  void Upload(const std::string& path);
  void SaveBox(const char* how, const std::string& path, const char* trace);
  bool Saving() const;
  bool WriteHistory();

  CoursePort& port_;
  bool restored_ = false;
};
