/*
 * Runs the same word lists through GetOpt, which reads an argument vector, and GetOptList, which
 * reads a text array. Both keep their place and the current value in globals, so a pass must start
 * with ResetOptionState and the value must be looked at before the next call. One table holds the
 * steps expected from each parser, ending with -1.
 */
#include "core/getopt.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "core/strutil.h"

namespace {

struct Step {
  int result;
  const char* arg;  // null: no value expected
};

struct Case {
  std::vector<const char*> words;  // without the program name
  // A colon after a letter means that it takes a value. When "?" is itself listed, as in "V?", its
  // result looks the same as the one for an error.
  const char* options;
  std::vector<Step> argv;  // GetOpt over a command line
  // The lists differ after an unknown letter. For "-Zw" GetOpt goes on to w, while GetOptList
  // drops the rest of the word. For "-x -l fr" GetOpt ends after the "?", while GetOptList still
  // finds l.
  std::vector<Step> list;  // GetOptList over the same words
};

std::string show(const std::vector<const char*>& words) {
  std::string s;
  for (const char* w : words) s += std::string(w) + " ";
  return s;
}

const Case kCases[] = {
    {{"-l", "fr"}, "l:s:", {{'l', "fr"}, {-1, nullptr}}, {{'l', "fr"}, {-1, nullptr}}},
    {{"-lfr"}, "l:s:", {{'l', "fr"}, {-1, nullptr}}, {{'l', "fr"}, {-1, nullptr}}},
    {{"-l"}, "l:s:", {{'?', nullptr}, {-1, nullptr}}, {{'?', nullptr}, {-1, nullptr}}},
    {{"-x", "-l", "fr"}, "l:s:",
     {{'?', nullptr}, {-1, nullptr}},
     {{'?', nullptr}, {'l', "fr"}, {-1, nullptr}}},
    {{"fr"}, "l:s:", {{-1, nullptr}}, {{-1, nullptr}}},
    {{"/l", "fr", "-s", "1"}, "l:s:", {{'l', "fr"}, {-1, nullptr}}, {{'l', "fr"}, {-1, nullptr}}},
    {{"-s", "1:2:3:0", "-l", "de"}, "l:s:",
     {{'s', "1:2:3:0"}, {'l', "de"}, {-1, nullptr}},
     {{'s', "1:2:3:0"}, {'l', "de"}, {-1, nullptr}}},
    {{"-x", "5", "-D"}, "r:x:SDiwCtgbeV?",
     {{'x', "5"}, {'D', nullptr}, {-1, nullptr}},
     {{'x', "5"}, {'D', nullptr}, {-1, nullptr}}},
    {{"-x"}, "r:x:SDiwCtgbeV?", {{'?', nullptr}, {-1, nullptr}}, {{'?', nullptr}, {-1, nullptr}}},
    {{"r", "trace.txt"}, "r:x:SDiwCtgbeV?", {{-1, nullptr}}, {{-1, nullptr}}},
    {{"-SD", "-w"}, "r:x:SDiwCtgbeV?",
     {{'S', nullptr}, {'D', nullptr}, {'w', nullptr}, {-1, nullptr}},
     {{'S', nullptr}, {'D', nullptr}, {'w', nullptr}, {-1, nullptr}}},
    {{"-Zw", "-S"}, "SDw",  // an unknown letter inside a word
     {{'?', nullptr}, {'w', nullptr}, {'S', nullptr}, {-1, nullptr}},
     {{'?', nullptr}, {'S', nullptr}, {-1, nullptr}}},
    {{"--", "-S"}, "S", {{-1, nullptr}}, {{-1, nullptr}}},  // doubled switch ends
    {{"-", "-S"}, "S", {{-1, nullptr}}, {{-1, nullptr}}},   // a lone switch ends
    {{"-:"}, "S:", {{'?', nullptr}, {-1, nullptr}}, {{'?', nullptr}, {-1, nullptr}}},
    {{"-?"}, "V?", {{'?', nullptr}, {-1, nullptr}}, {{'?', nullptr}, {-1, nullptr}}},
    {{}, "S", {{-1, nullptr}}, {{-1, nullptr}}},
};

// Takes the address of the parser's value global, because each call to next may change the pointer
// stored there.
void expectSteps(const std::vector<Step>& steps, const std::string& name,
                 const std::function<int()>& next, char** arg) {
  for (size_t i = 0; i < steps.size(); ++i) {
    int r = next();
    EXPECT_EQ(r, steps[i].result) << name << " step " << i;
    if (steps[i].arg) {
      // Stops this helper before a null pointer reaches the text comparison; the calling test goes
      // on.
      ASSERT_NE(*arg, nullptr) << name << " step " << i;
      EXPECT_STREQ(*arg, steps[i].arg) << name << " step " << i;
    } else {
      // A step without a value, the closing -1 included, must also clear the value left by the
      // step before.
      EXPECT_EQ(*arg, nullptr) << name << " step " << i;
    }
  }
}

TEST(GetOpt, CommandLineCases) {
  for (const Case& c : kCases) {
    ResetOptionState();
    // Word 0 stands for the program name, which GetOpt passes over by starting at index 1.
    std::vector<char*> argv{const_cast<char*>("PROG")};
    for (const char* w : c.words) argv.push_back(const_cast<char*>(w));
    int argc = static_cast<int>(argv.size());
    expectSteps(c.argv, "argv " + show(c.words),
                [&] { return GetOpt(argc, argv.data(), c.options, 0); }, &OptArg);
  }
}

TEST(GetOpt, ListCases) {
  for (const Case& c : kCases) {
    ResetOptionState();
    TArray<char*> list;
    // Inserting at index Count appends, since the list's base is 0.
    for (const char* w : c.words) list.Insert(static_cast<int32_t>(list.Count), NewText(w), 1);
    expectSteps(c.list, "list " + show(c.words), [&] { return GetOptList(list, c.options); },
                &ListOptArg);
    // The array does not free its texts itself. They go after the last step, as the option value
    // may point into them.
    FreeTexts(list);
  }
}

TEST(GetOpt, ErrorsSetErrnoAndOffsetSkipsCharacters) {
  ResetOptionState();
  char prog[] = "P", bad[] = "-q";
  char* argv[] = {prog, bad};
  // Cleared so that the EINVAL below can only come from the call.
  errno = 0;
  EXPECT_EQ(GetOpt(2, argv, "l:", 0), '?');
  EXPECT_EQ(errno, EINVAL);

  ResetOptionState();
  char w1[] = "xx-l", w2[] = "fr", w3[] = "ab";
  char* argv2[] = {prog, w1, w2, w3};
  // Offset 2 skips the "xx" of "xx-l", so the option is found behind it.
  EXPECT_EQ(GetOpt(4, argv2, "l:", 2), 'l');
  EXPECT_STREQ(OptArg, "fr");  // the value word is taken whole
  EXPECT_EQ(GetOpt(4, argv2, "l:", 5), -1);  // an offset past the word's end
}

TEST(GetOpt, StatePersistsUntilReset) {
  ResetOptionState();
  char prog[] = "P", w[] = "-S";
  char* argv[] = {prog, w};
  EXPECT_EQ(GetOpt(2, argv, "S", 0), 'S');
  EXPECT_EQ(GetOpt(2, argv, "S", 0), -1);
  // With two words, index 2 lies just past the last one, so further calls keep returning -1 until
  // the reset.
  EXPECT_EQ(OptInd, 2u);
  EXPECT_EQ(OptSwitch, '-');
  ResetOptionState();
  EXPECT_EQ(OptInd, 1u);
  EXPECT_EQ(GetOpt(2, argv, "S", 0), 'S');
}

}  // namespace
