/*
 * Keeps two snapshots of the configuration values and compares them to tell outside changes from
 * those a choice made. Begin starts a round from the baseline, and Commit or Abandon ends it.
 */
#include "forms/optionlayers.h"

OptionLayers::OptionLayers(Config* config) : config_(config) {}

OptionLayers::Values OptionLayers::Snapshot() const {
  Values v;
  for (int i = 0; i < kConfigKeys; ++i) v[size_t(i)] = config_->Get(i);
  return v;
}

void OptionLayers::Apply(const Values& values) {
  // Parse takes a value of any length as it stands (Set would cut it).
  for (int i = 0; i < kConfigKeys; ++i) {
    if (values[size_t(i)] == config_->Get(i)) continue;
    config_->Parse((std::string(NameTable[i]) + values[size_t(i)]).c_str());
  }
}

void OptionLayers::Begin() {
  const Values now = Snapshot();
  if (!haveCommitted_) {
    baseline_ = now;
  } else {
    // With "EN" committed and "FR" now in force, "FR" enters the baseline; a value equal to the
    // committed one leaves its baseline alone.
    for (size_t i = 0; i < now.size(); ++i)
      if (now[i] != committed_[i]) baseline_[i] = now[i];
  }
  haveCommitted_ = false;
  Apply(baseline_);
}

void OptionLayers::Commit() {
  committed_ = Snapshot();
  haveCommitted_ = true;
}

void OptionLayers::Abandon() {
  Apply(baseline_);
  haveCommitted_ = false;
}
