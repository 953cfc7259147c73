#include "platform/profile_snapshot.h"

#include <algorithm>

#include "platform/text_case.h"

namespace launcher::platform {

namespace {

// A name as the Windows functions take it: up to the first U+0000, blanks trimmed.
TextView RequestedName(TextView name) {
  const std::size_t nul = name.find(u'\0');
  return TrimProfileBlanks(nul == TextView::npos ? name : name.substr(0, nul));
}

TextView StripQuotes(TextView value) {
  if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// The name in ASCII lower case, or empty when it holds anything else (it is then compared with
// the full case folding).
Text AsciiLower(TextView name) {
  Text lower(name);
  for (char16_t& c : lower) {
    if (c >= 0x80) return Text();
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  }
  return lower;
}

Text Cut(TextView text, std::int32_t size) {
  if (size <= 0) return Text();
  return Text(text.substr(0, std::min(text.size(), static_cast<std::size_t>(size) - 1)));
}

}  // namespace

ProfileSnapshot::ProfileSnapshot(TextView path) {
  if (file_.Load(path) != 0) return;
  // Outside a section only headers matter, and they are found without decoding other lines.
  ProfileLine line;
  while (file_.NextBracketLine(line)) {
    const LineMeaning meaning = InterpretLine(file_.LineText(line));
    if (meaning.kind != LineKind::Header) continue;
    if (!sections_.empty()) sections_.back().end = line.begin;
    sections_.push_back(Section{Text(meaning.name), line.next, file_.Size(), std::nullopt});
  }
}

const ProfileSnapshot::Section* ProfileSnapshot::Find(TextView name) const {
  for (const Section& section : sections_) {
    if (EqualsIgnoreCase(section.name, name)) return &section;
  }
  return nullptr;
}

const std::vector<ProfileSnapshot::Entry>& ProfileSnapshot::Entries(const Section& section) const {
  if (section.entries) return *section.entries;
  std::vector<Entry> entries;
  ProfileLine line;
  file_.SeekLine(section.begin);
  while (file_.NextLine(line) && line.begin < section.end) {
    const LineMeaning m = InterpretLine(file_.LineText(line));
    if (m.kind != LineKind::Entry) continue;
    entries.push_back(Entry{Text(m.name), AsciiLower(m.name), m.hasValue,
                            m.hasValue ? Text(StripQuotes(m.value)) : Text()});
  }
  // The cache belongs to this snapshot only, which is one read of the file.
  return *(const_cast<Section&>(section).entries = std::move(entries));
}

Text ProfileSnapshot::GetString(TextView section, TextView key, TextView defaultValue,
                                std::int32_t size) const {
  if (const Section* found = Find(RequestedName(section))) {
    const TextView wanted = RequestedName(key);
    const Text wantedLower = AsciiLower(wanted);
    for (const Entry& entry : Entries(*found)) {
      const bool same = !wantedLower.empty() && !entry.asciiLower.empty()
                            ? wantedLower == entry.asciiLower
                            : EqualsIgnoreCase(entry.name, wanted);
      if (!same) continue;
      // The first line of the key decides, even when it has no "=" and so no value.
      if (entry.hasValue) return Cut(entry.value, size);
      break;
    }
  }
  TextView fallback = defaultValue.substr(0, std::min(defaultValue.size(), defaultValue.find(u'\0')));
  while (!fallback.empty() && fallback.back() == u' ') fallback.remove_suffix(1);
  return Cut(fallback, size);
}

}  // namespace launcher::platform
