#include "config/ini_file.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <vector>

#include "base/error.h"
#include "base/file_error.h"
#include "util/files.h"

namespace launcher {

namespace {

// The read buffer of `capacity` units. Each thread keeps its buffer between reads: the
// profile functions say how much of it they filled, and a fresh 128 KiB allocation per read
// would cost more than the read. A size the machine cannot give is the out-of-memory error.
char16_t* ReadBuffer(std::size_t capacity, const char16_t* source) {
  thread_local std::vector<char16_t> buffer;
  try {
    if (buffer.size() < std::max<std::size_t>(capacity, 1))
      buffer.resize(std::max<std::size_t>(capacity, 1));
  } catch (const std::bad_alloc&) {
    throw LauncherError(kFileErrOutOfMemory, FileErrorDescription(kFileErrOutOfMemory), source);
  } catch (const std::length_error&) {
    throw LauncherError(kFileErrOutOfMemory, FileErrorDescription(kFileErrOutOfMemory), source);
  }
  return buffer.data();
}

TextView TrimSpaces(TextView text) {
  const std::size_t b = text.find_first_not_of(u' ');
  if (b == TextView::npos) return {};
  return text.substr(b, text.find_last_not_of(u' ') - b + 1);
}

}  // namespace

void CIniFile::SetBufferSize(std::int32_t Size) {
  if (Size < 0) {
    throw LauncherError(kErrInvalidArgument, u"Invalid procedure call or argument",
                        u"CIniFile.BufferSize");
  }
  bufferSize_ = Size;
}

void CIniFile::SetIniFileName(TextView NewIniPath) {
  iniFileName_ = Text(NewIniPath);
  if (autoCreate_ && !FileExists(iniFileName_)) CreateIniFile(NewIniPath);
}

void CIniFile::CreateIniFile(TextView strPath) {
  iniFileName_ = Text(strPath);
  CreateEmptyFile(strPath, /*overwrite=*/false, /*withBom=*/true);
}

void CIniFile::DelIniKey(OptionalText SectionName, OptionalText KeyWord) {
  platform::WritePrivateProfileStringW(SectionName, KeyWord, std::nullopt, iniFileName_);
}

void CIniFile::DelIniSec(OptionalText SectionName) {
  platform::WritePrivateProfileStringW(SectionName, std::nullopt, std::nullopt, iniFileName_);
}

Text CIniFile::GetIniKey(OptionalText strSection, OptionalText strKey,
                         OptionalText strDefault) const {
  // One unit more than the default so that the default itself always comes back whole; the
  // profile function keeps the last unit of the buffer for its null.
  const std::size_t defaultLength = strDefault ? strDefault->size() : 0;
  const std::size_t capacity =
      std::max(static_cast<std::size_t>(bufferSize_), defaultLength + (defaultLength ? 1 : 0));
  const auto limited = static_cast<std::int32_t>(std::min<std::size_t>(capacity, INT32_MAX));
  char16_t* buffer = ReadBuffer(static_cast<std::size_t>(limited), u"CIniFile.GetIniKey");
  const std::int32_t n = platform::GetPrivateProfileStringW(strSection, strKey, strDefault,
                                                            buffer, limited, iniFileName_);
  return Text(buffer, static_cast<std::size_t>(std::max(n, 0)));
}

TextDictionary CIniFile::GetIniSec(OptionalText strSection) const {
  char16_t* buffer = ReadBuffer(static_cast<std::size_t>(bufferSize_), u"CIniFile.GetIniSec");
  const std::int32_t n =
      platform::GetPrivateProfileSectionW(strSection, buffer, bufferSize_, iniFileName_);
  const TextView all(buffer, static_cast<std::size_t>(std::max(n, 0)));

  TextDictionary pairs;
  std::size_t start = 0;
  while (start < all.size()) {
    const std::size_t end = std::min(all.find(u'\0', start), all.size());
    const TextView line = all.substr(start, end - start);
    start = end + 1;
    const std::size_t eq = line.find(u'=');
    const TextView key = TrimSpaces(eq == TextView::npos ? line : line.substr(0, eq));
    if (key.empty()) continue;
    pairs.Set(Text(key), Text(eq == TextView::npos ? TextView{} : TrimSpaces(line.substr(eq + 1))));
  }
  return pairs;
}

void CIniFile::WriteIniKey(OptionalText strSection, OptionalText strKey, OptionalText strValue) {
  platform::WritePrivateProfileStringW(strSection, strKey, strValue, iniFileName_);
}

std::int32_t CIniFile::WriteIniKeys(TextView strSection,
                                    std::span<const platform::ProfileKeyValue> keys) const {
  return platform::WritePrivateProfileKeysW(strSection, keys, iniFileName_);
}

}  // namespace launcher
