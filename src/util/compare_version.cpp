#include "util/compare_version.h"

#include <vector>

#include "base/number_text.h"

namespace launcher {

namespace {

constexpr TextView kSource = u"mUpdate.CompareVersion";

TextView AfterFirstColon(TextView text) {
  const auto colon = text.find(u':');
  return colon == TextView::npos ? text : text.substr(colon + 1);
}

// The parts; an empty text has none, "1." has two ("1" and an empty part, read as 0).
std::vector<TextView> VersionParts(TextView text) {
  std::vector<TextView> parts;
  if (text.empty()) return parts;
  std::size_t begin = 0;
  while (true) {
    const auto dot = text.find(u'.', begin);
    const TextView part = text.substr(begin, dot == TextView::npos ? TextView::npos : dot - begin);
    parts.push_back(part);
    if (dot == TextView::npos) break;
    begin = dot + 1;
  }
  return parts;
}

}  // namespace

std::int32_t CompareVersion(TextView a, TextView b) {
  const auto pa = VersionParts(AfterFirstColon(a));
  const auto pb = VersionParts(AfterFirstColon(b));
  const std::size_t n = pa.size() < pb.size() ? pa.size() : pb.size();
  // Parts are read only as they are compared: a later part beyond the 32-bit range does not
  // matter once an earlier one decided.
  for (std::size_t i = 0; i < n; ++i) {
    const std::int32_t x = LeadingInt32(pa[i], kSource);
    const std::int32_t y = LeadingInt32(pb[i], kSource);
    if (x < y) return -1;
    if (x > y) return 1;
  }
  if (pa.size() > pb.size()) return 1;
  if (pa.size() < pb.size()) return -1;
  return 0;
}

}  // namespace launcher
