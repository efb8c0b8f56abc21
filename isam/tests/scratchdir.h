// A fresh directory under /tmp for one test, removed with everything in it
// when the test ends; every table handle is closed first.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "isam/isam.h"

class ScratchDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/istableXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    host_ = tmpl;
    iserror = 0;
  }
  void TearDown() override {
    iscloseall();
    std::string cmd = "rm -rf '" + host_ + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  std::string host_;
};
