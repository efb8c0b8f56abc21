// The option values in force around the choice of a learner.
//
// The program's own values (its option file, the language chosen in the
// menu, ...) are the baseline. A choice lays the group's and the learner's
// option files over the baseline; the values stay in force only once the
// choice is confirmed. A choice that is not confirmed puts the baseline
// back, and the next choice starts from the baseline again, not from the
// values of the learner chosen before.
//
// Values changed from outside since the last confirmed choice (the
// Language menu, the options dialog) are taken into the baseline.
#pragma once

#include <array>
#include <string>

#include "core/config.h"

class OptionLayers {
 public:
  explicit OptionLayers(Config* config);

  // Before a choice's files are read: the baseline is brought up to date
  // and put in force.
  void Begin();
  // The choice is confirmed: the values in force stay.
  void Commit();
  // The choice failed: the baseline is put back.
  void Abandon();

 private:
  using Values = std::array<std::string, kConfigKeys>;
  Values Snapshot() const;
  void Apply(const Values& values);

  Config* config_;
  Values baseline_;
  Values committed_;
  bool haveCommitted_ = false;
};
