// Pak archives are ZIP files, read through libzip. The archive is opened afresh by every call and
// closed before it returns, so a pak replaced between calls is simply read again. libzip itself
// is loaded on the first call (zip_library.h); without it no archive can be opened.
//
// Sizes declared in the archive are reported as they stand, but never trusted for reading: an
// entry is copied out only when exactly its declared number of bytes arrives, the stream then ends
// and libzip's CRC check passes; until then the bytes stay in a buffer of our own that grows
// with the data actually read, so a lying header cannot make us allocate or write too much.
#include <zip.h>

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "kvlapi.h"
#include "unicode_text.h"
#include "zip_library.h"

namespace {

using kvl::Zip;

// Only called on what Zip() opened, so the library is there.
struct ArchiveCloser {
  void operator()(zip_t* archive) const { Zip()->discard(archive); }  // read-only: nothing to write
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

struct EntryCloser {
  void operator()(zip_file_t* file) const { Zip()->fclose(file); }
};
using Entry = std::unique_ptr<zip_file_t, EntryCloser>;

constexpr int64_t kMaxInt32 = std::numeric_limits<int32_t>::max();

char16_t SeparatorToSlash(char16_t c) { return c == u'\\' ? u'/' : c; }

Archive OpenArchive(const kvl_wchar* path) {
  if (path == nullptr || path[0] == 0 || Zip() == nullptr) return nullptr;
  std::u16string text(path, kvl::TerminatedLength(path));
  std::transform(text.begin(), text.end(), text.begin(), SeparatorToSlash);
  int error = 0;
  return Archive(Zip()->open(kvl::Utf16ToUtf8(text).c_str(), ZIP_RDONLY, &error));
}

struct EntryInfo {
  std::u16string name;  // as libzip decodes it: UTF-8 when flagged or valid, else CP437
  int64_t size = 0;
  bool folder = false;
};

bool ReadEntryInfo(zip_t* archive, zip_uint64_t index, EntryInfo& info) {
  zip_stat_t st;
  Zip()->stat_init(&st);
  if (Zip()->stat_index(archive, index, ZIP_FL_ENC_GUESS, &st) != 0) return false;
  // An entry whose name is not valid UTF-8 even after libzip's guess still gets a readable name.
  info.name = (st.valid & ZIP_STAT_NAME) && st.name != nullptr ? kvl::Utf8ToUtf16(st.name) : u"";
  info.size = (st.valid & ZIP_STAT_SIZE) && st.size <= static_cast<zip_uint64_t>(INT64_MAX)
                  ? static_cast<int64_t>(st.size)
                  : 0;
  info.folder = !info.name.empty() && SeparatorToSlash(info.name.back()) == u'/';
  return true;
}

bool SameSeparated(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (SeparatorToSlash(a[i]) != SeparatorToSlash(b[i])) return false;
  return true;
}

// Unicode simple case folding, code point by code point, "\" and "/" alike.
bool SameFolded(const std::u16string& a, const std::u16string& b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    UChar32 ca, cb;
    U16_NEXT(a.data(), i, a.size(), ca);
    U16_NEXT(b.data(), j, b.size(), cb);
    ca = u_foldCase(ca == u'\\' ? u'/' : ca, U_FOLD_CASE_DEFAULT);
    cb = u_foldCase(cb == u'\\' ? u'/' : cb, U_FOLD_CASE_DEFAULT);
    if (ca != cb) return false;
  }
  return i == a.size() && j == b.size();
}

// The file entry of that name: an exact match (separators aside) before a case-insensitive one;
// of several equal names the last wins, as in an archive that was appended to.
bool FindEntry(zip_t* archive, const std::u16string& name, zip_uint64_t& index, EntryInfo& found) {
  const zip_int64_t count = Zip()->get_num_entries(archive, 0);
  bool have_exact = false, have_folded = false;
  zip_uint64_t exact = 0, folded = 0;
  EntryInfo exact_info, folded_info;
  for (zip_int64_t i = 0; i < count; ++i) {
    EntryInfo info;
    if (!ReadEntryInfo(archive, static_cast<zip_uint64_t>(i), info) || info.folder) continue;
    if (SameSeparated(info.name, name)) {
      have_exact = true;
      exact = static_cast<zip_uint64_t>(i);
      exact_info = std::move(info);
    } else if (SameFolded(info.name, name)) {
      have_folded = true;
      folded = static_cast<zip_uint64_t>(i);
      folded_info = std::move(info);
    }
  }
  if (have_exact) {
    index = exact;
    found = std::move(exact_info);
  } else if (have_folded) {
    index = folded;
    found = std::move(folded_info);
  }
  return have_exact || have_folded;
}

// Reads the whole entry; false unless exactly `size` bytes arrive and the stream ends cleanly.
bool ReadEntry(zip_t* archive, zip_uint64_t index, int64_t size, std::vector<uint8_t>& data) {
  Entry file(Zip()->fopen_index(archive, index, 0));
  if (!file) return false;
  const auto expected = static_cast<std::size_t>(size);
  data.reserve(std::min<std::size_t>(expected, 1 << 20));
  std::vector<uint8_t> chunk(64 * 1024);
  for (;;) {
    const zip_int64_t n = Zip()->fread(file.get(), chunk.data(), chunk.size());
    if (n < 0) return false;  // read, decompression, CRC or size error
    if (n == 0) break;
    if (static_cast<std::size_t>(n) > expected - data.size()) return false;  // more than declared
    data.insert(data.end(), chunk.begin(), chunk.begin() + n);
  }
  if (data.size() != expected) return false;
  return Zip()->fclose(file.release()) == 0;
}

int32_t GetFile(void* buffer, int32_t size, const kvl_wchar* archive_path, const kvl_wchar* name) {
  if (name == nullptr || size < 0) return 0;
  Archive archive = OpenArchive(archive_path);
  if (!archive) return 0;
  zip_uint64_t index = 0;
  EntryInfo info;
  if (!FindEntry(archive.get(), std::u16string(name, kvl::TerminatedLength(name)), index, info))
    return 0;
  if (info.size <= 0 || info.size > kMaxInt32) return 0;
  if (buffer == nullptr || size < info.size) return static_cast<int32_t>(info.size);
  std::vector<uint8_t> data;
  if (!ReadEntry(archive.get(), index, info.size, data)) return 0;
  std::memcpy(buffer, data.data(), data.size());
  return static_cast<int32_t>(info.size);
}

int32_t EnumFiles(const kvl_wchar* archive_path, kvl_pak_enum_proc callback, intptr_t user) {
  if (callback == nullptr) return -1;
  Archive archive = OpenArchive(archive_path);
  if (!archive) return -1;
  const zip_int64_t count = Zip()->get_num_entries(archive.get(), 0);
  int32_t reported = 0;
  std::vector<uint64_t> record;  // 8-byte units keep the int64 field aligned
  for (zip_int64_t i = 0; i < count && reported < kMaxInt32; ++i) {
    EntryInfo info;
    if (!ReadEntryInfo(archive.get(), static_cast<zip_uint64_t>(i), info)) continue;
    const std::size_t bytes = KVL_PAK_ENTRY_NAME_OFFSET + (info.name.size() + 1) * sizeof(char16_t);
    record.assign((bytes + 7) / 8, 0);
    auto* raw = reinterpret_cast<unsigned char*>(record.data());
    const int32_t kind = info.folder ? KVL_PAK_KIND_FOLDER : KVL_PAK_KIND_FILE;
    std::memcpy(raw, &kind, sizeof kind);
    std::memcpy(raw + 8, &info.size, sizeof info.size);
    std::memcpy(raw + KVL_PAK_ENTRY_NAME_OFFSET, info.name.data(),
                info.name.size() * sizeof(char16_t));  // the terminator is already zero
    ++reported;
    if (callback(archive_path, raw, user) != 1) break;
  }
  return reported;
}

}  // namespace

extern "C" int32_t GetFileFromPakW(void* buffer, int32_t size, const kvl_wchar* archive,
                                   const kvl_wchar* name) {
  try {
    return GetFile(buffer, size, archive, name);
  } catch (...) {  // allocation failure: the entry is not delivered
    return 0;
  }
}

// The callback must not throw; an exception reaching this point ends the enumeration as failed.
extern "C" int32_t EnumFileFromPak2W(const kvl_wchar* archive, kvl_pak_enum_proc callback,
                                     intptr_t user) {
  try {
    return EnumFiles(archive, callback, user);
  } catch (...) {
    return -1;
  }
}
