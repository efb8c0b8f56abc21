// The course driver: start of a run, questions, evaluation, moving back,
// Stop and the end of the course.
#include "app/course.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <algorithm>
#include <climits>

#include <unistd.h>

#include "app/contentname.h"
#include "app/programclock.h"
#include "core/appflags.h"
#include "core/bfile.h"
#include "core/config.h"
#include "core/strutil.h"
#include "isam/ioisam.h"
#include "isam/rmisam.h"
#include "messages/tmessages.h"
#include "platform/dospath.h"
#include "platform/net/socketerror.h"
#include "platform/winerror.h"

namespace {

// The result is cut at 1023 characters, since vsnprintf keeps the last place of buf for the
// terminator.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  return buf;
}

// There is at least one part: an empty text gives one empty part, and "a##b" split at "#" gives
// "a", "" and "b". sep must not be empty, or the search would never advance.
std::vector<std::string> Split(const std::string& text, const std::string& sep) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (;;) {
    const size_t at = text.find(sep, from);
    if (at == std::string::npos) {
      parts.push_back(text.substr(from));
      return parts;
    }
    parts.push_back(text.substr(from, at - from));
    from = at + sep.size();
  }
}

// A multiple-choice question: its answers message starts with an empty line.
bool IsMultipleChoice(TMessages& catalogue, int32_t q) {
  // Question q owns the messages 4q-4 to 4q-1, so q must be 1 or more; question 3 has its answers
  // in message 9. A missing message counts as multiple choice too, as it splits into one empty
  // line.
  const char* a = catalogue.GetText(uint32_t(4 * q - 3));
  const std::vector<std::string> lines = Split(a ? a : "", "\n");
  return lines.empty() || lines[0].empty();
}

// Whether a file is there (DOS-form path).
bool FileThere(const std::string& dosPath) { return ::access(plat::HostPath(dosPath).c_str(), F_OK) == 0; }

// A number option: its part before a "#", 0 when it is not a number.
int NumberOption(int key) {
  const char* v = AppConfig.Get(key);
  return v ? std::atoi(v) : 0;
}

// 0 stands for no fixed level, and callers use it as a yes or no; a number outside the allowed
// range is treated the same way.
int FixedLevel() {
  const int l = NumberOption(kCfgLevel);
  return l >= kMinLevel && l <= kMaxLevel ? l : 0;
}

// -1 means no limit. NextQuestion leaves a step when the countdown is 0, and EvaluateAnswer counts
// down from positive values only, so -1 never gets there.
int EvaluateCount() {
  const int e = NumberOption(kCfgEvaluate);
  return e > 0 ? e : -1;
}

// The start step of Start= (field 0); empty, 0 or less count as 1, and
// only steps 1 and 2 exist.
int StartStepOption() {
  const std::string v = AppConfig.Get(kCfgStart) ? AppConfig.Get(kCfgStart) : "";
  const int s = std::atoi(v.substr(0, v.find('#')).c_str());
  return s < 1 ? 1 : (s > 2 ? 2 : s);
}

// Whether field 2 of Start= begins with "X".
bool StartEndsCourse() {
  const std::string v = AppConfig.Get(kCfgStart) ? AppConfig.Get(kCfgStart) : "";
  const std::vector<std::string> f = Split(v, "#");
  return f.size() > 2 && !f[2].empty() && f[2][0] == 'X';
}

}  // namespace

// Directory= with at most one final separator added.
std::string ContentDirectory() {
  std::string d = AppConfig.Get(kCfgDirectory) ? AppConfig.Get(kCfgDirectory) : "";
  while (d.size() > 1 && d.back() == '\\' && d[d.size() - 2] == '\\') d.pop_back();
  // An empty option stays empty, since a lone separator would name the root folder.
  if (!d.empty() && d.back() != '\\') d += '\\';
  return d;
}

namespace {

std::string DirectoryValue() {
  return AppConfig.Get(kCfgDirectory) ? AppConfig.Get(kCfgDirectory) : "";
}

// Lowest byte first, whatever the machine's own order: 258 becomes 02 01 00 00. The shifts work on
// the unsigned value, so -1 is written as four FF bytes and GetLE turns them back into -1.
void PutLE(std::string& out, int32_t v) {
  const uint32_t u = uint32_t(v);
  for (int i = 0; i < 4; ++i) out += char((u >> (8 * i)) & 0xFF);
}

int32_t GetLE(const unsigned char* p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// a + b kept within the 32-bit range (stored numbers may be anything).
void AddTo(int32_t& a, int64_t b) {
  // The sum is made in 64 bits, so INT32_MAX plus 1 is seen as too large and stays INT32_MAX
  // instead of overflowing.
  const int64_t v = int64_t(a) + b;
  a = int32_t(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, v)));
}

}  // namespace

UserLog::UserLog() {
  // -1 means that the question was never booked, which is not the same as 0, an answer that won
  // nothing. NextQuestion and StepBack rely on the difference.
  for (int32_t& r : Result) r = -1;
}

// Gives the number of fields read, 8 for a whole line, or -1 for a line refused in spite of its 8
// fields. In K[1100:100] BR2 PT10 LDEintro F3 P12:[basics], answer 2 is right and worth 10 points,
// the scene is intro, the tag 3 and the page 12. Numbers read before a mismatch are stored even
// when the line fails; scene and topic are stored after all tests.
int ParseControlLine(const std::string& line, QuestionState* q) {
  unsigned long hi = 0, lo = 0;
  int right = 0, points = 0, tag = 0, page = 0;
  // Each buffer has room for one character more than a valid name, so a name that is one too long
  // is noticed and not cut to fit.
  char scene[22] = "-", topic[25] = "-";
  const int n = std::sscanf(line.c_str(), "K[%lX:%lX] BR%d PT%d LDE%21s F%d P%d:[%24[^]]", &hi, &lo,
                            &right, &points, scene, &tag, &page, topic);
  if (n >= 1) q->VersionHi = uint32_t(hi);
  if (n >= 2) q->VersionLo = uint32_t(lo);
  if (n >= 3) q->RightAnswer = right;
  if (n >= 4) q->Points = points;
  if (n >= 6) q->HistoryTag = tag;
  if (n >= 7) q->PageRef = page;
  // sscanf gives a negative count for an empty line; it becomes 0 because -1 is kept for a refused
  // line.
  if (n < 8) return n < 0 ? 0 : n;
  // A scene name of more than 20 characters, a topic of more than 23, a
  // name that is not plain or another format version is not this
  // program's line.
  if (std::strlen(scene) > 20 || std::strlen(topic) > 23) return -1;
  if (!IsContentName(scene) || !IsContentName(topic)) return -1;
  if (hi != 0x1100 || lo != 0x100) return -1;
  std::memcpy(q->Scene, scene, sizeof q->Scene);
  std::memcpy(q->Topic, topic, sizeof q->Topic);
  return 8;
}

CourseDriver::CourseDriver(CoursePort& port)
    : User(UserRec::Template()), Group(GroupRec::Template()), port_(port) {
  Now = [] { return int32_t(ProgramClock::Now()); };
}

CourseDriver::~CourseDriver() = default;

std::string CourseDriver::Text(uint32_t n) {
  const char* t = Common ? Common->GetText(n) : nullptr;
  return t ? t : "";
}

// Guards the learner record, the score, the context, the history file and the uploads. When it is
// false, SaveUserRecord and SaveScore write nothing and still report success.
bool CourseDriver::Saving() const { return !(AppFlags & kFlagPresetUser) && !ReadOnly; }

std::string CourseDriver::UserDir() const {
  if (!UserTable) return ".";
  return std::string(UserTable->Drive) + UserTable->Dir;
}

std::string CourseDriver::ScorePath() const {
  return Format(NameTable[28], UserDir().c_str(), int(User.UserId), int(User.GroupId));
}
// The group table's folder comes first, so the history can lie in another folder than the score,
// which goes by the learner table.
std::string CourseDriver::HistoryPath() const {
  const ioIsam* t = GroupTable ? GroupTable : UserTable;
  const std::string dir = t ? std::string(t->Drive) + t->Dir : ".";
  return Format(NameTable[29], dir.c_str(), int(User.UserId), int(User.GroupId));
}
std::string CourseDriver::UserContextPath() const {
  return Format(NameTable[30], DataDir.c_str(), int(User.UserId), int(User.GroupId));
}
// Unlike UserContextPath this takes no learner or group number, so the context belongs to the
// question and is shared between learners.
std::string CourseDriver::QuestionContextPath(int step, int question) const {
  return Format(NameTable[31], DataDir.c_str(), ContentDirectory().c_str(), step, question, 1);
}
std::string CourseDriver::StepCataloguePath(int step, int level) const {
  return Format(NameTable[kNameStepSource], AppConfig.Get(kCfgLanguage), ContentDirectory().c_str(), step,
                level);
}

// All steps share one table in the log: with 20 questions before this step, its question 3 has
// entry 22. -1 means that there is no entry, as before the first question of a course, and callers
// test for it before indexing.
int CourseDriver::Entry() const {
  const int i = User.QuestionBase + User.QuestionNo - 1;
  return i >= 0 && i < UserLog::kEntries ? i : -1;
}

// path is set even when the catalogue does not open and the result is null, so callers can name
// the file in their message. The level is part of the path, so a change of User.Level leads to
// another catalogue.
std::unique_ptr<TMessages> CourseDriver::OpenStep(int step, int level, std::string* path) const {
  *path = StepCataloguePath(step, level);
  auto m = std::make_unique<TMessages>(path->c_str(), 0);
  if (m->Status != kMsgOpen) return nullptr;
  m->Key = CommonKey;
  m->CheckModulus = CommonKey;
  const char* unitText = Common ? Common->GetText(101) : nullptr;
  const std::string unit = unitText ? unitText : "";
  m->UnitIndex = unit == (AppConfig.Get(kCfgUnit) ? AppConfig.Get(kCfgUnit) : "") ? 0 : 1;
  return m;
}

int32_t CourseDriver::QuestionCountOf(TMessages& catalogue, const std::string& path) {
  // Four messages make a question and a remainder is dropped: 42 messages give 10 questions.
  int32_t n = int32_t(catalogue.Count / 4);
  if (n > kMaxQuestionCount) {
    port_.SystemBox(path + ": more than 1023 questions; the first 1023 are used", plat::ERROR_INVALID_DATA);
    n = kMaxQuestionCount;
  }
  return n;
}

// tag holds the learner in its lowest byte and the group in the next: 0x0305 is learner 5 of group
// 3. False comes back before a new log is made, when the learner is not found or the server
// refuses. True means that the run was set up, even if NextQuestion ended the course at once.
bool CourseDriver::StartCourse(int tag) {
  // 1, 2. The records.
  User.GroupId = (tag >> 8) & 0xFF;
  User.UserId = tag & 0xFF;
  Group = GroupRec::Template();
  Group.GroupId = User.GroupId;
  if (GroupTable) {
    GroupTable->Key.SetLayout(0);
    // The record is read into a copy, so a group that is not found leaves Group as the template
    // with its number, and the run goes on. A missing learner ends the start instead.
    GroupRec g = Group;
    if (GroupTable->Start(0, &g, 5) >= 0 && GroupTable->Read(&g, 5) >= 0) Group = g;
  }
  bool found = false;
  if (UserTable) {
    UserTable->Key.SetLayout(1);
    UserRec u = User;
    if (UserTable->Start(0, &u, 5) >= 0 && UserTable->Read(&u, 5) >= 0) {
      User = u;
      found = true;
    }
  }
  if (!found) {
    // No run without the learner's record: the browser comes back.
    port_.SystemBox(Format("USERS: learner %d of group %d not found", int(User.UserId), int(User.GroupId)),
                    plat::ERROR_FILE_NOT_FOUND);
    return false;
  }
  // 3. The data server.
  if (Server) {
    char ident[rmIdentSize];
    rmMakeIdentification(ProductName.c_str(), Group.NameText().c_str(), User.NameText().c_str(), ident);
    std::string remote = UserTable ? std::string(UserTable->Path) : std::string();
    // The server knows the table under the placeholder drive: a path with
    // a drive gets "?" for its letter, a path without one "?:\" before it.
    if (remote.size() >= 2 && remote[1] == ':')
      remote[0] = '?';
    else if (!remote.empty())
      remote = "?:\\" + remote;
    // rc stays -1 when the server refuses the identification or the connection throws, so both end
    // like a failed Open.
    int32_t rc = -1;
    try {
      if (Server->Identify(ident) >= 0) rc = Server->Open(remote.c_str(), 0x802);
    } catch (const plat::SocketError& e) {
      port_.TraceLine(std::string(">server> ") + e.what());
      rc = -1;
    }
    if (rc < 0) {
      port_.SystemBox(remote, Server->LastError ? int(Server->LastError) : int(plat::ERROR_INVALID_DATA));
      return false;
    }
  }
  // 4. The level.
  const bool resume = User.ResumeState != -1;
  // A stored ResumeState of -1 is what EndCourse leaves behind. Further down, 0 marks a course
  // starting afresh and any other value a resumed run.
  if (!resume) User.Tries = 0;
  if (FixedLevel()) User.Level = FixedLevel();
  if (User.Level < kMinLevel || User.Level > kMaxLevel) User.Level = kMinLevel;
  // 5. The course record.
  Log = std::make_unique<UserLog>();
  restored_ = false;
  // 6. A new learner or a finished course starts afresh.
  if (!resume) {
    User.ResumeState = 0;
    User.Step = 1;
    User.QuestionNo = 0;
    User.QuestionCount = 0;
    User.QuestionBase = 0;
    User.Level = FixedLevel() ? FixedLevel() : 1;
    User.Points = 0;
    User.MaxPoints = 0;
    Log->StepQuestions[0] = 0;
    Log->StepState[0] = 0;
  }
  // The evaluation count of this run's options: a resumed run keeps what it
  // had left, within Evaluate=.
  const int eval = EvaluateCount();
  // With Evaluate=10, a run resumed with 4 evaluations left keeps 4. With Evaluate=3 it gets 3,
  // and so does a run stored without a limit.
  if (!resume || eval < 0 || User.EvalCountdown < 0 || User.EvalCountdown > eval) User.EvalCountdown = eval;
  // 7. The history file: a new course keeps the last one's history.
  if (HistoryFile && Saving()) {
    const std::string path = HistoryPath();
    // A fresh course moves the old history and score to their HSP and SCP names, so the names from
    // NameTable must contain HST and SCO. The last match is replaced, which spares a folder of
    // that name. The results of the renames are not looked at, as a first course has no old files.
    if (User.ResumeState == 0) {
      const std::string host = plat::HostPath(path);
      std::string old = path;
      old.replace(old.rfind("HST"), 3, "HSP");
      std::rename(host.c_str(), plat::HostPath(old).c_str());
      const std::string score = ScorePath();
      std::string oldScore = score;
      oldScore.replace(oldScore.rfind("SCO"), 3, "SCP");
      std::rename(plat::HostPath(score).c_str(), plat::HostPath(oldScore).c_str());
    }
    const int mode = kOpenWrite | kOpenBinary | (User.ResumeState != 0 ? kOpenAppend : 0);
    if (!HistoryFile->Open(path.c_str(), mode, kShareDefault))
      port_.TraceLine(">history> " + path);
  }
  // 10. The score of a resumed run, or the welcome.
  if (User.ResumeState != 0) {
    // This must come before PrepareSteps: the size of the score file is checked against the
    // QuestionCount of the stored record, which PrepareSteps works out anew.
    restored_ = RestoreScore();
  } else {
    if (!(AppFlags & kFlagAutomatic)) port_.Box(Text(4), Text(62), 3, 64);
    User.ResumeState = 1;
  }
  // 11.
  PrepareSteps();
  // The context is that of the question the run last reached. NextQuestion then moves QuestionNo
  // on, so the two calls cannot change places.
  LoadContext();
  NextQuestion();
  return true;
}

// Fits the stored position to the Start= option and the present catalogues. An unchanged start
// step keeps the learner's place and has its questions counted again; a changed one moves the
// learner to the new step, before its first question. StepQuestions must be known before
// NextQuestion compares QuestionNo with it.
void CourseDriver::PrepareSteps() {
  const int s = StartStepOption();
  std::string path;
  if (s == User.StartStep) {
    User.QuestionCount = 0;
    if (User.MaxStep >= 1) {
      auto cat = OpenStep(1, User.Level, &path);
      if (cat) {
        Log->StepQuestions[0] = QuestionCountOf(*cat, path);
        User.QuestionCount += Log->StepQuestions[0];
      } else {
        port_.SystemBox(path, plat::ERROR_FILE_NOT_FOUND);
        Log->StepQuestions[0] = 0;
      }
    }
  } else {
    User.StartStep = s;
    User.Step = s;
    User.QuestionNo = 0;
    User.QuestionBase = 0;
    User.ResumeState = 1;
    User.Level = FixedLevel() ? FixedLevel() : 1;
    auto cat = OpenStep(1, User.Level, &path);
    if (cat) {
      Log->StepQuestions[0] = QuestionCountOf(*cat, path);
    } else {
      if (AppFlags & kFlagDesigner) port_.SystemBox(path, plat::ERROR_FILE_NOT_FOUND);
      Log->StepQuestions[0] = 0;
    }
    // QuestionBase is the number of questions in the steps before, so step 2 starts its entries
    // behind those of step 1.
    if (s == 2) User.QuestionBase += Log->StepQuestions[0];
    restored_ = false;  // a new start step starts its entries afresh
  }
  const int32_t startCount = Log->StepQuestions[s - 1 < 2 ? s - 1 : 0];
  const int32_t d = StartEndsCourse() ? startCount : User.QuestionCount - User.QuestionBase;
  // A resumed run keeps its restored score; a new start clears its entries.
  if (!restored_ && d > 0 && User.QuestionBase >= 0 && User.QuestionBase + d <= UserLog::kEntries) {
    // This also wipes entries that RestoreScore read for another start step, as the branch above
    // has reset restored_ by then.
    for (int i = User.QuestionBase; i < User.QuestionBase + d; ++i) {
      Log->Result[i] = -1;
      Log->Possible[i] = Log->Reserved[i] = Log->Seconds[i] = Log->Showings[i] = Log->LevelAt[i] = 0;
    }
  }
  if (User.Step == 1) {
    User.QuestionCount = Log->StepQuestions[0];
  } else if (User.Step == 2) {
    User.QuestionCount = (User.QuestionCount > User.QuestionBase && StartEndsCourse())
                             ? User.QuestionCount - d
                             : User.QuestionBase;
  }
  // Step 2 whose question 0 left a context of its own goes back into step 1,
  // onto its last multiple-choice question.
  if (User.Step == 2 && FileThere(QuestionContextPath(2, 0))) {
    const int32_t n = Log->StepQuestions[0];
    auto cat = OpenStep(1, User.Level, &path);
    User.Step = 1;
    User.QuestionNo = n;
    User.QuestionBase = User.QuestionBase > n ? User.QuestionBase - n : 0;
    // A catalogue that did not open has no multiple-choice question, so the walk back then ends at
    // 0. The loop stops at 1 and the line after it takes the last step, so question 0, which has
    // no messages, is never looked up.
    auto choice = [&](int32_t q) { return cat && IsMultipleChoice(*cat, q); };
    while (User.QuestionNo > 1 && !choice(User.QuestionNo)) --User.QuestionNo;
    if (User.QuestionNo != 0 && !choice(User.QuestionNo)) --User.QuestionNo;
  }
}

// Moves on by one question and shows it, or ends the course. Callers leave QuestionNo on the
// question before the wanted one: a new course starts at 0 and comes to question 1. Does nothing
// once the log is gone.
void CourseDriver::NextQuestion() {
  if (!Log) return;
  Question = QuestionState();
  const int stepIndex = User.Step >= 1 && User.Step <= 2 ? User.Step - 1 : 0;
  bool load = false;
  // A step is left after its last question, or sooner when the evaluation count has run down to 0.
  if (User.EvalCountdown != 0 && User.QuestionNo < Log->StepQuestions[stepIndex]) {
    ++User.QuestionNo;
    // A scene question left unsolved (Stop, Prev) and shown again keeps
    // writing its history lines.
    Question.NoHistory = 0;
  } else if (User.EvalCountdown != 0 && User.QuestionNo == 0) {
    load = true;
  } else {
    Log->StepState[stepIndex] = -1;
    ++User.Step;
    RandomStep();
    load = true;
  }
  std::string path;
  if (load && User.Step <= 2) {
    auto cat = OpenStep(User.Step, User.Level, &path);
    if (cat) {
      const int32_t n = QuestionCountOf(*cat, path);
      Log->StepQuestions[User.Step - 1] = n;
      Question.StepQuestions = n;
      User.Tries = 0;
      User.EvalCountdown = EvaluateCount();
      User.QuestionNo = 1;
    } else if ((AppFlags & kFlagDesigner) && User.Step == 1) {
      port_.SystemBox(path, plat::ERROR_FILE_NOT_FOUND);
    }
  }
  // 4. The catalogue for showing.
  if (User.Step > User.MaxStep) User.MaxStep = User.Step;
  std::unique_ptr<TMessages> cat;
  if (User.Step >= 1 && User.Step <= 2) cat = OpenStep(User.Step, User.Level, &path);
  if (cat) {
    // Counted again for each question, because EvaluateAnswer may have changed the level and the
    // catalogue of another level can hold another number of questions.
    Log->StepQuestions[User.Step - 1] = QuestionCountOf(*cat, path);
    Question.StepQuestions = Log->StepQuestions[User.Step - 1];
  }
  // 5. The end of the course.
  if (User.Step > 1 || (User.Step > User.StartStep && StartEndsCourse()) || !cat ||
      User.QuestionNo < 1 || User.QuestionNo > Log->StepQuestions[User.Step - 1]) {
    // The course also ends here when the catalogue does not open or, at the present level, has
    // fewer questions than QuestionNo.
    EndCourse();
    return;
  }
  // 6. The question.
  const uint32_t q = uint32_t(User.QuestionNo);
  cat->Flags |= kMsgNoMarkup;
  QuestionView view;
  view.CataloguePath = path;
  // The four messages of question 3 are 8 for the text, 9 for the answers, 10 for the explanations
  // and 11 for the control line.
  const char* t = cat->GetText(4 * q - 4);
  view.Text = t ? t : "";
  const char* a = cat->GetText(4 * q - 3);
  const std::vector<std::string> lines = Split(a ? a : "", "\n");
  view.MultipleChoice = lines.empty() || lines[0].empty();
  if (view.MultipleChoice) {
    // Mode 0 is multiple choice and 1 an unsolved scene question; EvaluateAnswer raises it to 2
    // when the scene is solved.
    User.QuestionMode = 0;
    for (size_t k = 1; k < lines.size() && view.Answers.size() < 6; ++k) view.Answers.push_back(lines[k]);
  } else {
    // Every scene question starts unsolved.
    User.QuestionMode = 1;
  }
  const char* c = cat->GetRaw(4 * q - 1);
  view.Control = c ? c : "";
  if (!view.Control.empty()) {
    const int fields = ParseControlLine(view.Control, &Question);
    Question.FullPoints = Question.Points;
    if (fields != 8) {
      port_.Box(Common ? std::string(Common->GetText(59, fields < 0 ? 8 : fields, int(4 * q - 1),
                                                        view.Control.c_str()))
                       : view.Control,
                view.CataloguePath, 3, 16);
      // The question cannot be answered: the next one follows.
      cat.reset();
      // The nested call sets up Question and the view for the following question, so this call
      // must return right after it. QuestionNo grows with each round, which brings a catalogue
      // full of bad lines to the end of its step.
      NextQuestion();
      return;
    }
  }
  Question.FullPoints = Question.Points;
  // What an earlier showing (or run) booked stays booked.
  const int i = Entry();
  // Any result but -1 means that the possible points are already in the totals, so they must not
  // be added a second time.
  if (i >= 0 && Log->Result[i] != -1) {
    Question.MayBook = false;
    // A multiple-choice or solved scene question was answered already; a
    // scene question resumed during its tries keeps its halved points.
    Question.MayWin = !view.MultipleChoice && User.Tries > 0;
    // Repeats the halving of the earlier tries: 40 points after two tries are 10 again. FullPoints
    // keeps the 40.
    for (int k = 0; k < User.Tries && Question.MayWin; ++k) Question.Points /= 2;
  }
  port_.ShowQuestion(*cat, view);
  port_.ShowStatus((AppFlags & kFlagDesigner) ? view.Control : std::string());
  cat.reset();
  // 7, 8.
  User.QuestionStart = Now();
  if (i >= 0) AddTo(Log->Showings[i], 1);
  port_.RunScene((AppFlags & kFlagNoScenes) ? std::string("-") : std::string(Question.Scene));
}

// Random=: the first range a-b around the new step picks, from a random
// start, the first step of the range not yet left. Only steps 1 and 2 have
// a state; the others count as left.
void CourseDriver::RandomStep() {
  const std::string v = AppConfig.Get(kCfgRandom) ? AppConfig.Get(kCfgRandom) : "";
  for (const std::string& field : Split(v, ";")) {
    int a = 0, b = 0;
    // A field that is empty or not of the form a-b is passed over.
    if (field.empty() || std::sscanf(field.c_str(), "%d-%d", &a, &b) != 2) continue;
    // NextQuestion has already raised User.Step, so the step just behind the range still belongs
    // to it: leaving step 2 of the range 1-2 arrives here as 3.
    if (a > User.Step || int64_t(User.Step) > int64_t(b) + 1) continue;
    const int64_t span = int64_t(b) - a + 1;
    const int n = span > 0 ? int(std::min<int64_t>(span, 1024)) : 0;
    const int r = n ? std::rand() % n : 0;
    // Past the range: a step beyond the two that exist ends the course.
    int chosen = int(std::min<int64_t>(int64_t(b) + 1, 3));
    for (int k = 0; k < n; ++k) {
      // Goes once round the range from the random start. For 1-2 with r = 1 the order is step 2,
      // then step 1.
      const int step = a + (r + k) % n;
      if (step >= 1 && step <= 2 && Log->StepState[step - 1] != -1) {
        chosen = step;
        Question.NoHistory = 1;
        break;
      }
    }
    User.Step = chosen;
    // The question counts of the steps up to the range's end, again.
    int32_t count = 0, base = 0;
    for (int step = 1; step <= std::min(b, 2); ++step) {
      std::string path;
      auto cat = OpenStep(step, User.Level, &path);
      const int32_t c = cat ? QuestionCountOf(*cat, path) : 0;
      Log->StepQuestions[step - 1] = c;
      // A step that would take the total over the limit is left out of the count.
      if (count + c <= kMaxQuestionCount) count += c;
      if (step < User.Step) base += c;
    }
    User.QuestionCount = count;
    User.QuestionBase = std::min(base, kMaxQuestionCount);
    // The first range that fits decides; later fields are not looked at. When none fits, User.Step
    // stays the next step in order.
    return;
  }
}

void CourseDriver::EndCourse() {
  // StartStep takes the step the run was about to enter, and Step goes back to the one just
  // finished: leaving step 1 stores StartStep 2 and Step 1, with QuestionNo on its last question.
  User.StartStep = User.Step;
  --User.Step;
  if (User.Step < 1) User.Step = 1;
  User.QuestionNo = Log ? Log->StepQuestions[User.Step - 1] : 0;
  if (Log) Log->StepState[User.Step - 1] = -1;
  User.ResumeState = -1;
  // Both saves come before the log is dropped, as SaveScore writes nothing without it, and before
  // the uploads, which send the file just written.
  SaveUserRecord();
  SaveScore();
  Log.reset();
  // A finished course goes to the data server as a stopped one does.
  if (Server && Saving()) {
    Upload(ScorePath());
    Upload(HistoryPath());
  }
  if (!(AppFlags & kFlagAutomatic) || (AppFlags & kFlagSaveContext)) port_.Box(Text(61), Text(60), 3, 64);
  port_.RunEnded();
}

// Books one evaluation of the open question. A multiple-choice question gets one chance to win
// points; a scene question comes here again after each wrong try until it is solved. MayBook lets
// the possible points count once, and MayWin decides whether won points are added.
void CourseDriver::EvaluateAnswer() {
  const int i = Entry();
  if (!Log || i < 0) return;
  const bool mc = User.QuestionMode == 0;
  // 1, 2.
  port_.Sound(13);
  if (Question.MayBook) {
    if (User.EvalCountdown > 0) --User.EvalCountdown;
    AddTo(Log->Possible[i], Question.FullPoints);
    AddTo(User.MaxPoints, Question.FullPoints);
    // From here on the question counts as booked, even if it never wins a point.
    if (Log->Result[i] == -1) Log->Result[i] = 0;
    Question.MayBook = false;
  }
  // 3. Time, booked once per stretch.
  const int32_t now = Now();
  // QuestionStart moves to now, so a second try adds just its own stretch: a start at 100 with
  // evaluations at 130 and 150 books 30, then 20.
  AddTo(Log->Seconds[i], int64_t(now) - User.QuestionStart);
  User.QuestionStart = now;
  // 4.
  const int d = mc ? Question.ChosenAnswer : 0;
  if (d != 0) port_.MarkAnswer(d);
  const bool right = Question.RightAnswer == Question.ChosenAnswer;
  if (right) {
    port_.Sound(15);
    int a = 0;
    if (mc) {
      a = Question.Points;
      port_.ResultLine(Common ? Common->GetText(68, a) : "", 0xFF00);
    } else if (User.QuestionMode == 1) {
      a = Question.Points;
      port_.SceneBox(Text(71), 64,
                     Format("\n%d < %d : %d / %d", int(port_.Measurements()), int(Question.PenaltyAllowance),
                            int(Question.Points), int(Question.PenaltyRate)));
      // Each measurement above the allowance costs PenaltyRate points: 20 points, an allowance of
      // 5, a rate of 2 and 8 measurements give 20 - 3 * 2 = 14. The product is made in 64 bits,
      // and a negative result becomes 0 below.
      if (port_.Measurements() >= Question.PenaltyAllowance)
        a = int(std::max<int64_t>(INT32_MIN, Question.Points - (int64_t(port_.Measurements()) - Question.PenaltyAllowance) * Question.PenaltyRate));
      ++User.QuestionMode;
    } else {
      a = Question.FullPoints;
    }
    if (a < 0) a = 0;
    // The entry and the learner's total get the same amount, which keeps the two in step.
    if (Question.MayWin) {
      AddTo(Log->Result[i], a);
      AddTo(User.Points, a);
    }
    if (!mc) Question.MayWin = false;
    User.Tries = 0;
  } else {
    port_.Sound(16);
    if (mc) {
      port_.ResultLine(Common ? Common->GetText(69, d) : "", 255);
    } else if (User.QuestionMode == 1) {
      port_.SceneBox(Text(72), 16, Format("\n%d pts", int(Question.Points)));
      // The next try is worth half, rounded down: 15, 7, 3. Tries is stored with the learner, so
      // NextQuestion can work out the same value in a resumed run.
      Question.Points /= 2;
      ++User.Tries;
    }
  }
  if (mc) Question.MayWin = false;
  // 8. History.
  if (!(AppFlags & (kFlagAutomatic | kFlagPresetUser)) && !Question.NoHistory && Question.RightAnswer != 0 &&
      Question.ChosenAnswer != 0)
    WriteHistory();
  // 9. Explanation.
  std::string path;
  // Opened before the level changes below, because the level picks the catalogue.
  auto cat = OpenStep(User.Step, User.Level, &path);
  if (cat) {
    cat->Flags |= kMsgNoMarkup;
    const char* e = cat->GetText(4 * uint32_t(User.QuestionNo) - 2);
    const std::vector<std::string> parts = Split(e ? e : "", "\n## ");
    // Part 0 is the text before the first "\n## " and part d belongs to answer d. An answer
    // without a part of its own shows no explanation.
    if (mc && d > 0 && size_t(d) < parts.size()) {
      std::string text = parts[size_t(d)];
      if (!text.empty() && Question.PageRef != 0 && Common) text += std::string("\n") + Common->GetText(75, Question.PageRef);
      port_.ShowExplanation(*cat, text, parts[0]);
    }
  }
  cat.reset();
  // 10. Level.
  if (FixedLevel()) {
    Log->LevelAt[i] = FixedLevel();
  } else {
    // The log keeps the level at which the question was evaluated; the new level holds from the
    // next catalogue opened.
    Log->LevelAt[i] = User.Level;
    User.Level += right ? 1 : -1;
    if (User.Level < kMinLevel) User.Level = kMinLevel;
    if (User.Level > kMaxLevel) User.Level = kMaxLevel;
  }
  // 11.
  SaveUserRecord();
  SaveContext();
  SaveScore();
  // 12.
  if (mc)
    port_.AnswerTaken();
  else if (User.QuestionMode >= 2)
    NextQuestion();
}

bool CourseDriver::WriteHistory() {
  if (!HistoryFile || !HistoryFile->IsOpen) return false;
  // Tag 3, step 1, question 5, right answer 2, chosen answer 4 and level 2 with Directory=DEMO
  // give "#F3 E1 Q5 2:4 N2 DEMO".
  const bool ok = HistoryFile->Printf("#F%d E%d Q%d %d:%d N%d %s\r\n", int(Question.HistoryTag), int(User.Step),
                                      int(User.QuestionNo), int(Question.RightAnswer),
                                      int(Question.ChosenAnswer), int(User.Level), DirectoryValue().c_str());
  // Flushed line by line, as Upload reads the file by its path while it may still be open here.
  HistoryFile->Flush();
  return ok;
}

// Moves QuestionNo so that the following NextQuestion lands on the wanted question: count 1 shows
// the present question again, count 2 the one before. Without reload the position alone changes
// and nothing is shown.
void CourseDriver::StepBack(int count, bool reload) {
  if (!Log) return;
  if (User.Step > User.StartStep && count >= User.QuestionNo && User.Step >= 2) {
    // From question 1 with count 2, and 20 questions in the step before, QuestionNo becomes 19 and
    // NextQuestion shows 20.
    const bool wasFirst = User.QuestionNo == 1;
    --User.Step;
    User.QuestionNo = Log->StepQuestions[User.Step - 1] - (wasFirst ? count - 1 : 0);
    User.QuestionBase = 0;
    for (int s = 1; s < User.Step; ++s) User.QuestionBase += Log->StepQuestions[s - 1];
    User.QuestionCount = Log->StepQuestions[User.Step - 1] + User.QuestionBase;
  } else {
    User.QuestionNo -= count;
  }
  if (User.QuestionNo < 0) User.QuestionNo = 0;
  // The run falls back to the last booked question. With 1 to 3 booked, going back from 5 passes 4
  // and stops at 3, so question 4 is shown next.
  auto unanswered = [this] {
    const int i = Entry();
    return i >= 0 && Log->Result[i] == -1;
  };
  while (User.QuestionNo > 1 && unanswered()) --User.QuestionNo;
  // Question 0 is not tested: in a later step its entry would be the last one of the step before.
  if (User.QuestionNo != 0 && unanswered()) --User.QuestionNo;
  if (reload) {
    port_.ResetScene();
    LoadContext();
    NextQuestion();
  }
}

void CourseDriver::Upload(const std::string& path) {
  if (!Server) return;
  port_.StatusText(Common ? Common->GetText(83, path.c_str()) : path);
  // The server knows the file by its path on the unknown drive "?".
  const size_t colon = path.find(':');
  // C:\DATA\X and \DATA\X both become ?:\DATA\X; the local path is passed on unchanged.
  const std::string remote = "?:" + (colon == std::string::npos ? "\\" + path : path.substr(colon + 1));
  int32_t rc = -1;
  try {
    rc = Server->SendFile(remote.c_str(), path.c_str());
  } catch (const plat::SocketError& e) {
    port_.TraceLine(std::string(">upload> ") + e.what());
  }
  if (rc < 0) {
    port_.StatusText("upload failed: " + path);
    port_.TraceLine(">upload> " + path);
  }
}

// A question left open: its time is booked, the run steps back onto it and
// the learner record and the score are saved.
void CourseDriver::LeaveOpenQuestion() {
  // The entry is taken before StepBack changes QuestionNo, or the time would be booked on another
  // question.
  const int i = Entry();
  const int32_t now = Now();
  if (i >= 0) AddTo(Log->Seconds[i], int64_t(now) - User.QuestionStart);
  User.QuestionStart = now;
  StepBack(1, false);
  SaveUserRecord();
  SaveScore();
}

// The open question is saved before the uploads, so the server gets the score with its time
// booked. The paths come from User and the tables, so they can still be made after the log is
// dropped. Close does the same without the uploads.
void CourseDriver::Stop(bool questionOpen) {
  if (questionOpen && Log) LeaveOpenQuestion();
  Log.reset();
  if (Server && Saving()) {
    Upload(ScorePath());
    Upload(HistoryPath());
  }
}

void CourseDriver::Close(bool questionOpen) {
  if (questionOpen && Log) LeaveOpenQuestion();
  Log.reset();
}

// Writes to the server and to the local table independently: a failure on one does not keep the
// other from being written, but makes the result false.
bool CourseDriver::SaveUserRecord() {
  if (!Saving()) return true;
  UserRec record = User;
  record.Log = 0;
  bool ok = true;
  if (Server) {
    bool written = false;
    try {
      // The read into copy makes the stored record the current one, which RewriteCurrent then
      // replaces. Its old contents are not used.
      UserRec copy = record;
      Server->Key.SetLayout(1);
      if (Server->Start(0, &copy, UserRec::Length, 5) >= 0 && Server->Read(&copy, UserRec::Length, 5) >= 0)
        written = Server->RewriteCurrent(&record, UserRec::Length) >= 0;
    } catch (const plat::SocketError& e) {
      port_.TraceLine(std::string(">server> ") + e.what());
    }
    if (!written) {
      ok = false;
      port_.StatusText("server: learner record not saved");
      port_.TraceLine(">saveUser> server");
    }
  }
  if (UserTable) {
    UserRec copy = record;
    UserTable->Key.SetLayout(1);
    if (UserTable->Start(0, &copy, 5) >= 0 && UserTable->Read(&copy, 5) >= 0) {
      if (UserTable->Rewrite(&record) < 0) ok = false;
    } else {
      ok = false;
    }
  }
  return ok;
}

void CourseDriver::SaveBox(const char* how, const std::string& path, const char* trace) {
  port_.Box(Common ? std::string(Common->GetText(78, how, path.c_str())) : path, Text(76), 3, 16);
  if (AppFlags & kFlagTrace) port_.TraceLine(Format("%s %d %d", trace, int(User.QuestionCount), 1024));
}

// The file holds the step counts, the step states and then six blocks of n numbers, 4 bytes each:
// for 20 questions the blocks take 480 bytes. RestoreScore reads the same order, so a change here
// needs the same change there.
bool CourseDriver::SaveScore() {
  if (!Saving() || !Log) return true;
  const std::string path = ScorePath();
  const int32_t n = User.QuestionCount;
  if (n < 1 || n > kMaxQuestionCount) {
    SaveBox("wr", path, ">saveScore>");
    return false;
  }
  std::string bytes;
  bytes.reserve(ScoreFileSize(n));
  for (int32_t v : Log->StepQuestions) PutLE(bytes, v);
  for (int32_t v : Log->StepState) PutLE(bytes, v);
  for (const int32_t* block : {Log->Result, Log->Possible, Log->Reserved, Log->Seconds, Log->Showings, Log->LevelAt})
    for (int32_t k = 0; k < n; ++k) PutLE(bytes, block[k]);
  // Written whole to a temporary file, then put in place.
  const std::string host = plat::HostPath(path);
  // The temporary file lies in the same folder, so rename can replace the old score in one step.
  // If writing fails, the old score stays as it was.
  const std::string tmp = host + ".tmp";
  bool ok = false;
  if (FILE* f = std::fopen(tmp.c_str(), "wb")) {
    ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fflush(f) == 0 && ok;
    // The call stands before ok so that the file is closed even after a failed write.
    ok = std::fclose(f) == 0 && ok;
    if (ok) ok = std::rename(tmp.c_str(), host.c_str()) == 0;
    if (!ok) std::remove(tmp.c_str());
  }
  if (!ok) SaveBox("wr", path, ">saveScore>");
  return ok;
}

// On failure the log is left untouched and false makes PrepareSteps clear the entries.
bool CourseDriver::RestoreScore() {
  if (ReadOnly || !Log) return false;
  const std::string path = ScorePath();
  const int32_t n = User.QuestionCount;
  std::string bytes;
  bool opened = false;
  if (FILE* f = std::fopen(plat::HostPath(path).c_str(), "rb")) {
    opened = true;
    char buf[4096];
    size_t got;
    // Reading stops soon after the largest valid size is passed, so a huge file is not loaded
    // whole; the size test then refuses it.
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0 && bytes.size() <= ScoreFileSize(kMaxQuestionCount))
      bytes.append(buf, got);
    std::fclose(f);
  }
  // A file of another size belongs to another question count: it is not
  // read.
  if (!opened || n < 1 || n > kMaxQuestionCount || bytes.size() != ScoreFileSize(n)) {
    SaveBox("rd", path, ">restoreScore>");
    return false;
  }
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
  // The size was checked above, so p cannot run past the end of bytes.
  for (int32_t& v : Log->StepQuestions) v = GetLE(p), p += 4;
  for (int32_t& v : Log->StepState) v = GetLE(p), p += 4;
  for (int32_t* block : {Log->Result, Log->Possible, Log->Reserved, Log->Seconds, Log->Showings, Log->LevelAt})
    for (int32_t k = 0; k < n; ++k) block[k] = GetLE(p), p += 4;
  return true;
}

void CourseDriver::SaveContext() {
  if (!Saving()) return;
  const std::string path = (AppFlags & kFlagSaveContext) ? QuestionContextPath(User.Step, User.QuestionNo)
                                                         : UserContextPath();
  if (!port_.SaveContext(path)) port_.SystemBox(path, plat::ERROR_ACCESS_DENIED);
}

void CourseDriver::LoadContext() {
  // Before the first question of the course there is no context to bring back.
  if (User.Step == 1 && User.QuestionNo == 0) return;
  if (!(AppFlags & kFlagNoContext)) {
    // The question's own context has precedence; the learner's is loaded when the question has
    // none or kFlagNoContext is set. A context that cannot be loaded is reported to designers
    // only.
    const std::string path = QuestionContextPath(User.Step, User.QuestionNo);
    if (port_.LoadContext(path)) return;
    if (AppFlags & kFlagDesigner) port_.SystemBox(path, plat::ERROR_FILE_NOT_FOUND);
  }
  const std::string path = UserContextPath();
  if (!port_.LoadContext(path) && (AppFlags & kFlagDesigner)) port_.SystemBox(path, plat::ERROR_FILE_NOT_FOUND);
}
