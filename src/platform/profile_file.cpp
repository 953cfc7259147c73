/*
 * Holds one profile file's bytes and works out its encoding from the byte-order mark: FF FE means
 * UTF-16LE, EF BB BF means UTF-8, and anything else is ANSI in the system code page. Every
 * position is a raw unit counted after the mark. NextLine and NextBracketLine both move the shared
 * cursor_, and SeekLine sets it. LineText decodes one line into scratch_, which the next LineText
 * call overwrites. An edit builds new bytes with Encode and Spliced, and Adopt then takes those
 * bytes as the file.
 */
#include "platform/profile_file.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/code_page.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/system_locale.h"

namespace launcher::platform {

namespace {

bool StartsWith(const Bytes& bytes, std::initializer_list<std::uint8_t> mark) {
  return bytes.size() >= mark.size() && std::equal(mark.begin(), mark.end(), bytes.begin());
}

TextView CutAtNull(TextView text) {
  const std::size_t nul = text.find(u'\0');
  return nul == TextView::npos ? text : text.substr(0, nul);
}

}  // namespace

// Every field is reset before the read, so a failed read returns its code and leaves an empty ANSI
// file in the system code page.
std::int32_t ProfileFile::Load(TextView path) {
  bytes_.clear();
  encoding_ = ProfileEncoding::Ansi;
  bodyStart_ = 0;
  wholeUnits_ = true;
  cursor_ = 0;
  codePage_ = GetACP();
  Bytes bytes;
  const std::int32_t code = ReadWholeFile(NativePath(path), bytes);
  if (code != 0) return code;
  Adopt(std::move(bytes));
  return 0;
}

// The UTF-16 mark is tested first. A file without a mark stays ANSI even if its bytes are valid
// UTF-8. Example: FF FE followed by 5 bytes gives a body of 5 bytes, so wholeUnits_ is false and
// Size() is 2.
void ProfileFile::Adopt(Bytes bytes) {
  bytes_ = std::move(bytes);
  encoding_ = ProfileEncoding::Ansi;
  bodyStart_ = 0;
  wholeUnits_ = true;
  cursor_ = 0;
  codePage_ = GetACP();
  if (StartsWith(bytes_, {0xFF, 0xFE})) {
    encoding_ = ProfileEncoding::Utf16Le;
    bodyStart_ = 2;
    wholeUnits_ = (bytes_.size() - 2) % 2 == 0;
  } else if (StartsWith(bytes_, {0xEF, 0xBB, 0xBF})) {
    encoding_ = ProfileEncoding::Utf8;
    bodyStart_ = 3;
    codePage_ = kCpUtf8;
  }
}

std::size_t ProfileFile::Size() const {
  const std::size_t body = bytes_.size() - bodyStart_;
  return encoding_ == ProfileEncoding::Utf16Le ? body / 2 : body;
}

std::size_t ProfileFile::ByteOffset(std::size_t unit) const {
  return bodyStart_ + (encoding_ == ProfileEncoding::Utf16Le ? unit * 2 : unit);
}

// Appends to `out` rather than replacing it, so LineText can decode the text on each side of "="
// into the same buffer.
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
  // The first call passes a null buffer and only asks how many UTF-16 units the bytes need. When
  // it reports none, nothing is appended.
  const std::int32_t need = MultiByteToWideChar(codePage_, 0, bytes, count, nullptr, 0);
  if (need <= 0) return;
  const std::size_t at = out.size();
  out.resize(at + static_cast<std::size_t>(need));
  const std::int32_t got = MultiByteToWideChar(codePage_, 0, bytes, count, out.data() + at, need);
  // Shrinks the buffer to what the second call actually wrote.
  out.resize(at + static_cast<std::size_t>(std::max(got, 0)));
}

char16_t ProfileFile::Unit(std::size_t position) const {
  // In byte files the byte is widened unchanged, so any byte at or above 0x80 compares as a value
  // and not as a character.
  if (encoding_ != ProfileEncoding::Utf16Le) return bytes_[bodyStart_ + position];
  const std::uint8_t* p = bytes_.data() + bodyStart_ + position * 2;
  // Little-endian: the bytes 3D 00 give u'='.
  return static_cast<char16_t>(p[0] | p[1] << 8);
}

std::size_t ProfileFile::FindBreak(std::size_t from) const {
  const std::size_t n = Size();
#if defined(__SSE2__)
  if (encoding_ == ProfileEncoding::Utf16Le) {
    // Eight units at a time: a line of a UTF-16 file is read up to its break without looking
    // at each unit on its own.
    const std::uint8_t* body = bytes_.data() + bodyStart_;
    const __m128i cr = _mm_set1_epi16(u'\r');
    const __m128i lf = _mm_set1_epi16(u'\n');
    // Runs only while eight whole units remain; the scalar loop below handles the tail. movemask
    // sets two bits per unit, so a CR at unit 3 sets bits 6 and 7, and countr_zero gives 6, which
    // halved is 3.
    for (; from + 8 <= n; from += 8) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(body + from * 2));
      const int mask =
          _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(v, cr), _mm_cmpeq_epi16(v, lf)));
      if (mask != 0) return from + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(mask)) / 2);
    }
  }
#endif
  for (std::size_t i = from; i < n; ++i) {
    const char16_t unit = Unit(i);
    // The `<= u'\r'` test rejects most units with a single comparison.
    if (unit <= u'\r' && (unit == u'\n' || unit == u'\r')) return i;
  }
  return n;
}

std::size_t ProfileFile::AfterBreak(std::size_t at) const {
  // CR LF is one break, a lone CR or LF another.
  if (at >= Size()) return Size();
  if (Unit(at) == u'\r' && at + 1 < Size() && Unit(at + 1) == u'\n') return at + 2;
  return at + 1;
}

bool ProfileFile::NextLine(ProfileLine& line) {
  // Once the cursor reaches Size(), every later call returns false until Rewind or SeekLine.
  if (cursor_ >= Size()) return false;
  line.begin = cursor_;
  line.contentEnd = FindBreak(cursor_);
  line.next = AfterBreak(line.contentEnd);
  cursor_ = line.next;
  return true;
}

bool ProfileFile::NextBracketLine(ProfileLine& line) {
  const std::size_t unitSize = encoding_ == ProfileEncoding::Utf16Le ? 2 : 1;
  const std::uint8_t* body = bytes_.data() + bodyStart_;
  const std::size_t end = Size() * unitSize;
  // The cursor counts units, but memchr needs byte offsets.
  std::size_t at = cursor_ * unitSize;
  while (at < end) {
    const void* hit = std::memchr(body + at, '[', end - at);
    if (hit == nullptr) break;
    const auto offset = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - body);
    at = offset + 1;
    // In UTF-16 a '[' byte at an odd offset is the high byte of some unit. A '[' low byte with a
    // nonzero high byte is a different character, such as U+015B (bytes 5B 01).
    if (offset % unitSize != 0 || (unitSize == 2 && body[offset + 1] != 0)) continue;
    // Only a "[" with nothing but blanks before it on its line starts a bracket line. In byte
    // code pages this also rejects a "[" byte that is the trail byte of a character, since
    // a lead byte is never a blank or a line break.
    std::size_t begin = offset / unitSize;
    while (begin > 0 && IsProfileBlank(Unit(begin - 1))) --begin;
    // `at` is already past this '[', so the search resumes behind it.
    if (begin > 0 && Unit(begin - 1) != u'\n' && Unit(begin - 1) != u'\r') continue;
    line.begin = begin;
    line.contentEnd = FindBreak(offset / unitSize);
    line.next = AfterBreak(line.contentEnd);
    cursor_ = line.next;
    return true;
  }
  // The cursor is parked at the end, so further calls fail at once.
  cursor_ = Size();
  return false;
}

TextView ProfileFile::LineText(const ProfileLine& line) {
  scratch_.clear();
  if (encoding_ == ProfileEncoding::Utf16Le) {
    // UTF-16 units are copied as they stand, with no decoding.
    scratch_.resize(line.contentEnd - line.begin);
    static_assert(std::endian::native == std::endian::little);  // UTF-16LE units as they stand
    if (!scratch_.empty()) {
      std::memcpy(scratch_.data(), bytes_.data() + bodyStart_ + line.begin * 2, scratch_.size() * 2);
    }
    return CutAtNull(scratch_);
  }
  // Decoded in two pieces split at the first "=" byte, so that the text's first "=" is the raw
  // one whatever the code page makes of invalid bytes around it.
  const std::uint8_t* start = bytes_.data() + bodyStart_ + line.begin;
  const std::size_t length = line.contentEnd - line.begin;
  // Only the first "=" splits the line; any later "=" bytes are decoded with the tail.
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
  // Compares raw units. In byte files only an ASCII character can match, since a byte is compared
  // as a value.
  for (std::size_t i = line.begin; i < line.contentEnd; ++i) {
    if (Unit(i) == ascii) return i;
  }
  return std::nullopt;
}

bool ProfileFile::IsRawBlank(std::size_t position) const {
  // A position at or past the end is not a blank, which lets callers probe one unit beyond a line
  // safely.
  if (position >= Size()) return false;
  return IsProfileBlank(Unit(position));
}

Text ProfileFile::LineBreak() const {
  const std::size_t n = Size();
  for (std::size_t i = 0; i < n; ++i) {
    // Only the first break in the file decides. A lone CR gives "\r", and CR followed by LF gives
    // "\r\n".
    if (Unit(i) == u'\n') return u"\n";
    if (Unit(i) == u'\r') return i + 1 < n && Unit(i + 1) == u'\n' ? u"\r\n" : u"\r";
  }
  return u"\r\n";
}

Bytes ProfileFile::Encode(TextView text) const {
  Bytes out;
  // Empty text gives no bytes, and the code page is never asked to convert zero characters.
  if (text.empty()) return out;
  if (encoding_ == ProfileEncoding::Utf16Le) {
    out.reserve(text.size() * 2);
    for (char16_t c : text) {
      // Written low byte first to match UTF-16LE; no byte-order mark is added here.
      out.push_back(static_cast<std::uint8_t>(c & 0xFF));
      out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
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

Bytes ProfileFile::RawUnits(std::size_t from, std::size_t to) const {
  // Both bounds are turned into byte offsets that include the mark, so the mark is never part of
  // the result.
  return Bytes(bytes_.begin() + static_cast<std::ptrdiff_t>(ByteOffset(from)),
               bytes_.begin() + static_cast<std::ptrdiff_t>(ByteOffset(to)));
}

Bytes ProfileFile::Spliced(std::size_t from, std::size_t to, const Bytes& replacement) const {
  const std::size_t a = ByteOffset(from);
  const std::size_t b = ByteOffset(to);
  Bytes out;
  // The exact final size: a 100-byte UTF-16 file with the range 10 to 15 (bytes 22 to 32) becomes
  // 90 bytes plus the replacement.
  out.reserve(bytes_.size() - (b - a) + replacement.size());
  out.insert(out.end(), bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(a));
  out.insert(out.end(), replacement.begin(), replacement.end());
  out.insert(out.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(b), bytes_.end());
  return out;
}

}  // namespace launcher::platform
