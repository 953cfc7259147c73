#include "platform/code_page.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "platform/code_page_windows.h"
#include "platform/system_locale.h"

namespace launcher::platform {

namespace {

// ICU converters by canonical name. Aliases such as "windows-1252" or "windows-936" name more
// than one table in ICU; the canonical names below are the Windows tables.
struct CodePageName {
  std::uint32_t codePage;
  const char* icuName;
};

constexpr CodePageName kCodePages[] = {
    {936, "windows-936-2000"},
    {54936, "gb18030"},
    {950, "windows-950-2000"},
    {932, "ibm-943_P15A-2003"},
    {949, "windows-949-2000"},
    {874, "windows-874-2000"},
    {1250, "ibm-5346_P100-1998"},
    {1251, "ibm-5347_P100-1998"},
    {1252, "ibm-5348_P100-1997"},
    {1253, "ibm-5349_P100-1998"},
    {1254, "ibm-5350_P100-1998"},
    {1255, "ibm-9447_P100-2002"},
    {1256, "ibm-9448_X100-2005"},
    {1257, "ibm-9449_P100-2002"},
    {1258, "ibm-5354_P100-1998"},
    {65001, "UTF-8"},
    {65000, "UTF-7"},
    {20127, "US-ASCII"},
    {437, "ibm-437_P100-1995"},
    {775, "ibm-775_P100-1996"},
    {850, "ibm-850_P100-1995"},
    {852, "ibm-852_P100-1995"},
    {855, "ibm-855_P100-1995"},
    {857, "ibm-857_P100-1995"},
    {858, "ibm-858_P100-1997"},
    {860, "ibm-860_P100-1995"},
    {861, "ibm-861_P100-1995"},
    {862, "ibm-862_P100-1995"},
    {863, "ibm-863_P100-1995"},
    {864, "ibm-864_X110-1999"},
    {865, "ibm-865_P100-1995"},
    {866, "ibm-866_P100-1995"},
    {869, "ibm-869_P100-1995"},
    {10000, "macos-0_2-10.2"},
    {20866, "ibm-878_P100-1996"},
    {21866, "ibm-1168_P100-2002"},
    {28591, "ISO-8859-1"},
    {28592, "ibm-912_P100-1995"},
    {28593, "ibm-913_P100-2000"},
    {28594, "ibm-914_P100-1995"},
    {28595, "ibm-915_P100-1995"},
    {28596, "ibm-1089_P100-1995"},
    {28597, "ibm-9005_X110-2007"},
    {28598, "ibm-5012_P100-1999"},
    {28599, "ibm-920_P100-1995"},
    {28603, "ibm-921_P100-1995"},
    {28605, "ibm-923_P100-1998"},
};

const char* IcuNameOf(std::uint32_t codePage) {
  for (const CodePageName& entry : kCodePages) {
    if (entry.codePage == codePage) return entry.icuName;
  }
  return nullptr;
}

std::uint32_t Resolve(std::uint32_t codePage) { return codePage == kCpAcp ? GetACP() : codePage; }

UConverter* OpenConverter(std::uint32_t codePage) {
  const char* name = IcuNameOf(codePage);
  if (name == nullptr) return nullptr;  // never ucnv_open(nullptr): that is the default converter
  UErrorCode status = U_ZERO_ERROR;
  UConverter* converter = ucnv_open(name, &status);
  if (U_FAILURE(status) || status == U_AMBIGUOUS_ALIAS_WARNING) {
    ucnv_close(converter);
    return nullptr;
  }
  // Windows converts with its best-fit tables unless told not to; ICU's fallbacks are those.
  ucnv_setFallback(converter, true);
  if (codePage != kCpUtf8) {
    ucnv_setSubstChars(converter, "?", 1, &status);
    if (U_FAILURE(status)) {
      ucnv_close(converter);
      return nullptr;
    }
  }
  return converter;
}

// Opening a converter costs far more than converting a short text; callers convert the same
// few code pages again and again, so each thread keeps the converters it opened.
class ConverterCache {
 public:
  ConverterCache() = default;
  ConverterCache(const ConverterCache&) = delete;
  ConverterCache& operator=(const ConverterCache&) = delete;
  ~ConverterCache() {
    for (const Entry& entry : entries_) ucnv_close(entry.converter);
  }

  UConverter* Get(std::uint32_t codePage) {
    for (const Entry& entry : entries_) {
      if (entry.codePage == codePage) return entry.converter;
    }
    UConverter* converter = OpenConverter(codePage);
    if (converter != nullptr) entries_.push_back({codePage, converter});
    return converter;
  }

 private:
  struct Entry {
    std::uint32_t codePage;
    UConverter* converter;
  };
  std::vector<Entry> entries_;
};

UConverter* ConverterFor(std::uint32_t codePage) {
  thread_local ConverterCache cache;
  return cache.Get(codePage);
}

// What the callbacks below need to know of one conversion.
struct CallbackContext {
  std::uint32_t codePage;
  const WindowsTable* table;  // null where ICU's own rules hold
  bool stopOnInvalid;         // leave the error in place: the conversion fails
};

// An invalid or undefined byte sequence becomes what Windows makes of it: a single byte its
// table's character where it has one, anything else the code page's default character ("?",
// U+30FB for 932). Code pages without such a table (UTF-8, GB18030) give U+FFFD.
void U_CALLCONV ToUnicodeCallback(const void* context, UConverterToUnicodeArgs* args,
                                  const char* codeUnits, int32_t length,
                                  UConverterCallbackReason reason, UErrorCode* status) {
  if (reason != UCNV_UNASSIGNED && reason != UCNV_ILLEGAL && reason != UCNV_IRREGULAR) return;
  const auto* c = static_cast<const CallbackContext*>(context);
  if (c->stopOnInvalid) return;
  char16_t replacement = 0xFFFD;
  if (c->table != nullptr) {
    replacement = c->table->defaultChar;
    if (length == 1) {
      const char16_t single = c->table->singles[static_cast<std::uint8_t>(codeUnits[0])];
      if (single != 0) replacement = single;
    }
  }
  *status = U_ZERO_ERROR;
  const UChar unit = replacement;
  ucnv_cbToUWriteUChars(args, &unit, 1, 0, status);
}

// An unmappable character takes the code page's best fit where Windows has one ("Ā" is "A" in
// 1252), else the default character "?" once per UTF-16 unit, so a character outside the Basic
// Multilingual Plane gives "??". Ignorable characters get the same (ICU's own substitute
// callback would drop U+200B or U+FEFF silently, Windows does not). Unpaired surrogates become
// "?" too, unless the caller asked to stop there; UTF-8 and UTF-7 write U+FFFD instead.
void U_CALLCONV FromUnicodeCallback(const void* context, UConverterFromUnicodeArgs* args,
                                    const UChar* /*codeUnits*/, int32_t length,
                                    UChar32 codePoint, UConverterCallbackReason reason,
                                    UErrorCode* status) {
  if (reason != UCNV_UNASSIGNED && reason != UCNV_ILLEGAL && reason != UCNV_IRREGULAR) return;
  const auto* c = static_cast<const CallbackContext*>(context);
  if (reason != UCNV_UNASSIGNED && c->stopOnInvalid) return;
  *status = U_ZERO_ERROR;
  if (reason == UCNV_UNASSIGNED && c->table != nullptr && codePoint <= 0xFFFF) {
    if (const auto fit = BestFitOf(*c->table, static_cast<char16_t>(codePoint))) {
      const char bytes[2] = {static_cast<char>(*fit >> 8), static_cast<char>(*fit & 0xFF)};
      if (*fit > 0xFF) {
        ucnv_cbFromUWriteBytes(args, bytes, 2, 0, status);
      } else {
        ucnv_cbFromUWriteBytes(args, bytes + 1, 1, 0, status);
      }
      return;
    }
  }
  if (c->codePage == kCpUtf8 || c->codePage == 65000) {
    ucnv_cbFromUWriteSub(args, 0, status);
    return;
  }
  static const char kQuestionMarks[] = "??";
  ucnv_cbFromUWriteBytes(args, kQuestionMarks, length >= 2 ? 2 : 1, 0, status);
}

// ICU refuses a single call over more than 0x3FFFFFFF UTF-16 units; longer buffers go through
// it in pieces of this many units.
constexpr std::ptrdiff_t kMaxIcuUnits = 0x3FFFFFFF;
constexpr std::int64_t kMaxResult = std::numeric_limits<std::int32_t>::max();

// Runs one conversion over the whole source. With a null destination it only counts, through a
// scratch buffer; otherwise it writes at most capacity units. Returns the number of output
// units, or -1 when the conversion failed, the capacity was too small or the count passed
// 2^31 - 1.
template <typename In, typename Out, typename Convert>
std::int64_t Pump(const In* src, std::int32_t n, Out* dst, std::int32_t capacity,
                  Convert convert) {
  constexpr std::ptrdiff_t kScratchUnits = 16384 / sizeof(Out);
  Out scratch[kScratchUnits];
  const In* s = src;
  const In* const sEnd = src + n;
  Out* out = dst;
  Out* const outEnd = dst == nullptr ? nullptr : dst + capacity;
  std::int64_t total = 0;
  for (;;) {
    const In* const sLimit = sEnd - s > kMaxIcuUnits ? s + kMaxIcuUnits : sEnd;
    Out* t = dst == nullptr ? scratch : out;
    Out* const tLimit = dst == nullptr
                            ? scratch + kScratchUnits
                            : (outEnd - out > kMaxIcuUnits ? out + kMaxIcuUnits : outEnd);
    Out* const tStart = t;
    UErrorCode status = U_ZERO_ERROR;
    convert(&t, tLimit, &s, sLimit, sLimit == sEnd, &status);
    total += t - tStart;
    if (dst != nullptr) out = t;
    if (total > kMaxResult) return -1;
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      if (dst != nullptr && out == outEnd) return -1;  // the caller's buffer is too small
      continue;
    }
    if (U_FAILURE(status)) return -1;
    if (sLimit == sEnd) return total;
  }
}

// Checks the Windows argument rules shared by both directions; resolves n = -1.
template <typename In, typename Out>
bool ValidArguments(const In* src, std::int32_t& n, const Out* dst, std::int32_t capacity) {
  if (src == nullptr || n == 0 || n < -1 || capacity < 0) return false;
  if (capacity > 0 && dst == nullptr) return false;
  if (n == -1) {
    const std::size_t length = std::char_traits<In>::length(src) + 1;
    if (length > static_cast<std::size_t>(kMaxResult)) return false;
    n = static_cast<std::int32_t>(length);
  }
  return true;
}

}  // namespace

std::int32_t MultiByteToWideChar(std::uint32_t codePage, std::uint32_t flags,
                                 const std::uint8_t* src, std::int32_t n, char16_t* dst,
                                 std::int32_t capacity) {
  if ((flags & ~kMbErrInvalidChars) != 0) return 0;
  const char* bytes = reinterpret_cast<const char*>(src);
  if (!ValidArguments(bytes, n, dst, capacity)) return 0;
  const std::uint32_t resolved = Resolve(codePage);
  UConverter* converter = ConverterFor(resolved);
  if (converter == nullptr) return 0;

  const CallbackContext context{resolved, WindowsTableOf(resolved),
                                (flags & kMbErrInvalidChars) != 0};
  UErrorCode status = U_ZERO_ERROR;
  ucnv_setToUCallBack(converter, ToUnicodeCallback, &context, nullptr, nullptr, &status);
  if (U_FAILURE(status)) return 0;
  ucnv_resetToUnicode(converter);
  const std::int64_t count =
      Pump(bytes, n, capacity == 0 ? nullptr : dst, capacity,
           [converter, resolved](UChar** t, const UChar* tLimit, const char** s,
                                 const char* sLimit, bool flush, UErrorCode* st) {
             UChar* const start = *t;
             ucnv_toUnicode(converter, t, tLimit, s, sLimit, nullptr, flush, st);
             if (resolved == 932) FixControls932(start, *t - start);
           });
  ucnv_resetToUnicode(converter);
  return count < 0 ? 0 : static_cast<std::int32_t>(count);
}

std::int32_t WideCharToMultiByte(std::uint32_t codePage, std::uint32_t flags, const char16_t* src,
                                 std::int32_t n, std::uint8_t* dst, std::int32_t capacity) {
  if ((flags & ~kWcErrInvalidChars) != 0) return 0;
  char* bytes = reinterpret_cast<char*>(dst);
  if (!ValidArguments(src, n, bytes, capacity)) return 0;
  const std::uint32_t resolved = Resolve(codePage);
  UConverter* converter = ConverterFor(resolved);
  if (converter == nullptr) return 0;

  const CallbackContext context{resolved, WindowsTableOf(resolved),
                                (flags & kWcErrInvalidChars) != 0};
  UErrorCode status = U_ZERO_ERROR;
  ucnv_setFromUCallBack(converter, FromUnicodeCallback, &context, nullptr, nullptr, &status);
  if (U_FAILURE(status)) return 0;
  ucnv_resetFromUnicode(converter);
  const std::int64_t count =
      Pump(src, n, capacity == 0 ? nullptr : bytes, capacity,
           [converter, resolved](char** t, const char* tLimit, const char16_t** s,
                                 const char16_t* sLimit, bool flush, UErrorCode* st) {
             char* const start = *t;
             ucnv_fromUnicode(converter, t, tLimit, s, sLimit, nullptr, flush, st);
             if (resolved == 932) FixControls932(start, *t - start);
           });
  ucnv_resetFromUnicode(converter);
  return count < 0 ? 0 : static_cast<std::int32_t>(count);
}

bool IsValidCodePage(std::uint32_t codePage) {
  return ConverterFor(Resolve(codePage)) != nullptr;
}

}  // namespace launcher::platform
