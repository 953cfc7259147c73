// Encoding conversion between UTF-8, UTF-16 (the caller's text and big-endian), UTF-32 and
// GB18030. Every conversion decodes the whole source to UTF-16 and encodes that, so the sizing
// call (no destination) and the writing call run the same code and always agree.
//
// Malformed input has one documented result in every direction:
// - an ill-formed byte sequence becomes one U+FFFD per maximal ill-formed subpart (ICU's rule),
//   an incomplete sequence at the end of the source (an odd last byte of UTF-16BE, 1 to 3 bytes
//   left over in UTF-32, a cut UTF-8 or GB18030 character) becomes one U+FFFD;
// - UTF-32 values above U+10FFFF or in the surrogate range become U+FFFD;
// - an unpaired surrogate of UTF-16 source text becomes U+FFFD in every target except the
//   caller's own UTF-16 (id 2 to id 2 copies the units as they are).
// A destination smaller than needed receives the whole characters that fit, never half of one.
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/utf16.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "kvlapi.h"
#include "unicode_text.h"

namespace {

constexpr std::size_t kMaxCount = static_cast<std::size_t>(std::numeric_limits<int32_t>::max());
constexpr std::size_t kChunk = 16384;

// ICU names of the byte encodings; the caller's own UTF-16 (id 2) needs no converter.
const char* IcuName(int32_t id) {
  switch (id) {
    case KVL_ENC_UTF8: return "UTF-8";
    case KVL_ENC_UTF16BE: return "UTF-16BE";
    case KVL_ENC_UTF32LE: return "UTF-32LE";
    case KVL_ENC_UTF32BE: return "UTF-32BE";
    case KVL_ENC_GB18030: return "gb18030";
    default: return nullptr;
  }
}

bool IsKnown(int32_t id) { return id == KVL_ENC_UTF16LE || IcuName(id) != nullptr; }

// A conversion code holds the source id in the high half and the target id in the low half.
int32_t MakeCode(int32_t source, int32_t target) {
  if (!IsKnown(source) || !IsKnown(target)) return 0;
  return (source << 16) | target;
}

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// ICU's stock substitute writes U+001A for some converters; U+FFFD is written here for all.
void SubstituteReplacementChar(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                               UConverterCallbackReason reason, UErrorCode* status) {
  if (reason != UCNV_UNASSIGNED && reason != UCNV_ILLEGAL && reason != UCNV_IRREGULAR) return;
  static const UChar kReplacement = 0xFFFD;
  *status = U_ZERO_ERROR;
  ucnv_cbToUWriteUChars(args, &kReplacement, 1, 0, status);
}

Converter OpenConverter(int32_t id) {
  UErrorCode status = U_ZERO_ERROR;
  Converter conv(ucnv_open(IcuName(id), &status));
  if (U_FAILURE(status)) return nullptr;
  ucnv_setToUCallBack(conv.get(), SubstituteReplacementChar, nullptr, nullptr, nullptr, &status);
  if (U_FAILURE(status)) return nullptr;
  return conv;
}

// Opening an ICU converter costs as much as converting a few kilobytes, so each thread keeps
// one per encoding and resets it before use.
UConverter* CachedConverter(int32_t id) {
  thread_local Converter utf8, utf16be, utf32le, utf32be, gb18030;
  Converter* slot = nullptr;
  switch (id) {
    case KVL_ENC_UTF8: slot = &utf8; break;
    case KVL_ENC_UTF16BE: slot = &utf16be; break;
    case KVL_ENC_UTF32LE: slot = &utf32le; break;
    case KVL_ENC_UTF32BE: slot = &utf32be; break;
    case KVL_ENC_GB18030: slot = &gb18030; break;
    default: return nullptr;
  }
  if (!*slot) *slot = OpenConverter(id);
  if (*slot) ucnv_reset(slot->get());
  return slot->get();
}

// Callers convert in two passes: a sizing call, then the same call with a destination. The
// sizing call keeps its result here, and a writing call over the same code and the very same
// source bytes (compared in full, so a changed buffer is converted afresh) takes it instead of
// converting a second time. The entry is dropped as soon as a writing call ends.
struct LastResult {
  bool valid = false;
  int32_t code = 0;
  std::string source;
  std::u16string text;         // target id 2
  std::vector<uint8_t> bytes;  // byte targets
};

LastResult& Last() {
  thread_local LastResult last;
  return last;
}

bool MatchesLast(int32_t code, const void* source, std::size_t source_bytes) {
  const LastResult& last = Last();
  return last.valid && last.code == code && last.source.size() == source_bytes &&
         std::memcmp(last.source.data(), source, source_bytes) == 0;
}

bool Decode(int32_t id, const char* source, std::size_t bytes, std::u16string& out) {
  UConverter* conv = CachedConverter(id);
  if (conv == nullptr) return false;
  // Every byte encoding yields at most one UTF-16 unit per source byte (U+FFFD included), so
  // one call usually fills the whole text; the loop covers anything else.
  const std::size_t first = bytes < kMaxCount ? bytes + 1 : kChunk;
  const char* s = source;
  const char* const s_limit = source + bytes;
  for (;;) {
    // The output buffer grows chunk by chunk: ICU reports a full target as U_BUFFER_OVERFLOW_ERROR
    // and continues from where it stopped on the next call.
    const std::size_t used = out.size();
    const std::size_t grow = used == 0 ? first : kChunk;
    out.resize(used + grow);
    UChar* t = out.data() + used;
    UErrorCode status = U_ZERO_ERROR;
    ucnv_toUnicode(conv, &t, t + grow, &s, s_limit, nullptr, true, &status);
    out.resize(static_cast<std::size_t>(t - out.data()));
    if (out.size() > kMaxCount) return false;
    if (status == U_BUFFER_OVERFLOW_ERROR) continue;
    return U_SUCCESS(status);
  }
}

bool Encode(int32_t id, const std::u16string& text, std::vector<uint8_t>& out) {
  UConverter* conv = CachedConverter(id);
  if (conv == nullptr) return false;
  // At most four bytes per UTF-16 unit in every target encoding.
  const std::size_t first = text.size() < kMaxCount / 4 ? text.size() * 4 + 4 : kChunk;
  const UChar* s = text.data();
  const UChar* const s_limit = text.data() + text.size();
  for (;;) {
    const std::size_t used = out.size();
    const std::size_t grow = used == 0 ? first : kChunk;
    out.resize(used + grow);
    char* const begin = reinterpret_cast<char*>(out.data());
    char* t = begin + used;
    UErrorCode status = U_ZERO_ERROR;
    ucnv_fromUnicode(conv, &t, t + grow, &s, s_limit, nullptr, true, &status);
    out.resize(static_cast<std::size_t>(t - begin));
    if (out.size() > kMaxCount) return false;
    if (status == U_BUFFER_OVERFLOW_ERROR) continue;
    return U_SUCCESS(status);
  }
}

// Length of the GB18030 character at i of well-formed output (ICU's own encoder wrote it).
std::size_t Gb18030CharLength(const std::vector<uint8_t>& b, std::size_t i) {
  if (b[i] < 0x81 || b[i] == 0xFF) return 1;
  if (i + 1 < b.size() && b[i + 1] >= 0x30 && b[i + 1] <= 0x39) return 4;
  return 2;
}

// The largest count <= capacity that ends on a character boundary of the encoded bytes.
std::size_t FitBytes(int32_t id, const std::vector<uint8_t>& b, std::size_t capacity) {
  if (capacity >= b.size()) return b.size();
  std::size_t n = capacity;
  switch (id) {
    case KVL_ENC_UTF8:
      while (n > 0 && (b[n] & 0xC0) == 0x80) --n;
      return n;
    case KVL_ENC_UTF16BE:
      n &= ~static_cast<std::size_t>(1);
      if (n >= 2 && U16_IS_LEAD((b[n - 2] << 8) | b[n - 1]) && U16_IS_TRAIL((b[n] << 8) | b[n + 1]))
        n -= 2;
      return n;
    case KVL_ENC_UTF32LE:
    case KVL_ENC_UTF32BE:
      return n & ~static_cast<std::size_t>(3);
    default: {
      std::size_t i = 0;
      while (i < b.size()) {
        const std::size_t len = Gb18030CharLength(b, i);
        if (i + len > capacity) break;
        i += len;
      }
      return i;
    }
  }
}

std::size_t FitUnits(const std::u16string& t, std::size_t capacity) {
  if (capacity >= t.size()) return t.size();
  if (capacity > 0 && U16_IS_LEAD(t[capacity - 1]) && U16_IS_TRAIL(t[capacity])) return capacity - 1;
  return capacity;
}

// Converts the whole source into out.text (target id 2) or out.bytes.
bool ConvertWhole(int32_t from, int32_t to, const void* source, int32_t units, LastResult& out) {
  out.text.clear();
  out.bytes.clear();
  if (from == KVL_ENC_UTF16LE) {
    out.text.resize(static_cast<std::size_t>(units));
    std::memcpy(out.text.data(), source, out.text.size() * sizeof(char16_t));
  } else if (!Decode(from, static_cast<const char*>(source), static_cast<std::size_t>(units),
                     out.text)) {
    return false;
  }
  if (to == KVL_ENC_UTF16LE) return true;
  kvl::RepairSurrogates(out.text);
  const bool ok = Encode(to, out.text, out.bytes);
  out.text.clear();
  return ok;
}

int32_t Convert(int32_t code, const void* source, int32_t units, void* dest, int32_t capacity) {
  const int32_t from = code >> 16;
  const int32_t to = code & 0xFFFF;
  if (code <= 0 || MakeCode(from, to) != code) return 0;
  if (units < 0 || capacity < 0 || (units > 0 && source == nullptr) || units == 0) return 0;
  const bool sizing = dest == nullptr || capacity == 0;
  const std::size_t source_bytes =
      static_cast<std::size_t>(units) * (from == KVL_ENC_UTF16LE ? sizeof(char16_t) : 1);

  LastResult& last = Last();
  if (!MatchesLast(code, source, source_bytes)) {
    last.valid = false;
    if (!ConvertWhole(from, to, source, units, last)) return 0;
    if (sizing) {
      last.code = code;
      last.source.assign(static_cast<const char*>(source), source_bytes);
      last.valid = true;
    }
  }
  if (sizing) {
    return static_cast<int32_t>(to == KVL_ENC_UTF16LE ? last.text.size() : last.bytes.size());
  }

  std::size_t n = 0;
  if (to == KVL_ENC_UTF16LE) {
    n = FitUnits(last.text, static_cast<std::size_t>(capacity));
    std::memcpy(dest, last.text.data(), n * sizeof(char16_t));
  } else {
    n = FitBytes(to, last.bytes, static_cast<std::size_t>(capacity));
    std::memcpy(dest, last.bytes.data(), n);
  }
  // A writing call ends the pair: release what it held.
  last = LastResult();
  return static_cast<int32_t>(n);
}

int32_t SafeConvert(int32_t code, const void* source, int32_t units, void* dest,
                    int32_t capacity) noexcept {
  try {
    return Convert(code, source, units, dest, capacity);
  } catch (...) {  // allocation failure of a huge text: no result rather than a crash
    return 0;
  }
}

}  // namespace

extern "C" int32_t cpMakeTrCode(int32_t source_encoding, int32_t target_encoding) {
  return MakeCode(source_encoding, target_encoding);
}

extern "C" int32_t cpConvertEncoding(int32_t code, const void* source, int32_t source_units,
                                     void* dest, int32_t capacity) {
  return SafeConvert(code, source, source_units, dest, capacity);
}

extern "C" int32_t UTF8ToUTF16(const uint8_t* source, int32_t bytes, kvl_wchar* dest,
                               int32_t capacity) {
  return SafeConvert(MakeCode(KVL_ENC_UTF8, KVL_ENC_UTF16LE), source, bytes, dest, capacity);
}

extern "C" int32_t UTF16BEToUTF16(const uint8_t* source, int32_t bytes, kvl_wchar* dest,
                                  int32_t capacity) {
  return SafeConvert(MakeCode(KVL_ENC_UTF16BE, KVL_ENC_UTF16LE), source, bytes, dest, capacity);
}

extern "C" int32_t UTF32ToUTF16(const uint8_t* source, int32_t bytes, kvl_wchar* dest,
                                int32_t capacity) {
  return SafeConvert(MakeCode(KVL_ENC_UTF32LE, KVL_ENC_UTF16LE), source, bytes, dest, capacity);
}

extern "C" int32_t UTF32BEToUTF16(const uint8_t* source, int32_t bytes, kvl_wchar* dest,
                                  int32_t capacity) {
  return SafeConvert(MakeCode(KVL_ENC_UTF32BE, KVL_ENC_UTF16LE), source, bytes, dest, capacity);
}
