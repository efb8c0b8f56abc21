// GROUP and USERS tables made by the table builder, for the data server's
// tests and its load benchmark, and read back with the record engine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "isam/records.h"

namespace dstest {

struct RosterGroup {
  int32_t id;
  std::string name;
};

struct RosterLearner {
  int32_t group;
  int32_t user;
  std::string name;
  std::vector<std::string> settings;   // "Field=value", as the builder takes them
};

// Builds both tables in the host directory `dir` and enters the groups and
// learners; false with the builder's message in *error.
bool BuildRoster(const std::string& dir, const std::vector<RosterGroup>& groups,
                 const std::vector<RosterLearner>& learners, std::string* error);

// Every record of both tables, in primary key order, read with the engine.
bool ReadRoster(const std::string& dir, std::vector<GroupRec>* groups, std::vector<UserRec>* users,
                std::string* error);

// The learner (group, user) among `users`; null when absent.
const UserRec* FindUser(const std::vector<UserRec>& users, int32_t group, int32_t user);

// The stored bytes of a record.
std::string Bytes(const UserRec& r);

}  // namespace dstest
