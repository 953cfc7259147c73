#include <gtest/gtest.h>

#include <memory>

#include "tools/private_postgres.h"

namespace launcher::testing {

namespace {

// Owns the shared cluster; gtest tears it down after the last test of the program.
class SharedPostgresEnvironment : public ::testing::Environment {
 public:
  PrivatePostgres& Get() {
    if (!cluster_) cluster_ = std::make_unique<PrivatePostgres>();
    return *cluster_;
  }
  void TearDown() override { cluster_.reset(); }

 private:
  std::unique_ptr<PrivatePostgres> cluster_;
};

SharedPostgresEnvironment* const kEnvironment = static_cast<SharedPostgresEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new SharedPostgresEnvironment));

}  // namespace

PrivatePostgres& SharedPostgres() { return kEnvironment->Get(); }

}  // namespace launcher::testing
