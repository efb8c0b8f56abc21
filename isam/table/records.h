// The GROUP and USERS records: one GroupRec per group, one UserRec per
// learner, in the 32-bit layout the tables are stored in (little-endian
// integers, texts NUL-terminated within their field).
//
// The tables are written by the builder tool (tools/userdb) and read by the
// program. A record read from a table is checked before it is used: its
// texts are cut to their field and its numbers must lie in the ranges the
// program indexes with (see GroupRec::Valid, UserRec::Valid).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "records are kept in the host's order, which must be little-endian");

// Ranges the program relies on.
constexpr int32_t kMaxGroupId = 255;        // group and user numbers 0..255
constexpr int32_t kMaxUserId = 255;
constexpr int32_t kMaxQuestionCount = 1023; // score file arrays hold 1024
constexpr int32_t kMinLevel = 1, kMaxLevel = 3;

struct GroupRec {
  static constexpr int32_t Length = 96;
  static constexpr size_t NameSize = 24;

  int32_t Size;          // record length, 96
  int32_t GroupId;       // 0..255
  char Name[NameSize];   // group name
  uint8_t Reserved[64];  // zero

  // {Size 96, GroupId 1}, all else 0.
  static GroupRec Template();
  // Numbers within the program's ranges.
  bool Valid() const;
  // Cuts the texts to their field (the last byte of each becomes NUL).
  void BoundTexts();
  // The name up to its NUL or the end of the field.
  std::string NameText() const;
};

struct UserRec {
  static constexpr int32_t Length = 148;
  static constexpr size_t NameSize = 24;
  static constexpr size_t PasswordSize = 22;

  int32_t Size;            // record length, 148
  int32_t UserId;          // 0..255
  int32_t GroupId;         // the learner's group
  char Name[NameSize];     // learner's name, also the identity asked for
  int32_t Step;            // current step, from 1
  int32_t StartStep;       // start step of the course
  int32_t Level;           // 1..3
  int32_t QuestionNo;      // current question within the step, 0 before the first
  int32_t Tries;           // wrong tries on the current scene question
  int32_t QuestionCount;   // questions of the course, 0..1023
  int32_t QuestionBase;    // questions of the steps before the current one
  int32_t EvalCountdown;   // questions still to be evaluated, -1 no limit
  int32_t ResumeState;     // -1 new or finished, 0 reset, 1 started
  int32_t Points;
  int32_t MaxPoints;
  int32_t Log;             // run reference while a run is open; ignored when read
  int32_t QuestionStart;   // seconds since 1970
  int16_t ConfigAllowed;   // not 0: the Config menu is offered
  char Password[PasswordSize];  // scrambled; empty = no password
  int16_t QuestionMode;    // 0 multiple choice, 1 scene unsolved, 2+ solved
  uint8_t Reserved1[2];
  int32_t MaxStep;         // highest step shown
  uint8_t Reserved2[28];

  // {Size 148, UserId 1, GroupId 1, Step 1, StartStep 1, Level 1,
  //  EvalCountdown -1, MaxStep 1}, all else 0.
  static UserRec Template();
  bool Valid() const;
  void BoundTexts();
  std::string NameText() const;
  // The stored (scrambled) password bytes, up to the NUL or the field's end.
  std::string PasswordBytes() const;
};

static_assert(sizeof(GroupRec) == 96, "GroupRec is 96 bytes");
static_assert(offsetof(GroupRec, GroupId) == 4 && offsetof(GroupRec, Name) == 8 &&
                  offsetof(GroupRec, Reserved) == 32,
              "GroupRec field offsets");

static_assert(sizeof(UserRec) == 148, "UserRec is 148 bytes");
static_assert(offsetof(UserRec, UserId) == 4 && offsetof(UserRec, GroupId) == 8 &&
                  offsetof(UserRec, Name) == 12 && offsetof(UserRec, Step) == 36 &&
                  offsetof(UserRec, StartStep) == 40 && offsetof(UserRec, Level) == 44 &&
                  offsetof(UserRec, QuestionNo) == 48 && offsetof(UserRec, Tries) == 52 &&
                  offsetof(UserRec, QuestionCount) == 56 && offsetof(UserRec, QuestionBase) == 60 &&
                  offsetof(UserRec, EvalCountdown) == 64 && offsetof(UserRec, ResumeState) == 68 &&
                  offsetof(UserRec, Points) == 72 && offsetof(UserRec, MaxPoints) == 76 &&
                  offsetof(UserRec, Log) == 80 && offsetof(UserRec, QuestionStart) == 84 &&
                  offsetof(UserRec, ConfigAllowed) == 88 && offsetof(UserRec, Password) == 90 &&
                  offsetof(UserRec, QuestionMode) == 112 && offsetof(UserRec, Reserved1) == 114 &&
                  offsetof(UserRec, MaxStep) == 116 && offsetof(UserRec, Reserved2) == 120,
              "UserRec field offsets");

// Copies text into a NUL-terminated field of `size` bytes, zero-filling the
// rest; false (field untouched) when the text needs more than size - 1 bytes.
bool PutField(char* field, size_t size, const std::string& text);
