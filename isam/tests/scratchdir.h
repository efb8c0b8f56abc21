// A fresh scratch directory for one test, removed with everything in it
// when the test ends; every table handle is closed first.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "isam/isam.h"
#include "platform/testing/scratchdir.h"

class ScratchDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_.emplace("istable");
    ASSERT_FALSE(scratch_->path.empty());
    host_ = scratch_->path;
    iserror = 0;
  }
  void TearDown() override {
    iscloseall();
    scratch_.reset();
    std::error_code ec;
    ASSERT_FALSE(std::filesystem::exists(host_, ec));
  }
  std::optional<plat_test::ScratchDir> scratch_;
  std::string host_;
};
