#include "platform/profile_snapshot.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

Text Cut(TextView text, std::int32_t size) {
  if (size <= 0) return Text();
  return Text(text.substr(0, std::min(text.size(), static_cast<std::size_t>(size) - 1)));
}

// The positions in [from, to) of the line breaks (CR and LF units), appended in order; true when
// a U+0000 lies in that range too. Eight units are looked at in one step where the processor
// has the vector instructions for it.
bool FindBreaks(const Text& text, std::size_t from, std::size_t to, std::vector<std::size_t>& out) {
  const char16_t* units = text.data();
  bool nul = false;
  std::size_t at = from;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi16(u'\r');
  const __m128i lf = _mm_set1_epi16(u'\n');
  const __m128i zero = _mm_setzero_si128();
  __m128i nuls = zero;
  for (; at + 8 <= to; at += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + at));
    nuls = _mm_or_si128(nuls, _mm_cmpeq_epi16(v, zero));
    auto mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(v, cr), _mm_cmpeq_epi16(v, lf))));
    while (mask != 0) {
      const int bit = std::countr_zero(mask);
      out.push_back(at + static_cast<std::size_t>(bit / 2));
      mask &= ~(3u << bit);
    }
  }
  nul = _mm_movemask_epi8(nuls) != 0;
#endif
  for (; at < to; ++at) {
    const char16_t unit = units[at];
    if (unit == u'\r' || unit == u'\n') out.push_back(at);
    nul |= unit == 0;
  }
  return nul;
}

}  // namespace

ProfileSnapshot::ProfileSnapshot(TextView path) {
  if (file_.Load(path) != 0) return;
  utf16_ = file_.Encoding() == ProfileEncoding::Utf16Le;
  if (utf16_) {
    // The body's units as they stand (copied as bytes), lines are split on them directly.
    text_.assign(reinterpret_cast<const char16_t*>(file_.Raw().data() + 2), file_.Size());
  }
  headersLeft_ = true;
}

bool ProfileSnapshot::ScanHeader() const {
  // Outside a section only headers matter, and they are found without decoding other lines.
  ProfileLine line;
  while (headersLeft_ && NextBracketLine(line)) {
    const LineMeaning meaning = InterpretLine(LineOf(line, true));
    if (meaning.kind != LineKind::Header) continue;
    if (!sections_.empty()) sections_.back().end = line.begin;
    Section section;
    section.name = MakeName(meaning.name);
    section.begin = line.next;
    section.end = file_.Size();
    sections_.push_back(section);
    return true;
  }
  headersLeft_ = false;
  return false;
}

ProfileSnapshot::Section* ProfileSnapshot::FindSection(TextView name) const {
  // Headers are found as far as a lookup needs them: up to the first of that name, and the one
  // after it, where its lines end.
  const Name wanted = Hashed(name);
  for (std::size_t i = 0; i < sections_.size() || ScanHeader(); ++i) {
    if (!Same(sections_[i].name, wanted, name)) continue;
    if (i + 1 == sections_.size()) ScanHeader();
    return &sections_[i];
  }
  return nullptr;
}

bool ProfileSnapshot::NextBracketLine(ProfileLine& line) const {
  if (!utf16_) {
    // The file's own cursor also serves Parse, so the search goes on from where it stopped.
    file_.SeekLine(bracketCursor_);
    const bool found = file_.NextBracketLine(line);
    bracketCursor_ = found ? line.next : file_.Size();
    return found;
  }
  // The file's own search for bracket lines, on whole units: "[" units are found eight at a
  // time, and one counts when only blanks stand between it and the start of its line.
  const char16_t* units = text_.data();
  const std::size_t size = text_.size();
  std::size_t at = bracketCursor_;
  while (at < size) {
    std::size_t hit = size;
#if defined(__SSE2__)
    const __m128i bracket = _mm_set1_epi16(u'[');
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
    line.next = end == size ? size
                            : end + (units[end] == u'\r' && end + 1 < size && units[end + 1] == u'\n' ? 2 : 1);
    bracketCursor_ = line.next;
    return true;
  }
  bracketCursor_ = size;
  return false;
}

TextView ProfileSnapshot::LineOf(const ProfileLine& line, bool mayHoldNul) const {
  if (utf16_) {
    // Up to the first U+0000, as the profile functions read it.
    const TextView text = TextView(text_).substr(line.begin, line.contentEnd - line.begin);
    if (!mayHoldNul) return text;
    return text.substr(0, std::min(text.size(), text.find(u'\0')));
  }
  // Other files keep the decoded lines they need in text_, one after the other.
  const TextView decoded = file_.LineText(line);
  const std::size_t at = text_.size();
  text_.append(decoded);
  return TextView(text_).substr(at, decoded.size());
}

ProfileSnapshot::Name ProfileSnapshot::MakeName(TextView name) const {
  Name result = Hashed(name);
  result.text = Span{static_cast<std::uint32_t>(name.data() - text_.data()),
                     static_cast<std::uint32_t>(name.size())};
  return result;
}

ProfileSnapshot::Name ProfileSnapshot::Hashed(TextView name) {
  Name result;
  result.text.size = static_cast<std::uint32_t>(name.size());
  // The ASCII-lowered units packed a byte each, so names of up to eight units (text IDs,
  // section names) hash without collisions; longer ones fold the rest in.
  std::uint64_t hash = 0;
  for (char16_t c : name) {
    if (c >= 0x80) return result;
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    hash = std::rotl(hash, 8) ^ c;
  }
  result.ascii = true;
  result.hash = hash * 0x9E3779B97F4A7C15ull;  // spread over the index's low bits
  return result;
}

bool ProfileSnapshot::Same(const Name& have, const Name& wanted, TextView wantedText) const {
  // Two ASCII names are equal ignoring case only with the same length and lowered hash; up to
  // eight units the hash holds the whole lowered name, so equal hashes are equal names.
  if (have.ascii && wanted.ascii) {
    if (have.hash != wanted.hash || have.text.size != wantedText.size()) return false;
    if (wantedText.size() <= 8) return true;
  }
  return EqualsIgnoreCase(View(have.text), wantedText);
}

void ProfileSnapshot::AddEntry(TextView lineText) const {
  const LineMeaning m = InterpretLine(lineText);
  if (m.kind != LineKind::Entry) return;
  Entry entry;
  entry.name = MakeName(m.name);
  entry.hasValue = m.hasValue;
  if (m.hasValue) {
    const TextView value = StripQuotes(m.value);
    entry.value = Span{static_cast<std::uint32_t>(value.data() - text_.data()),
                       static_cast<std::uint32_t>(value.size())};
  }
  entries_.push_back(entry);
}

void ProfileSnapshot::Parse(Section& section) const {
  section.parsed = true;
  section.firstEntry = static_cast<std::uint32_t>(entries_.size());
  if (entries_.empty()) entries_.reserve(128);
  if (utf16_) {
    // The line breaks of the section, found with memchr: CR LF is one break, a lone CR or LF
    // another, exactly as the file splits its lines.
    breaks_.clear();
    const bool nul = FindBreaks(text_, section.begin, section.end, breaks_);
    std::size_t start = section.begin;
    for (std::size_t i = 0; i < breaks_.size(); ++i) {
      const std::size_t at = breaks_[i];
      if (at < start) continue;  // the LF of a CR LF
      ProfileLine line{start, at, at + 1};
      if (text_[at] == u'\r' && at + 1 < text_.size() && text_[at + 1] == u'\n') line.next = at + 2;
      AddEntry(LineOf(line, nul));
      start = line.next;
    }
    if (start < section.end) AddEntry(LineOf(ProfileLine{start, section.end, section.end}, nul));
  } else {
    ProfileLine line;
    file_.SeekLine(section.begin);
    while (file_.NextLine(line) && line.begin < section.end) AddEntry(LineOf(line, true));
  }
  section.entryCount = static_cast<std::uint32_t>(entries_.size()) - section.firstEntry;
  Index(section);
}

void ProfileSnapshot::Index(Section& section) const {
  section.slotCount = std::bit_ceil(std::max<std::uint32_t>(8, section.entryCount * 2));
  section.firstSlot = static_cast<std::uint32_t>(slots_.size());
  slots_.resize(slots_.size() + section.slotCount, 0);
  std::uint32_t* slots = slots_.data() + section.firstSlot;
  const std::uint32_t mask = section.slotCount - 1;
  for (std::uint32_t i = 0; i < section.entryCount; ++i) {
    const Entry& entry = entries_[section.firstEntry + i];
    if (!entry.name.ascii) {
      section.anyOtherName = true;
      continue;
    }
    // Only the first entry of a name goes in: the first line of a key decides.
    for (std::uint32_t s = static_cast<std::uint32_t>(entry.name.hash) & mask;; s = (s + 1) & mask) {
      if (slots[s] == 0) {
        slots[s] = i + 1;
        break;
      }
      const Entry& other = entries_[section.firstEntry + slots[s] - 1];
      if (other.name.hash == entry.name.hash && other.name.text.size == entry.name.text.size &&
          EqualsIgnoreCase(View(other.name.text), View(entry.name.text))) {
        break;
      }
    }
  }
}

const ProfileSnapshot::Entry* ProfileSnapshot::FindEntry(const Section& section,
                                                         TextView key) const {
  const Name wanted = Hashed(key);
  const Entry* first = section.entryCount > 0 ? &entries_[section.firstEntry] : nullptr;
  if (wanted.ascii && !section.anyOtherName) {
    // Only an ASCII name equals an ASCII name ignoring case, and all of them are indexed.
    const std::uint32_t* slots = slots_.data() + section.firstSlot;
    const std::uint32_t mask = section.slotCount - 1;
    for (std::uint32_t s = static_cast<std::uint32_t>(wanted.hash) & mask; slots[s] != 0;
         s = (s + 1) & mask) {
      const Entry& entry = first[slots[s] - 1];
      if (Same(entry.name, wanted, key)) return &entry;
    }
    return nullptr;
  }
  for (std::uint32_t i = 0; i < section.entryCount; ++i) {
    if (Same(first[i].name, wanted, key)) return &first[i];
  }
  return nullptr;
}

Text ProfileSnapshot::GetString(TextView section, TextView key, TextView defaultValue,
                                std::int32_t size) const {
  // Only the first section of a name counts.
  if (Section* found = FindSection(RequestedName(section))) {
    if (!found->parsed) Parse(*found);
    // The first line of the key decides, even when it has no "=" and so no value.
    const Entry* entry = FindEntry(*found, RequestedName(key));
    if (entry != nullptr && entry->hasValue) return Cut(View(entry->value), size);
  }
  TextView fallback = defaultValue.substr(0, std::min(defaultValue.size(), defaultValue.find(u'\0')));
  while (!fallback.empty() && fallback.back() == u' ') fallback.remove_suffix(1);
  return Cut(fallback, size);
}

}  // namespace launcher::platform
