// File error numbers for system error codes, and the raised error carrying them.
#include "base/file_error.h"

#include <gtest/gtest.h>

#include "base/error.h"

namespace launcher {
namespace {

// Each pair is a system code and the number FileErrorCode must give for it. Several codes share
// one number (5, 32 and 33 all give 70), and codes outside the mapping, 0 included, come back
// unchanged.
TEST(FileErrorCode, MapsTheSystemCodes) {
  const std::pair<std::int32_t, std::int32_t> cases[] = {
      {2, 53},  {3, 76},   {4, 67},    {5, 70},      {32, 70},  {33, 70}, {14, 7},
      {29, 57}, {30, 57},  {38, 62},   {39, 61},     {112, 61}, {80, 58}, {183, 58},
      {87, 5},  {123, 52}, {206, 206}, {1921, 1921}, {31, 31},  {53, 53}, {0, 0},
  };
  for (const auto& [system, file] : cases) EXPECT_EQ(FileErrorCode(system), file) << system;
}

TEST(RaiseFileError, CarriesTheMappedNumberWordsAndSource) {
  struct Case {
    std::int32_t system;
    std::int32_t number;
    Text description;
  };
  const Case cases[] = {
      {2, 53, u"File not found"},        {3, 76, u"Path not found"},
      {183, 58, u"File already exists"}, {5, 70, u"Permission denied"},
      {112, 61, u"Disk full"},           {87, 5, u"Invalid procedure call or argument"},
      {206, 206, u"File name too long"}, {4242, 4242, u"System error 4242"},
  };
  for (const auto& c : cases) {
    try {
      // Every case must throw. The source passes through untouched, and an unmapped code such as
      // 4242 keeps its number with a generic description built from it.
      RaiseFileError(c.system, u"mFSO.CreatePath");
      ADD_FAILURE() << "no error raised for " << c.system;
    } catch (const LauncherError& e) {
      EXPECT_EQ(e.Number(), c.number);
      EXPECT_EQ(e.Description(), c.description);
      EXPECT_EQ(e.Source(), u"mFSO.CreatePath");
    }
  }
}

}  // namespace
}  // namespace launcher
