// The file under the profile-string functions: its bytes, its encoding and its lines, read anew
// for every call. Internal to the profile-string engine (profile_strings.cpp).
//
// Lines are addressed in raw units: bytes for ANSI and UTF-8 files, UTF-16 code units for
// UTF-16LE files, so that a write can splice the bytes of the one line it changes and leave
// every other byte of the file as it was.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

#include "base/types.h"

namespace launcher::platform {

enum class ProfileEncoding { Ansi, Utf8, Utf16Le };

// One physical line, in raw-unit positions.
struct ProfileLine {
  std::size_t begin = 0;
  std::size_t contentEnd = 0;  // where the line break starts (or the end of the file)
  std::size_t next = 0;        // where the next line starts
};

// What a line means to the profile functions.
enum class LineKind { Blank, Comment, Header, Entry };
struct LineMeaning {
  LineKind kind = LineKind::Blank;
  TextView name;            // section name (Header) or key name (Entry), trimmed
  bool hasValue = false;    // Entry: the line holds a "="
  TextView value;           // Entry with "=": the text after the first "=", trimmed
};

// Blanks and tabs, the only characters trimmed around names and values. Inline: the snapshot
// interprets every line of a section it reads through them.
inline bool IsProfileBlank(char16_t c) { return c == u' ' || c == u'\t'; }

inline TextView TrimProfileBlanks(TextView text) {
  std::size_t b = 0;
  std::size_t e = text.size();
  while (b < e && IsProfileBlank(text[b])) ++b;
  while (e > b && IsProfileBlank(text[e - 1])) --e;
  return text.substr(b, e - b);
}

// A section or key name as the Windows functions take it: up to the first U+0000, blanks
// trimmed.
inline TextView RequestedName(TextView name) {
  const std::size_t nul = name.find(u'\0');
  return TrimProfileBlanks(nul == TextView::npos ? name : name.substr(0, nul));
}

// A value read by key loses one pair of matching surrounding quotes.
inline TextView StripQuotes(TextView value) {
  if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// The default text a read returns when the key has no value: up to its first U+0000, trailing
// U+0020 removed, then one pair of surrounding quotes removed as from a stored value.
inline TextView DefaultText(TextView text) {
  text = text.substr(0, std::min(text.size(), text.find(u'\0')));
  while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
  return StripQuotes(text);
}

// A value as a write stores it: the blanks before it go (the read would trim them anyway), the
// rest is kept.
inline TextView StoredValue(TextView value) {
  while (!value.empty() && IsProfileBlank(value.front())) value.remove_prefix(1);
  return value;
}

inline LineMeaning InterpretLine(TextView text) {
  LineMeaning m;
  const TextView trimmed = TrimProfileBlanks(text);
  if (trimmed.empty()) return m;
  if (trimmed.front() == u';') {
    m.kind = LineKind::Comment;
    return m;
  }
  if (trimmed.front() == u'[') {
    // The name runs to the last "]"; text behind it is ignored. Without any "]" the line is
    // no header but an ordinary line of the section above it.
    const std::size_t close = trimmed.rfind(u']');
    if (close != TextView::npos && close > 0) {
      m.kind = LineKind::Header;
      m.name = TrimProfileBlanks(trimmed.substr(1, close - 1));
      return m;
    }
  }
  m.kind = LineKind::Entry;
  const std::size_t eq = trimmed.find(u'=');
  if (eq == TextView::npos) {
    m.name = trimmed;
    return m;
  }
  m.name = TrimProfileBlanks(trimmed.substr(0, eq));
  m.hasValue = true;
  m.value = TrimProfileBlanks(trimmed.substr(eq + 1));
  return m;
}

class ProfileFile {
 public:
  // Reads and decodes the file; returns 0 or the system error code of the read. A file that
  // cannot be read leaves an empty ANSI file behind.
  std::int32_t Load(TextView path);
  // Takes bytes already in memory as the whole file (the file an edit has just produced), in
  // the encoding its start shows.
  void Adopt(Bytes bytes);

  ProfileEncoding Encoding() const { return encoding_; }
  const Bytes& Raw() const { return bytes_; }
  // False when the UTF-16 body has an odd number of bytes: its last byte belongs to no
  // character, and anything appended behind it would be misaligned.
  bool WholeUnits() const { return wholeUnits_; }

  // Iterates over the lines from the first; false after the last.
  void Rewind() { cursor_ = 0; }
  // Continues the iteration at a line start found earlier (a ProfileLine's begin or next).
  void SeekLine(std::size_t position) { cursor_ = position; }
  bool NextLine(ProfileLine& line);
  // Moves to the next line whose first non-blank unit is "[" (a header, or an unclosed one) and
  // returns it; false when there is none. Lines outside the wanted section only matter when
  // they are headers, so this skips everything else with a memchr over the raw bytes.
  bool NextBracketLine(ProfileLine& line);
  // The line's characters up to the first U+0000 (the Windows functions read names and values
  // as null-ended strings); valid until the next call.
  TextView LineText(const ProfileLine& line);
  // Number of raw units in the body (after any byte-order mark).
  std::size_t Size() const;

  // The raw position of the first "=" of the line, or nullopt.
  std::optional<std::size_t> FindRaw(const ProfileLine& line, char16_t ascii) const;
  // The raw unit at `position` (a byte of ANSI and UTF-8 files).
  char16_t RawUnitAt(std::size_t position) const { return Unit(position); }
  // True when the raw unit at `position` is a blank or a tab.
  bool IsRawBlank(std::size_t position) const;
  // True when the line ends in a line break (false only for a last line without one).
  bool HasBreak(const ProfileLine& line) const { return line.next > line.contentEnd; }

  // The line break of the file's first line, CR LF when it has none.
  Text LineBreak() const;

  // Text in the file's encoding, unmappable characters as the code page writes them.
  Bytes Encode(TextView text) const;

  // The bytes of raw units [from, to).
  Bytes RawUnits(std::size_t from, std::size_t to) const;

  // The whole file with raw units [from, to) replaced by `replacement`.
  Bytes Spliced(std::size_t from, std::size_t to, const Bytes& replacement) const;

 private:
  std::size_t ByteOffset(std::size_t unit) const;
  char16_t Unit(std::size_t position) const;
  void DecodeInto(const std::uint8_t* bytes, std::size_t n, Text& out) const;
  std::size_t FindBreak(std::size_t from) const;
  std::size_t AfterBreak(std::size_t at) const;

  Bytes bytes_;
  ProfileEncoding encoding_ = ProfileEncoding::Ansi;
  std::size_t bodyStart_ = 0;  // bytes of the byte-order mark
  bool wholeUnits_ = true;
  std::uint32_t codePage_ = 0;
  Text scratch_;  // the decoded line
  std::size_t cursor_ = 0;
};

}  // namespace launcher::platform
