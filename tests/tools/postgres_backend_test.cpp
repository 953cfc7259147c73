// The store suite on PostgreSQL, each test on a fresh database of the program's own cluster.
#include <gtest/gtest.h>

#include "tools/account_store_suite.h"
#include "tools/private_postgres.h"

namespace launcher::testing {
namespace {

Rows Query(const std::string& location, const std::string& sql) {
  try {
    return QueryPostgres(location, sql);
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what();
    return {};
  }
}

INSTANTIATE_TEST_SUITE_P(
    Postgres, AccountStoreSuite,
    ::testing::Values(Backend{
        "postgresql", [](const std::filesystem::path&) { return SharedPostgres().NewDatabase(); },
        Query}),
    BackendName);

}  // namespace
}  // namespace launcher::testing
