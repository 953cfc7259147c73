// The account server's store tests, run once per back end (SQLite and PostgreSQL): each back end
// brings a fresh database per test and a way to look at it behind the server's back.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "testkit/scratch_dir.h"
#include "tools/server_harness.h"

namespace launcher::testing {

using Rows = std::vector<std::vector<std::string>>;  // every field as its raw bytes

struct Backend {
  std::string name;
  // A new empty database location; `dir` is the test's own folder.
  std::function<std::string(const std::filesystem::path& dir)> newDatabase;
  // Runs SQL on the database directly; fails the test when the statement fails.
  std::function<Rows(const std::string& location, const std::string& sql)> query;
};

class AccountStoreSuite : public ::testing::TestWithParam<Backend> {
 protected:
  HarnessOptions Options(account_server::HashCost cost = account_server::kTestHashCost) const {
    HarnessOptions options;
    options.database = location_;
    options.hashCost = cost;
    return options;
  }
  Rows Query(const std::string& sql) const { return GetParam().query(location_, sql); }

  ScratchDir dir_;
  std::string location_ = GetParam().newDatabase(dir_.Path());
};

inline std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
  return info.param.name;
}

}  // namespace launcher::testing
