// The course driver on a fixture course: score file bytes, history lines
// and the learner's record after the moves of a run.
#include "app/tests/course_fixture.h"

#include <sys/stat.h>

using Course = CourseFixture;

namespace {
// Group in the high part, learner in the low byte: 1 * 256 + 1 is 257.
constexpr int kTag = 1 * 256 + 1;
}

TEST_F(Course, ANewLearnerRunsTheWholeStep) {
  CourseDriver& d = NewDriver();
  ASSERT_TRUE(d.StartCourse(kTag));
  ASSERT_EQ(port.boxes.size(), 1u);
  EXPECT_EQ(port.boxes[0], "Welcome | Welcome caption");
  ASSERT_EQ(port.questions.size(), 1u);
  EXPECT_EQ(port.questions[0].text, "L1 Q1");
  EXPECT_TRUE(port.questions[0].mc);
  EXPECT_EQ(port.questions[0].answers, (std::vector<std::string>{"A", "B", "C"}));

  // Q1 right at level 1: 10 points, level 2, its explanation.
  clock = 1007;
  d.Question.ChosenAnswer = 2;
  d.EvaluateAnswer();
  EXPECT_EQ(port.results.back(), "Right 10");
  // The first line of the explanation text is the position, and the "##" sections follow in answer
  // order, so answer 2 gets "expl B".
  EXPECT_EQ(port.explanations.back(), "expl B @Y120");
  EXPECT_EQ(port.answersTaken, 1);
  EXPECT_EQ(d.User.Level, 2);

  // Q2, a scene question at level 2: wrong, wrong, right gives 2 of 10.
  d.NextQuestion();
  EXPECT_EQ(port.questions.back().text, "L2 Q2");
  EXPECT_FALSE(port.questions.back().mc);
  // Each wrong answer halves what is left, rounding down: 10, 5, 2. The first one also lowers the
  // level from 2 to 1, where the second leaves it, and the right one raises it to 2 again.
  for (int answer : {1, 1, 3}) {
    clock += 5;
    d.Question.ChosenAnswer = answer;
    d.EvaluateAnswer();
  }
  // Solved: the next question follows at once, at level 2 again.
  EXPECT_EQ(port.questions.back().text, "L2 Q3");
  clock += 3;
  d.Question.ChosenAnswer = 2;
  d.EvaluateAnswer();
  EXPECT_EQ(port.results.back(), "Wrong 2");
  // P7 in the control line adds the "Page 7" line; Q1 has P0 and gets none.
  EXPECT_EQ(port.explanations.back(), "expl Y\nPage 7 @X10 Y20");
  d.NextQuestion();   // past the last question: the course ends
  EXPECT_EQ(port.boxes.back(), "Course done | End caption");
  EXPECT_EQ(port.runsEnded, 1);
  EXPECT_FALSE(d.Running());

  // Result, possible points and seconds are the first, second and fourth block, showings the
  // fifth. The sixth holds the level of the last answer: Q2 was solved at level 1, Q3 answered at
  // level 2. Seconds for Q2 are three times 5. The -1 in the head marks a finished course.
  EXPECT_EQ(Score(), ScoreBytes({3, 0, -1, 0}, {{10, 2, 0},
                                                 {10, 10, 5},
                                                 {0, 0, 0},
                                                 {7, 15, 3},
                                                 {1, 1, 1},
                                                 {1, 1, 2}}));
  EXPECT_EQ(HistoryText(),
            "#F3 E1 Q1 2:2 N1 \r\n#F4 E1 Q2 3:1 N2 \r\n#F4 E1 Q2 3:1 N1 \r\n#F4 E1 Q2 3:3 N1 \r\n"
            "#F5 E1 Q3 1:2 N2 \r\n");
  const UserRec u = StoredUser();
  // 10 for Q1, 2 for Q2 and nothing for Q3, out of 10 + 10 + 5.
  EXPECT_EQ(u.Points, 12);
  EXPECT_EQ(u.MaxPoints, 25);
  EXPECT_EQ(u.ResumeState, -1);
  EXPECT_EQ(u.Level, 1);
  EXPECT_EQ(u.Step, 1);
  EXPECT_EQ(u.StartStep, 2);
  EXPECT_EQ(u.QuestionNo, 3);
  EXPECT_EQ(u.QuestionCount, 3);
  EXPECT_EQ(u.Log, 0);
  // Each answer plays 13 and then 15 when right or 16 when wrong, so five answers give ten sounds.
  EXPECT_EQ(port.sounds, (std::vector<int>{13, 15, 13, 16, 13, 16, 13, 15, 13, 16}));

  // The next run starts afresh and keeps the finished course's files.
  const std::string oldHistory = HistoryText(), oldScore = Score();
  // Destroys the driver that d refers to, so the test goes on through the driver member.
  NewDriver();
  ASSERT_TRUE(driver->StartCourse(kTag));
  EXPECT_EQ(port.questions.back().text, "L1 Q1");
  // The finished run's history and score are found under HSP and SCP names, while the new history
  // is still empty.
  EXPECT_EQ(drive_.read("DATA/CHEM/EN/HSP001.001"), oldHistory);
  EXPECT_EQ(drive_.read("DATA/CHEM/EN/SCP001.001"), oldScore);
  EXPECT_EQ(HistoryText(), "");
}

TEST_F(Course, StopAndResumeBookNothingTwice) {
  CourseDriver& d = NewDriver();
  ASSERT_TRUE(d.StartCourse(kTag));
  d.Question.ChosenAnswer = 2;
  d.EvaluateAnswer();                 // Q1 right: 10 of 10
  d.NextQuestion();                   // Q2 (scene) at level 2
  clock += 4;
  d.Question.ChosenAnswer = 1;
  d.EvaluateAnswer();                 // wrong: 5 points left
  clock += 6;
  d.Stop(true);                       // the question is open: booked, stepped back
  EXPECT_FALSE(d.Running());
  UserRec u = StoredUser();
  // Stepped back from 2 to 1, so that moving on to the next question at the resume shows Q2 again.
  EXPECT_EQ(u.QuestionNo, 1);
  // The try already used is stored with the learner; it keeps the points halved in the next run.
  EXPECT_EQ(u.Tries, 1);
  EXPECT_EQ(u.MaxPoints, 20);
  // The -1 in the result block marks a question never evaluated, unlike the 0 of Q2. The possible
  // points of Q2 are already in, and its 10 seconds are 4 before the wrong answer and 6 before the
  // stop.
  EXPECT_EQ(Score(), ScoreBytes({3, 0, 0, 0}, {{10, 0, -1},
                                                {10, 10, 0},
                                                {0, 0, 0},
                                                {0, 10, 0},
                                                {1, 1, 0},
                                                {1, 2, 0}}));

  // The resumed run shows Q2 again: its possible points are not booked
  // again and the halved points stay halved.
  const size_t boxes = port.boxes.size();
  // The old driver and the reference d end here; the new one has to rebuild its state from the
  // stored record and the files.
  NewDriver();
  ASSERT_TRUE(driver->StartCourse(kTag));
  EXPECT_EQ(port.boxes.size(), boxes);   // no welcome on a resume
  // Level 1, because the wrong answer before the stop lowered it from 2.
  EXPECT_EQ(port.questions.back().text, "L1 Q2");
  driver->Question.ChosenAnswer = 3;
  driver->EvaluateAnswer();
  EXPECT_EQ(driver->User.MaxPoints, 20);
  // 10 from Q1 and the 5 left of Q2. Had the try been forgotten, this would be 20.
  EXPECT_EQ(driver->User.Points, 15);
  EXPECT_EQ(driver->Log->Result[1], 5);
  EXPECT_EQ(driver->Log->Possible[1], 10);
  // The showing before the stop and the one after the resume both count.
  EXPECT_EQ(driver->Log->Showings[1], 2);
  // History kept across the runs: appended.
  EXPECT_EQ(HistoryText(), "#F3 E1 Q1 2:2 N1 \r\n#F4 E1 Q2 3:1 N2 \r\n#F4 E1 Q2 3:3 N1 \r\n");
}

TEST_F(Course, ClosingDuringAQuestionBooksItsTimeAndUploadsNothing) {
  CourseDriver& d = NewDriver();
  ASSERT_TRUE(d.StartCourse(kTag));
  clock += 9;
  d.Close(true);
  EXPECT_FALSE(d.Running());
  const UserRec u = StoredUser();
  // Q1 was open, so the number goes back to 0 and the question will come again.
  EXPECT_EQ(u.QuestionNo, 0);
  // The fourth block starts after the head of 16 bytes and three blocks of 12, at byte 52. The
  // length 4 is given because the expected string contains zero bytes.
  EXPECT_EQ(Score().substr(16 + 12 * 3, 4), std::string("\x09\0\0\0", 4));   // Seconds[0]
}

TEST_F(Course, APreviouslyAnsweredQuestionIsNotBookedAgain) {
  CourseDriver& d = NewDriver();
  ASSERT_TRUE(d.StartCourse(kTag));
  d.Question.ChosenAnswer = 2;
  d.EvaluateAnswer();
  d.StepBack(1, true);                // Q1 shown anew
  // The right answer raised the level to 2, so Q1 now comes from the level 2 catalogue.
  EXPECT_EQ(port.questions.back().text, "L2 Q1");
  d.Question.ChosenAnswer = 2;
  d.EvaluateAnswer();
  // The second right answer adds nothing: points and possible points stay at 10, not 20.
  EXPECT_EQ(d.User.Points, 10);
  EXPECT_EQ(d.User.MaxPoints, 10);
  EXPECT_EQ(d.Log->Result[0], 10);
  EXPECT_EQ(d.Log->Possible[0], 10);
}

TEST_F(Course, OptionsThatWriteNothing) {
  // Two separate ways to switch off writing; each must suffice alone, so no case sets both.
  struct Case {
    const char* what;
    uint32_t flags;
    bool readOnly;
  } cases[] = {{"option s", kFlagPresetUser, false}, {"read-only media", 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AppFlags = c.flags;
    CourseDriver& d = NewDriver();
    d.ReadOnly = c.readOnly;
    // Taken before the start, so that a write made by StartCourse itself would show up as well.
    const UserRec before = StoredUser();
    ASSERT_TRUE(d.StartCourse(kTag));
    d.Question.ChosenAnswer = 2;
    d.EvaluateAnswer();
    d.NextQuestion();
    d.Stop(true);
    EXPECT_FALSE(Exists("DATA/CHEM/EN/SCO001.001"));
    EXPECT_FALSE(Exists("DATA/CHEM/EN/HST001.001"));
    EXPECT_TRUE(port.savedContexts.empty());
    const UserRec after = StoredUser();
    // The whole record is compared, so a change in any field counts as a write.
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    // NewDriver makes a history file object when there is none, so the next case gets a fresh one.
    History.reset();
  }
}

TEST_F(Course, AFixedLevelAndAnEvaluationCount) {
  // Set before StartCourse, whose first question must already come from level 2.
  AppConfig.Set(kCfgLevel, "%s", "2");
  AppConfig.Set(kCfgEvaluate, "%s", "2");
  CourseDriver& d = NewDriver();
  ASSERT_TRUE(d.StartCourse(kTag));
  EXPECT_EQ(port.questions.back().text, "L2 Q1");
  d.Question.ChosenAnswer = 1;
  d.EvaluateAnswer();              // wrong: the level stays
  EXPECT_EQ(d.User.Level, 2);
  d.NextQuestion();
  // With a free level the wrong answer would have led to "L1 Q2".
  EXPECT_EQ(port.questions.back().text, "L2 Q2");
  d.Question.ChosenAnswer = 3;
  d.EvaluateAnswer();              // solved; the countdown is 0 now
  EXPECT_EQ(d.User.EvalCountdown, 0);
  // Solving a scene question moves on by itself, and that move finds the countdown at 0; hence the
  // course ends without a NextQuestion call.
  EXPECT_EQ(port.runsEnded, 1);    // the next question ends the course
  // Byte 76 is the start of the sixth block, past the head and five blocks of 12. Both answered
  // questions were at level 2, and Q3 was never reached. ScoreBytes merely encodes the three
  // numbers here.
  EXPECT_EQ(Score().substr(16 + 20 * 3, 12), ScoreBytes({2, 2, 0}, {}));
}

TEST_F(Course, StepBackSkipsQuestionsNeverEvaluated) {
  struct Case {
    const char* what;
    int shown;
    std::vector<int> evaluated;
    int expected;   // the question shown after Prev
  } cases[] = {
      {"Q3 shown, Q1 and Q2 evaluated", 3, {1, 2}, 2},
      {"Q4 shown, only Q1 evaluated", 4, {1}, 2},
      {"Q2 shown, nothing evaluated", 2, {}, 1},
  };
  // Five like questions in place of the standard three, so that a shown question 4 still lies
  // inside the step.
  std::vector<FixtureQuestion> qs;
  for (int i = 1; i <= 5; ++i)
    qs.push_back({"Q" + std::to_string(i), "\nA\nB", "", "K[1100:0100] BR1 PT1 LDE- F1 P0:[-]"});
  WriteStep(1, 1, qs);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CourseDriver& d = NewDriver();
    ASSERT_TRUE(d.StartCourse(kTag));
    // A new log holds -1 for questions never evaluated; 0 marks one as evaluated, even with no
    // points won.
    for (int q : c.evaluated) d.Log->Result[q - 1] = 0;
    d.User.QuestionNo = c.shown;
    // Goes back two numbers, further past unevaluated questions, and shows the one after. With Q4
    // shown and only Q1 evaluated: 4 - 2 is 2, Q2 was not evaluated, so 1, and Q2 is shown.
    // Without the skipping it would be Q3.
    d.StepBack(2, true);
    EXPECT_EQ(port.questions.back().text, "Q" + std::to_string(c.expected));
  }
}

TEST_F(Course, ControlLines) {
  // The result is the number of fields read, 8 for a full line and 7 without the bracket at the
  // end. A field that is too long or not allowed gives -1 for the whole line, while a line that
  // does not match from its start gives 0.
  struct Case {
    const char* line;
    int fields;
  } cases[] = {
      {"K[1100:100] BR2 PT10 LDE- F3 P0:[-]", 8},
      {"K[1100:100] BR2 PT10 LDE- F3 P0", 7},
      {"K[1100:100] BR2 PT10 LDEabcdefghijklmnopqrst F3 P0:[-]", 8},     // 20 characters
      {"K[1100:100] BR2 PT10 LDEabcdefghijklmnopqrstu F3 P0:[-]", -1},   // 21
      {"K[1100:100] BR2 PT10 LDE- F3 P0:[abcdefghijklmnopqrstuvw]", 8},  // 23
      {"K[1100:100] BR2 PT10 LDE- F3 P0:[abcdefghijklmnopqrstuvwx]", -1},
      {"K[1100:100] BR2 PT10 LDE..\\x F3 P0:[-]", -1},
      {"K[1100:101] BR2 PT10 LDE- F3 P0:[-]", -1},
      {"garbage", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    QuestionState q;
    // The pairs of rows sit on the limits: 20 characters pass after LDE and 21 do not, and in the
    // last bracket 23 pass and 24 do not.
    EXPECT_EQ(ParseControlLine(c.line, &q), c.fields);
  }
}

TEST_F(Course, AMalformedControlLineShowsItsBoxAndTheNextQuestion) {
  auto qs = StandardQuestions(1);
  // Lacks the bracket at the end, so 7 of the 8 fields are read; that 7 is the first number in the
  // box text.
  qs[0].control = "K[1100:0100] BR2 PT10 LDE- F3 P0";
  WriteStep(1, 1, qs);
  CourseDriver& d = NewDriver();
  ASSERT_TRUE(d.StartCourse(kTag));
  // The welcome box comes first, then the one for the bad line.
  ASSERT_EQ(port.boxes.size(), 2u);
  EXPECT_EQ(port.boxes[1], "Bad line 7 3 K[1100:0100] BR2 PT10 LDE- F3 P0 | MSG\\EN\\STEP01N1.MSG");
  // The bad question is passed over within StartCourse, which still succeeds.
  EXPECT_EQ(port.questions.back().text, "L1 Q2");
}

TEST_F(Course, ScoreFilesOfAnotherSizeAreReportedNotRead) {
  CourseDriver& d = NewDriver();
  ASSERT_TRUE(d.StartCourse(kTag));
  d.Question.ChosenAnswer = 2;
  d.EvaluateAnswer();
  d.Stop(false);
  // One byte short of the 88 that three questions need: 16 + 6 * 12.
  drive_.write("DATA/CHEM/EN/SCO001.001", std::string(87, '\x01'));
  NewDriver();
  ASSERT_TRUE(driver->StartCourse(kTag));
  EXPECT_EQ(port.boxes.back(), "Score rd T:\\DATA\\CHEM\\EN\\SCO001.001 | Error");
  // Had the bytes been read, the value would be built of 01 bytes; 0 shows that the log started
  // empty.
  EXPECT_EQ(driver->Log->Possible[0], 0);
}

TEST_F(Course, QuestionCountBounds) {
  // Four texts make a question and a remainder is dropped, so 10 texts give 2. The limit is 1023
  // questions: 1024 are cut to 1023 and reported in a system box.
  struct Case {
    uint32_t messages;
    int32_t count;
    size_t boxes;
  } cases[] = {{10, 2, 0}, {4 * 1023, 1023, 0}, {4 * 1024, 1023, 1}};
  CourseDriver& d = NewDriver();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.messages);
    port.systemBoxes.clear();
    TMessages m("MSG\\EN\\STEP01N1.MSG", 0);
    // Overwrites the count of a small real catalogue, which spares the test from building one with
    // 4096 texts.
    m.Count = c.messages;
    EXPECT_EQ(d.QuestionCountOf(m, "X"), c.count);
    EXPECT_EQ(port.systemBoxes.size(), c.boxes);
  }
  // A learner without questions gets the "wr" box, and no file.
  d.Log = std::make_unique<UserLog>();
  d.User.QuestionCount = 0;
  EXPECT_FALSE(d.SaveScore());
  EXPECT_EQ(port.boxes.back(), "Score wr T:\\DATA\\CHEM\\EN\\SCO001.001 | Error");
  // One above the limit is refused and 1023 is accepted, so the bound is the same as for
  // catalogues.
  d.User.QuestionCount = 1024;
  EXPECT_FALSE(d.SaveScore());
  d.User.QuestionCount = 1023;
  EXPECT_TRUE(d.SaveScore());
  // 16 + 24 * 1023 is 24568 bytes.
  EXPECT_EQ(Score().size(), ScoreFileSize(1023));
}

TEST_F(Course, MissingLearnerOrCatalogue) {
  CourseDriver& d = NewDriver();
  // Tag 265: group 1 exists, learner 9 does not.
  EXPECT_FALSE(d.StartCourse(1 * 256 + 9));     // no such learner
  EXPECT_EQ(port.systemBoxes.size(), 1u);
  EXPECT_FALSE(d.Running());
  std::filesystem::remove(drive_.host("MSG/EN/STEP01N1.MSG"));
  // The same driver is used again, so a refused start must leave it able to start. A missing
  // catalogue is no failed start: the call returns true and the run is already over.
  ASSERT_TRUE(d.StartCourse(kTag));           // no catalogue: the course ends at once
  EXPECT_EQ(port.runsEnded, 1);
  EXPECT_TRUE(port.questions.empty());
}

TEST_F(Course, StartOptionEmptyOrZeroCountsAsOne) {
  for (const char* start : {"", "0", "1"}) {
    SCOPED_TRACE(start);
    AppConfig.Set(kCfgStart, "%s", start);
    // The port is shared by all cases, so questions left from the case before would hide a start
    // that shows none.
    port.questions.clear();
    CourseDriver& d = NewDriver();
    ASSERT_TRUE(d.StartCourse(kTag));
    ASSERT_FALSE(port.questions.empty());
    EXPECT_EQ(port.questions.back().text, "L1 Q1");
    d.Stop(false);
  }
}

// A run that starts at step 2 whose question 0 left a context goes back
// into step 1 onto its last multiple-choice question; without that context
// step 2 is played (here: there is none, so the course ends).
TEST_F(Course, AStartAtStepTwoWithAContextGoesBackToTheLastChoiceOfStepOne) {
  const FixtureQuestion choice{"", "\nA\nB", "", "K[1100:0100] BR1 PT5 LDE- F3 P0:[-]"};
  const FixtureQuestion scene{"", "SCENE", "", "K[1100:0100] BR1 PT5 LDE- F3 P0:[-]"};
  // Takes the question by value, so the two patterns stay unchanged and can be used for several
  // entries.
  auto named = [](FixtureQuestion q, const std::string& text) {
    q.text = text;
    return q;
  };
  struct Case {
    const char* what;
    std::vector<FixtureQuestion> step1;
    bool context;
    const char* shown;   // the first question shown, nullptr: none
  } cases[] = {
      {"after the last choice", {named(choice, "Q1"), named(choice, "Q2"), named(scene, "Q3"), named(scene, "Q4")},
       true, "Q3"},
      {"no choice at all", {named(scene, "Q1"), named(scene, "Q2")}, true, "Q1"},
      {"no context", {named(choice, "Q1"), named(scene, "Q2")}, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteStep(1, 1, c.step1);
    // A context written by the case before must not remain. Removing a file that does not exist is
    // no error here.
    std::filesystem::remove(drive_.host("DATA/CTX/S02Q00N1.CTX"));
    // Its presence decides, not its content: RecordingPort does not read the file.
    if (c.context) drive_.write("DATA/CTX/S02Q00N1.CTX", "x");
    AppConfig.Set(kCfgStart, "%s", "2");
    port.questions.clear();
    CourseDriver& d = NewDriver();
    ASSERT_TRUE(d.StartCourse(kTag));
    if (c.shown) {
      ASSERT_FALSE(port.questions.empty());
      // The position goes to the last choice question and the one after it is shown: with choices
      // at Q1 and Q2 that is Q3. Without a choice question the step begins at Q1.
      EXPECT_EQ(port.questions.front().text, c.shown);
      EXPECT_EQ(d.User.Step, 1);
    } else {
      EXPECT_TRUE(port.questions.empty());
    }
    d.Stop(false);
  }
}

TEST_F(Course, ContextAndCatalogueNames) {
  // The subfolder always enters the catalogue path, but the context path only with
  // kFlagSaveContext, where the name also carries step, question and level. Without the flag the
  // name is the learner's own and the same for any question. Backslashes at the end of the option
  // are dropped, however many there are.
  struct Case {
    const char* directory;
    uint32_t flags;
    int question;
    const char* saved;
    const char* catalogue;
  } cases[] = {
      {"", 0, 1, "T:\\DATA\\CTX\\CTX001.001", "MSG\\EN\\STEP01N1.MSG"},
      {"", kFlagSaveContext, 4, "T:\\DATA\\CTX\\S01Q04N1.CTX", "MSG\\EN\\STEP01N1.MSG"},
      {"SUB", kFlagSaveContext, 1, "T:\\DATA\\CTX\\SUB\\S01Q01N1.CTX", "MSG\\EN\\SUB\\STEP01N1.MSG"},
      {"SUB\\", 0, 1, "T:\\DATA\\CTX\\CTX001.001", "MSG\\EN\\SUB\\STEP01N1.MSG"},
      {"SUB\\\\\\", kFlagSaveContext, 2, "T:\\DATA\\CTX\\SUB\\S01Q02N1.CTX", "MSG\\EN\\SUB\\STEP01N1.MSG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.directory);
    AppConfig.Set(kCfgDirectory, "%s", c.directory);
    AppFlags = c.flags;
    CourseDriver& d = NewDriver();
    // No course is started, so the fields that the names are built from are set by hand.
    d.User.GroupId = d.User.UserId = 1;
    d.User.Step = 1;
    d.User.QuestionNo = c.question;
    port.savedContexts.clear();
    d.SaveContext();
    ASSERT_EQ(port.savedContexts.size(), 1u);
    EXPECT_EQ(port.savedContexts[0], c.saved);
    EXPECT_EQ(d.StepCataloguePath(1, 1), c.catalogue);
  }
}

TEST_F(Course, ContextsLoadedAtTheStartOfARun) {
  // The context of the step and question is tried first, then the learner's own; kFlagNoContext
  // leaves out the first. Both appear in the list because RecordingPort reports each load as
  // failed.
  struct Case {
    uint32_t flags;
    int question;
    std::vector<std::string> tried;
  } cases[] = {
      {0, 0, {}},   // step 1 question 0: nothing
      {0, 2, {"T:\\DATA\\CTX\\S01Q02N1.CTX", "T:\\DATA\\CTX\\CTX001.001"}},
      {kFlagNoContext, 2, {"T:\\DATA\\CTX\\CTX001.001"}},
  };
  for (const Case& c : cases) {
    AppFlags = c.flags;
    CourseDriver& d = NewDriver();
    d.User.GroupId = d.User.UserId = 1;
    d.User.QuestionNo = c.question;
    port.loadedContexts.clear();
    d.LoadContext();
    EXPECT_EQ(port.loadedContexts, c.tried);
    EXPECT_TRUE(port.systemBoxes.empty());   // failures are the designer's business
  }
}

TEST_F(Course, RandomRangesAtTheEndOfTheStep) {
  // An empty option, plain ranges, a reversed one with empty and unreadable parts, and one with
  // very large bounds: with each the run must end exactly once.
  for (const char* random : {"", "1-2", "1-1", "5-3;;x;-9-100", "-2000000000-2000000000"}) {
    SCOPED_TRACE(random);
    AppConfig.Set(kCfgRandom, "%s", random);
    port.runsEnded = 0;
    CourseDriver& d = NewDriver();
    ASSERT_TRUE(d.StartCourse(kTag));
    for (int q = 0; q < 3 && d.Running(); ++q) {
      // Answer 3 is wrong for Q1 and Q3 and solves the scene question Q2, so each question takes
      // one answer and three rounds are enough.
      d.Question.ChosenAnswer = 3;
      d.EvaluateAnswer();
      // Solving Q2 has already opened Q3, and a further NextQuestion would pass over it; the mode
      // check is there for that.
      if (d.Running() && d.User.QuestionMode == 0) d.NextQuestion();
    }
    EXPECT_EQ(port.runsEnded, 1);
    EXPECT_EQ(StoredUser().ResumeState, -1);
  }
}
