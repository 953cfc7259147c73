#include "platform/profile_file.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

#include "platform/code_page.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/system_locale.h"

namespace launcher::platform {

namespace {

bool StartsWith(const Bytes& bytes, std::initializer_list<std::uint8_t> mark) {
  return bytes.size() >= mark.size() && std::equal(mark.begin(), mark.end(), bytes.begin());
}

// First line break (CR or LF) at or after `from`, or `n`.
template <typename Unit>
std::size_t FindBreak(const Unit* units, std::size_t from, std::size_t n) {
  for (std::size_t i = from; i < n; ++i) {
    if (units[i] == '\n' || units[i] == '\r') return i;
  }
  return n;
}

// Where the line after a break at `at` starts: CR LF is one break, a lone CR or LF another.
template <typename Unit>
std::size_t AfterBreak(const Unit* units, std::size_t at, std::size_t n) {
  if (at >= n) return n;
  if (units[at] == '\r' && at + 1 < n && units[at + 1] == '\n') return at + 2;
  return at + 1;
}

TextView CutAtNull(TextView text) {
  const std::size_t nul = text.find(u'\0');
  return nul == TextView::npos ? text : text.substr(0, nul);
}

}  // namespace

bool IsProfileBlank(char16_t c) { return c == u' ' || c == u'\t'; }

TextView TrimProfileBlanks(TextView text) {
  std::size_t b = 0;
  std::size_t e = text.size();
  while (b < e && IsProfileBlank(text[b])) ++b;
  while (e > b && IsProfileBlank(text[e - 1])) --e;
  return text.substr(b, e - b);
}

LineMeaning InterpretLine(TextView text) {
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

std::int32_t ProfileFile::Load(TextView path) {
  bytes_.clear();
  wide_.clear();
  encoding_ = ProfileEncoding::Ansi;
  bodyStart_ = 0;
  wholeUnits_ = true;
  cursor_ = 0;
  codePage_ = GetACP();
  const std::int32_t code = ReadWholeFile(NativePath(path), bytes_);
  if (code != 0) {
    bytes_.clear();
    return code;
  }
  if (StartsWith(bytes_, {0xFF, 0xFE})) {
    encoding_ = ProfileEncoding::Utf16Le;
    bodyStart_ = 2;
    const std::size_t units = (bytes_.size() - 2) / 2;
    wholeUnits_ = (bytes_.size() - 2) % 2 == 0;
    wide_.resize(units);
    // UTF-16LE on a little-endian machine: the units are the bytes as they stand.
    static_assert(std::endian::native == std::endian::little);
    if (units != 0) std::memcpy(wide_.data(), bytes_.data() + 2, units * 2);
  } else if (StartsWith(bytes_, {0xEF, 0xBB, 0xBF})) {
    encoding_ = ProfileEncoding::Utf8;
    bodyStart_ = 3;
    codePage_ = kCpUtf8;
  }
  return 0;
}

std::size_t ProfileFile::Size() const {
  return encoding_ == ProfileEncoding::Utf16Le ? wide_.size() : bytes_.size() - bodyStart_;
}

std::size_t ProfileFile::ByteOffset(std::size_t unit) const {
  return bodyStart_ + (encoding_ == ProfileEncoding::Utf16Le ? unit * 2 : unit);
}

void ProfileFile::DecodeInto(const std::uint8_t* bytes, std::size_t n, Text& out) const {
  if (n == 0) return;
  // Every ANSI code page and UTF-8 keep ASCII as it is; most lines are nothing else.
  bool ascii = true;
  for (std::size_t i = 0; i < n && ascii; ++i) ascii = bytes[i] < 0x80;
  if (ascii) {
    out.append(bytes, bytes + n);
    return;
  }
  const auto count = static_cast<std::int32_t>(std::min<std::size_t>(n, INT32_MAX));
  const std::int32_t need = MultiByteToWideChar(codePage_, 0, bytes, count, nullptr, 0);
  if (need <= 0) return;
  const std::size_t at = out.size();
  out.resize(at + static_cast<std::size_t>(need));
  const std::int32_t got = MultiByteToWideChar(codePage_, 0, bytes, count, out.data() + at, need);
  out.resize(at + static_cast<std::size_t>(std::max(got, 0)));
}

char16_t ProfileFile::Unit(std::size_t position) const {
  return encoding_ == ProfileEncoding::Utf16Le
             ? wide_[position]
             : static_cast<char16_t>(bytes_[bodyStart_ + position]);
}

bool ProfileFile::NextLine(ProfileLine& line) {
  const std::size_t n = Size();
  if (cursor_ >= n) return false;
  line.begin = cursor_;
  if (encoding_ == ProfileEncoding::Utf16Le) {
    line.contentEnd = FindBreak(wide_.data(), cursor_, n);
    line.next = AfterBreak(wide_.data(), line.contentEnd, n);
  } else {
    const std::uint8_t* body = bytes_.data() + bodyStart_;
    line.contentEnd = FindBreak(body, cursor_, n);
    line.next = AfterBreak(body, line.contentEnd, n);
  }
  cursor_ = line.next;
  return true;
}

char16_t ProfileFile::FirstNonBlank(const ProfileLine& line) const {
  for (std::size_t i = line.begin; i < line.contentEnd; ++i) {
    const char16_t unit = Unit(i);
    if (!IsProfileBlank(unit)) return unit;
  }
  return u'\0';
}

TextView ProfileFile::LineText(const ProfileLine& line) {
  if (encoding_ == ProfileEncoding::Utf16Le) {
    return CutAtNull(TextView(wide_).substr(line.begin, line.contentEnd - line.begin));
  }
  // Decoded in two pieces split at the first "=" byte, so that the text's first "=" is the raw
  // one whatever the code page makes of invalid bytes around it.
  scratch_.clear();
  const std::uint8_t* start = bytes_.data() + bodyStart_ + line.begin;
  const std::size_t length = line.contentEnd - line.begin;
  const void* eq = std::memchr(start, '=', length);
  if (eq == nullptr) {
    DecodeInto(start, length, scratch_);
  } else {
    const auto head = static_cast<std::size_t>(static_cast<const std::uint8_t*>(eq) - start);
    DecodeInto(start, head, scratch_);
    scratch_.push_back(u'=');
    DecodeInto(start + head + 1, length - head - 1, scratch_);
  }
  return CutAtNull(scratch_);
}

std::optional<std::size_t> ProfileFile::FindRaw(const ProfileLine& line, char16_t ascii) const {
  for (std::size_t i = line.begin; i < line.contentEnd; ++i) {
    if (Unit(i) == ascii) return i;
  }
  return std::nullopt;
}

bool ProfileFile::IsRawBlank(std::size_t position) const {
  if (position >= Size()) return false;
  return IsProfileBlank(Unit(position));
}

Text ProfileFile::LineBreak() const {
  const std::size_t n = Size();
  for (std::size_t i = 0; i < n; ++i) {
    if (Unit(i) == u'\n') return u"\n";
    if (Unit(i) == u'\r') return i + 1 < n && Unit(i + 1) == u'\n' ? u"\r\n" : u"\r";
  }
  return u"\r\n";
}

Bytes ProfileFile::Encode(TextView text) const {
  Bytes out;
  if (text.empty()) return out;
  if (encoding_ == ProfileEncoding::Utf16Le) {
    out.resize(text.size() * 2);
    std::memcpy(out.data(), text.data(), out.size());
    return out;
  }
  const auto count = static_cast<std::int32_t>(text.size());
  const std::int32_t need = WideCharToMultiByte(codePage_, 0, text.data(), count, nullptr, 0);
  if (need <= 0) return out;
  out.resize(static_cast<std::size_t>(need));
  const std::int32_t got = WideCharToMultiByte(codePage_, 0, text.data(), count, out.data(), need);
  out.resize(static_cast<std::size_t>(std::max(got, 0)));
  return out;
}

Bytes ProfileFile::Spliced(std::size_t from, std::size_t to, const Bytes& replacement) const {
  const std::size_t a = ByteOffset(from);
  const std::size_t b = ByteOffset(to);
  Bytes out;
  out.reserve(bytes_.size() - (b - a) + replacement.size());
  out.insert(out.end(), bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(a));
  out.insert(out.end(), replacement.begin(), replacement.end());
  out.insert(out.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(b), bytes_.end());
  return out;
}

}  // namespace launcher::platform
