#include "platform/profile_snapshot.h"

#include <algorithm>
#include <bit>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/text_case.h"

namespace launcher::platform {

namespace {

Text Cut(TextView text, std::int32_t size) {
  if (size <= 0) return Text();
  return Text(text.substr(0, std::min(text.size(), static_cast<std::size_t>(size) - 1)));
}

#if defined(__SSE2__)
// Where a block of units holds one up to U+000D (line breaks, U+0000 and the few other controls
// below them): those are rare inside lines, so a block without any is passed over with no
// closer look.
inline __m128i LowUnits(const __m128i* block) {
  return _mm_cmpeq_epi16(_mm_subs_epu16(_mm_loadu_si128(block), _mm_set1_epi16(0x0D)),
                         _mm_setzero_si128());
}
#endif

// The first line break (CR or LF unit) in [from, to), or `to`; sets `nul` when a U+0000 lies
// before it. Thirty-two, then eight units are looked at in one step where the processor has the
// vector instructions for it.
std::size_t NextBreak(const char16_t* units, std::size_t from, std::size_t to, bool& nul) {
  std::size_t at = from;
#if defined(__SSE2__)
  for (; at + 32 <= to; at += 32) {
    const auto* block = reinterpret_cast<const __m128i*>(units + at);
    const __m128i low = _mm_or_si128(_mm_or_si128(LowUnits(block), LowUnits(block + 1)),
                                     _mm_or_si128(LowUnits(block + 2), LowUnits(block + 3)));
    if (_mm_movemask_epi8(low) != 0) break;
  }
  const __m128i cr = _mm_set1_epi16(u'\r');
  const __m128i lf = _mm_set1_epi16(u'\n');
  const __m128i zero = _mm_setzero_si128();
  for (; at + 8 <= to; at += 8) {
    const auto* block = reinterpret_cast<const __m128i*>(units + at);
    if (_mm_movemask_epi8(LowUnits(block)) == 0) continue;
    const __m128i v = _mm_loadu_si128(block);
    const auto breaks = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(v, cr), _mm_cmpeq_epi16(v, lf))));
    const auto zeros = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(v, zero)));
    if (zeros != 0 && (breaks == 0 || (zeros & ((1u << std::countr_zero(breaks)) - 1)) != 0)) {
      nul = true;
    }
    if (breaks != 0) return at + static_cast<std::size_t>(std::countr_zero(breaks) / 2);
  }
#endif
  for (; at < to; ++at) {
    const char16_t unit = units[at];
    if (unit == u'\r' || unit == u'\n') return at;
    nul |= unit == 0;
  }
  return to;
}

// InterpretLine, with the lines of language files found at once: nearly all are "name=value",
// their first unit no blank and the "=" among the first sixteen, right after the name. Any other
// line goes through InterpretLine. `end` is where the text the line lies in ends.
LineMeaning InterpretEntryLine(TextView text, const char16_t* end) {
#if defined(__SSE2__)
  if (!text.empty() && end - text.data() >= 16) {
    const char16_t first = text.front();
    const auto* units = reinterpret_cast<const __m128i*>(text.data());
    const __m128i sign = _mm_set1_epi16(u'=');
    const auto equals = static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_loadu_si128(units), sign)) |
        (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_loadu_si128(units + 1), sign)) << 16));
    const std::size_t eq = equals == 0 ? 0 : static_cast<std::size_t>(std::countr_zero(equals) / 2);
    if (eq > 0 && eq < text.size() && !IsProfileBlank(first) && first != u';' && first != u'[' &&
        !IsProfileBlank(text[eq - 1])) {
      LineMeaning m;
      m.kind = LineKind::Entry;
      m.name = text.substr(0, eq);
      m.hasValue = true;
      m.value = TrimProfileBlanks(text.substr(eq + 1));
      return m;
    }
  }
#endif
  return InterpretLine(text);
}

}  // namespace

// How many lines a section holds, guessed from its size (a line per 24 units, as language
// files have them) to size its entries and index once; more only grow them.
std::size_t ProfileSnapshot::LinesGuess(const Section& section) {
  // A section whose end is not known yet is guessed at a language's size.
  if (!section.ended) return 64;
  return std::min<std::size_t>(512, (section.end - section.begin) / 24 + 1);
}

// Inline: every name read and every name looked for goes through it.
inline ProfileSnapshot::Wanted ProfileSnapshot::Hashed(TextView name) {
  Wanted result;
  result.text = name;
  // The ASCII-lowered units packed a byte each, the last in the lowest (where IDs differ, and
  // the multiplier carries only upwards), so names of up to eight units (text IDs, section
  // names) hash without collisions; longer ones fold the rest in.
  std::uint64_t packed = 0;
#if defined(__SSE2__)
  if (name.size() == 8 || name.size() == 4) {
    // Text IDs and language sections, the names looked up most, eight or four units at once.
    const auto* units = reinterpret_cast<const __m128i*>(name.data());
    const __m128i v = name.size() == 8 ? _mm_loadu_si128(units) : _mm_loadl_epi64(units);
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(-0x80)),
                                          _mm_setzero_si128())) != 0xFFFF) {
      return result;
    }
    const __m128i offset = _mm_sub_epi16(v, _mm_set1_epi16(u'A'));
    const __m128i upper = _mm_and_si128(_mm_cmpgt_epi16(offset, _mm_set1_epi16(-1)),
                                        _mm_cmplt_epi16(offset, _mm_set1_epi16(26)));
    const __m128i lower = _mm_or_si128(v, _mm_and_si128(upper, _mm_set1_epi16(0x20)));
    packed = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_packus_epi16(lower, lower)));
    // The first unit is now in the lowest byte: turned round, as the loop below packs them.
    packed = __builtin_bswap64(packed) >> (name.size() == 8 ? 0 : 32);
    result.ascii = true;
    result.hash = packed * 0x9E3779B97F4A7C15ull;  // spread over the index's low bits
    return result;
  }
#endif
  // Without a branch per unit: a unit beyond ASCII spoils the hash, and the name is then told
  // apart by the units seen together.
  unsigned seen = 0;
  for (const char16_t unit : name) {
    const unsigned c = unit;
    seen |= c;
    packed = std::rotl(packed, 8) ^ (c | (static_cast<unsigned>(c - u'A' < 26u) << 5));
  }
  if (seen >= 0x80) return result;
  result.ascii = true;
  result.hash = packed * 0x9E3779B97F4A7C15ull;  // spread over the index's low bits
  return result;
}

// Inline: every section and key search compares names through it.
inline bool ProfileSnapshot::Same(const Name& have, const Wanted& wanted) const {
  // Two ASCII names are equal ignoring case only with the same length and lowered hash; up to
  // eight units the hash holds the whole lowered name, so equal hashes are equal names.
  if (have.ascii && wanted.ascii) {
    if (have.hash != wanted.hash || have.text.size != wanted.text.size()) return false;
    if (wanted.text.size() <= 8) return true;
  }
  return EqualsIgnoreCase(View(have.text), wanted.text);
}

inline ProfileSnapshot::Name ProfileSnapshot::MakeName(TextView name) const {
  const Wanted hashed = Hashed(name);
  Name result;
  result.text = Span{static_cast<std::uint32_t>(name.data() - Base()),
                     static_cast<std::uint32_t>(name.size())};
  result.hash = hashed.hash;
  result.ascii = hashed.ascii;
  return result;
}

ProfileSnapshot::Wanted ProfileSnapshot::Prepare(TextView name) {
#if defined(__SSE2__)
  // A text ID or language section as the lookups spell it (no U+0000 and no blank) is already
  // the name the functions take: all its units are checked at once.
  const std::size_t size = name.size();
  if (size == 8 || size == 4) {
    const auto* units = reinterpret_cast<const __m128i*>(name.data());
    const __m128i v = size == 8 ? _mm_loadu_si128(units) : _mm_loadl_epi64(units);
    const __m128i blank = _mm_or_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16(u' ')),
                                       _mm_cmpeq_epi16(v, _mm_set1_epi16(u'\t')));
    const __m128i odd = _mm_or_si128(_mm_cmpeq_epi16(v, _mm_setzero_si128()), blank);
    if ((_mm_movemask_epi8(odd) & (size == 8 ? 0xFFFF : 0x00FF)) == 0) return Hashed(name);
  }
#endif
  return Hashed(RequestedName(name));
}

ProfileSnapshot::ProfileSnapshot(TextView path) : ProfileSnapshot(NativePath(path)) {}

ProfileSnapshot::ProfileSnapshot(const std::string& nativePath) {
  // Read straight into units: a UTF-16LE file (the language file) is then split into lines where
  // it lies, with no copy. Its mark's unit becomes a line break, so that the body starts a line
  // and every position is one past the file's own. Other files go to the file's decoding.
  std::size_t bytes = 0;
  if (ReadWholeFileUnits(nativePath, units_, bytes) != 0) return;
  static_assert(std::endian::native == std::endian::little);
  utf16_ = bytes >= 2 && units_.data()[0] == u'\uFEFF';
  if (utf16_) {
    units_.resize(bytes / 2);  // an odd last byte is no unit
    units_.data()[0] = u'\n';
  } else {
    const auto* raw = reinterpret_cast<const std::uint8_t*>(units_.data());
    file_.Adopt(Bytes(raw, raw + bytes));
    units_ = UnitBuffer();
  }
  sections_.reserve(32);
  headersLeft_ = true;
}

bool ProfileSnapshot::ScanHeader() const {
  // Outside a section only headers matter, and they are found without decoding other lines.
  ProfileLine line;
  while (headersLeft_ && NextBracketLine(line)) {
    const LineMeaning meaning = InterpretLine(LineOf(line, true));
    if (meaning.kind != LineKind::Header) continue;
    if (!sections_.empty()) {
      sections_.back().end = line.begin;
      sections_.back().ended = true;
    }
    // Filled where it stays, as NextEntry fills an entry.
    Section& section = sections_.emplace_back();
    section.name = MakeName(meaning.name);
    section.begin = line.next;
    section.end = utf16_ ? units_.size() : file_.Size();
    section.parsedTo = section.begin;
    return true;
  }
  headersLeft_ = false;
  if (!sections_.empty()) sections_.back().ended = true;
  return false;
}

ProfileSnapshot::Section* ProfileSnapshot::FindSection(const Wanted& wanted) const {
  // Headers are found as far as a lookup needs them: up to the first of that name. Where its
  // lines end is found by reading them (NextEntry), unless a later search passes it first.
  // The lookups of one language ask its section for key after key, or it and the section its
  // chain leads to in turn: the last two found are tried first.
  if (lastFound_ < sections_.size() && Same(sections_[lastFound_].name, wanted)) {
    return &sections_[lastFound_];
  }
  if (foundBefore_ < sections_.size() && Same(sections_[foundBefore_].name, wanted)) {
    std::swap(lastFound_, foundBefore_);
    return &sections_[lastFound_];
  }
  for (std::size_t i = 0; i < sections_.size() || ScanHeader(); ++i) {
    if (!Same(sections_[i].name, wanted)) continue;
    foundBefore_ = lastFound_;
    lastFound_ = i;
    return &sections_[i];
  }
  return nullptr;
}

bool ProfileSnapshot::NextBracketLine(ProfileLine& line) const {
  if (!utf16_) {
    // The file's own cursor also serves NextEntry, so the search goes on from where it stopped.
    file_.SeekLine(bracketCursor_);
    const bool found = file_.NextBracketLine(line);
    bracketCursor_ = found ? line.next : file_.Size();
    return found;
  }
  // The file's own search for bracket lines, on whole units: "[" units are found eight at a
  // time, and one counts when only blanks stand between it and the start of its line.
  const char16_t* units = units_.data();
  const std::size_t size = units_.size();
  std::size_t at = bracketCursor_;
  while (at < size) {
    std::size_t hit = size;
#if defined(__SSE2__)
    // Thirty-two units a step while the rest allows, one test for all four quarters.
    const __m128i bracket = _mm_set1_epi16(u'[');
    for (; at + 32 <= size; at += 32) {
      const __m128i* block = reinterpret_cast<const __m128i*>(units + at);
      const __m128i any = _mm_or_si128(
          _mm_or_si128(_mm_cmpeq_epi16(_mm_loadu_si128(block), bracket),
                       _mm_cmpeq_epi16(_mm_loadu_si128(block + 1), bracket)),
          _mm_or_si128(_mm_cmpeq_epi16(_mm_loadu_si128(block + 2), bracket),
                       _mm_cmpeq_epi16(_mm_loadu_si128(block + 3), bracket)));
      if (_mm_movemask_epi8(any) != 0) break;
    }
    for (; at + 8 <= size; at += 8) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + at));
      const int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(v, bracket));
      if (mask != 0) {
        hit = at + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(mask)) / 2);
        break;
      }
    }
#endif
    if (hit == size) {
      for (; at < size && units[at] != u'['; ++at) {
      }
      hit = at;
    }
    if (hit >= size) break;
    at = hit + 1;
    std::size_t begin = hit;
    while (begin > 0 && IsProfileBlank(units[begin - 1])) --begin;
    if (begin > 0 && units[begin - 1] != u'\n' && units[begin - 1] != u'\r') continue;
    std::size_t end = hit;
    while (end < size && units[end] != u'\n' && units[end] != u'\r') ++end;
    line.begin = begin;
    line.contentEnd = end;
    line.next =
        end == size
            ? size
            : end + (units[end] == u'\r' && end + 1 < size && units[end + 1] == u'\n' ? 2 : 1);
    bracketCursor_ = line.next;
    return true;
  }
  bracketCursor_ = size;
  return false;
}

inline TextView ProfileSnapshot::LineOf(const ProfileLine& line, bool mayHoldNul) const {
  if (utf16_) {
    // Up to the first U+0000, as the profile functions read it.
    const TextView text = All().substr(line.begin, line.contentEnd - line.begin);
    if (!mayHoldNul) return text;
    return text.substr(0, std::min(text.size(), text.find(u'\0')));
  }
  // Other files keep the decoded lines they need in text_, one after the other.
  const TextView decoded = file_.LineText(line);
  const std::size_t at = text_.size();
  text_.append(decoded);
  return TextView(text_).substr(at, decoded.size());
}

const ProfileSnapshot::Entry* ProfileSnapshot::NextEntry(Section& section) const {
  while (section.parsedTo < section.end) {
    ProfileLine line;
    bool nul = false;
    if (utf16_) {
      // CR LF is one break, a lone CR or LF another, exactly as the file splits its lines.
      const char16_t* units = units_.data();
      const std::size_t at = NextBreak(units, section.parsedTo, section.end, nul);
      line = ProfileLine{section.parsedTo, at, at};
      if (at < section.end) {
        const bool crlf = units[at] == u'\r' && at + 1 < units_.size() && units[at + 1] == u'\n';
        line.next = at + (crlf ? 2 : 1);
      }
    } else {
      file_.SeekLine(section.parsedTo);
      if (!file_.NextLine(line) || line.begin >= section.end) break;
      nul = true;
    }
    section.parsedTo = line.next;
    const TextView text = LineOf(line, nul);  // before the end is taken: it may move the text
    const LineMeaning m = InterpretEntryLine(text, Base() + Size());
    if (m.kind == LineKind::Header) {
      // The next section starts here, before the header search has come this far (the search
      // adds that section when it gets here itself).
      section.end = line.begin;
      section.ended = true;
      break;
    }
    if (m.kind != LineKind::Entry) continue;
    // Filled where it stays, field by field: an entry put together aside and copied in would
    // be read back whole before its parts had been written out.
    if (section.entries.empty()) section.entries.reserve(LinesGuess(section));
    Entry& entry = section.entries.emplace_back();
    const Wanted name = Hashed(m.name);
    entry.name.text = Span{static_cast<std::uint32_t>(m.name.data() - Base()),
                           static_cast<std::uint32_t>(m.name.size())};
    entry.name.hash = name.hash;
    entry.name.ascii = name.ascii;
    entry.hasValue = m.hasValue;
    if (m.hasValue) {
      const TextView value = StripQuotes(m.value);
      entry.value.begin = static_cast<std::uint32_t>(value.data() - Base());
      entry.value.size = static_cast<std::uint32_t>(value.size());
    }
    Insert(section, static_cast<std::uint32_t>(section.entries.size() - 1));
    return &entry;
  }
  section.parsedTo = section.end;
  return nullptr;
}

inline void ProfileSnapshot::Insert(Section& section, std::uint32_t number) const {
  const Entry& entry = section.entries[number];
  if (!entry.name.ascii) {
    section.anyOtherName = true;
    return;
  }
  if (section.index.size() < 2 * (section.entries.size() + 1)) {
    // Kept at most half full.
    const std::size_t size = std::bit_ceil(
        std::max({std::size_t{16}, 2 * LinesGuess(section), 2 * section.index.size()}));
    std::vector<std::uint32_t> old =
        std::exchange(section.index, std::vector<std::uint32_t>(size, 0));
    for (const std::uint32_t slot : old) {
      if (slot != 0) Place(section, slot - 1);
    }
  }
  Place(section, number);
}

inline void ProfileSnapshot::Place(Section& section, std::uint32_t number) const {
  // Only the first entry of a name goes in: the first line of a key decides.
  const Entry& entry = section.entries[number];
  const std::size_t mask = section.index.size() - 1;
  for (std::size_t s = entry.name.hash & mask;; s = (s + 1) & mask) {
    if (section.index[s] == 0) {
      section.index[s] = number + 1;
      return;
    }
    const Wanted name{View(entry.name.text), entry.name.hash, entry.name.ascii};
    if (Same(section.entries[section.index[s] - 1].name, name)) return;
  }
}

const ProfileSnapshot::Entry* ProfileSnapshot::FindEntry(Section& section,
                                                          const Wanted& wanted) const {
  if (wanted.ascii && !section.anyOtherName) {
    // Only an ASCII name equals an ASCII name ignoring case, and all of them are indexed.
    if (!section.index.empty()) {
      const std::size_t mask = section.index.size() - 1;
      for (std::size_t s = wanted.hash & mask; section.index[s] != 0; s = (s + 1) & mask) {
        const Entry& entry = section.entries[section.index[s] - 1];
        if (Same(entry.name, wanted)) return &entry;
      }
    }
  } else {
    for (const Entry& entry : section.entries) {
      if (Same(entry.name, wanted)) return &entry;
    }
  }
  // Not among the lines interpreted so far: the section is read on only as far as the key's
  // first line, so that a lookup pays for the lines before its key and no more.
  while (const Entry* entry = NextEntry(section)) {
    if (Same(entry->name, wanted)) return entry;
  }
  return nullptr;
}

Text ProfileSnapshot::GetString(TextView section, TextView key, TextView defaultValue,
                                std::int32_t size) const {
  return GetString(Prepare(section), Prepare(key), defaultValue, size);
}

Text ProfileSnapshot::GetString(const Wanted& section, const Wanted& key, TextView defaultValue,
                                std::int32_t size) const {
  // Only the first section of a name counts.
  if (Section* found = FindSection(section)) {
    // The first line of the key decides, even when it has no "=" and so no value.
    const Entry* entry = FindEntry(*found, key);
    if (entry != nullptr && entry->hasValue) return Cut(View(entry->value), size);
  }
  return Cut(DefaultText(defaultValue), size);
}

}  // namespace launcher::platform
