/*
 * Makes blank GROUP and USERS records, checks their numbers and moves texts into and out of
 * fixed-size fields. Templates start from zeroed bytes, so reserved areas and texts are 0 too.
 * Taking a text out stops at the field's end, even where BoundTexts has not yet placed a NUL.
 */
#include "isam/table/records.h"

#include <cstring>

namespace {
std::string fieldText(const char* field, size_t size) {
  return std::string(field, strnlen(field, size));
}
bool inRange(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }
}  // namespace

bool PutField(char* field, size_t size, const std::string& text) {
  // Size 0 is tested first because size - 1 would wrap to a huge value; a 24-byte field takes at
  // most 23 bytes.
  if (size == 0 || text.size() > size - 1) return false;
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), text.size());
  return true;
}

GroupRec GroupRec::Template() {
  GroupRec r;
  std::memset(&r, 0, sizeof r);
  r.Size = Length;
  r.GroupId = 1;
  return r;
}

bool GroupRec::Valid() const { return inRange(GroupId, 0, kMaxGroupId); }

void GroupRec::BoundTexts() { Name[NameSize - 1] = '\0'; }

std::string GroupRec::NameText() const { return fieldText(Name, NameSize); }

UserRec UserRec::Template() {
  UserRec r;
  std::memset(&r, 0, sizeof r);
  r.Size = Length;
  r.UserId = 1;
  r.GroupId = 1;
  r.Step = 1;
  r.StartStep = 1;
  r.Level = 1;
  r.EvalCountdown = -1;
  r.MaxStep = 1;
  return r;
}

bool UserRec::Valid() const {
  return inRange(UserId, 0, kMaxUserId) && inRange(GroupId, 0, kMaxGroupId) &&
         inRange(QuestionCount, 0, kMaxQuestionCount) && inRange(Level, kMinLevel, kMaxLevel);
}

void UserRec::BoundTexts() {
  Name[NameSize - 1] = '\0';
  Password[PasswordSize - 1] = '\0';
}

std::string UserRec::NameText() const { return fieldText(Name, NameSize); }

std::string UserRec::PasswordBytes() const { return fieldText(Password, PasswordSize); }
