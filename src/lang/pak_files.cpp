/*
 * Loads a resource by name, first from a loose file in the current directory and then from a
 * ".pak" archive, and builds the name-to-archive index used for the second step. The first miss on
 * disk triggers HookPakFile, which enumerates each archive through the support library;
 * EnumPakCallback gets the PakIndex address as its user value and records every file entry.
 * Failures are logged with a reason, which names the ZIP library's package when that library
 * cannot be loaded.
 */
#include "lang/pak_files.h"

#include <QString>

#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>

#include "base/utf.h"
#include "platform/paths.h"
#include "platform/shared_library.h"
#include "support/kvlapi.h"
#include "util/activity_log.h"
#include "util/files.h"

namespace launcher {

namespace {

// Lower-casing goes through QString, so it follows Unicode case rules rather than ASCII only;
// index keys and looked-up names both pass through it, so they compare alike.
Text LowerCase(TextView text) {
  const QString lowered =
      QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())).toLower();
  return Text(reinterpret_cast<const char16_t*>(lowered.utf16()),
              static_cast<std::size_t>(lowered.size()));
}

// The pak reader takes null-ended names; a name with an embedded U+0000 could only ever reach
// the part before it, which is not what the caller asked for.
bool HasNull(TextView text) { return text.find(u'\0') != TextView::npos; }

#ifndef LAUNCHER_ZIP_LIBRARY
#define LAUNCHER_ZIP_LIBRARY "libzip.so.4"
#endif

// The Debian package of a library by its run-time name: "libzip.so.4" is in libzip4.
Text PackageOf(TextView soname) {
  // For "libzip.so.4" the stem "libzip" ends in a letter, so no hyphen is added and the first
  // version field "4" follows: "libzip4". "libfoo2.so.1" gives "libfoo2-1", and a name without
  // ".so." is returned as it stands.
  const std::size_t so = soname.find(u".so.");
  if (so == TextView::npos) return Text(soname);
  Text package(soname.substr(0, so));
  const TextView version = soname.substr(so + 4);
  if (!package.empty() && package.back() >= u'0' && package.back() <= u'9') package += u'-';
  return package + Text(version.substr(0, version.find(u'.')));
}

bool LoadFromPak(PakIndex& index, const Text& name, Bytes& buffer) {
  // The index is built once, on the first name not found on disk, and always from the current
  // directory.
  if (!index.built) HookPakFile(index, u".", u".pak");
  const auto found = index.archiveOf.find(LowerCase(name));
  if (found == index.archiveOf.end() || found->second.empty()) {
    WriteLog(u"LoadFile: " + name + u" not found: no such file in the folder and no entry of "
             u"that name in its .pak archives");
    return false;
  }
  const Text& archive = found->second;
  const auto unreadable = [&](TextView otherwise) {
    WriteLog(u"LoadFile: " + name + u" could not be read from " + archive + u": " +
             PakReadProblem(otherwise));
    return false;
  };
  const KvlApi& kvl = Kvl();
  std::uint8_t scratch[2] = {0, 0};
  // A call with zero capacity and a scratch buffer asks only for the entry's size.
  const std::int32_t size = kvl.GetFileFromPakW(scratch, 0, archive.c_str(), name.c_str());
  if (size <= 0) return unreadable(u"the archive has changed or is damaged");
  buffer.assign(static_cast<std::size_t>(size), 0);
  // The second call copies the bytes; anything but the announced size means the entry could
  // not be read (a bad checksum, a truncated archive, an archive changed in between), and the
  // buffer holds no file.
  if (kvl.GetFileFromPakW(buffer.data(), size, archive.c_str(), name.c_str()) == size) return true;
  return unreadable(u"the entry is damaged (its data or checksum is wrong)");
}

}  // namespace

bool LoadFile(PakIndex& index, TextView name, Bytes& buffer) {
  WriteLog(u"LoadFile: " + Text(name));
  if (HasNull(name)) return false;
  const Text fileName(name);
  try {
    // A loose file wins whenever it exists, and its read result is final even when false; an
    // exception here falls through to the archives.
    if (FileExists(fileName)) return ReadFileBytes(fileName, buffer) == 0;
  } catch (const std::exception&) {
  }
  try {
    return LoadFromPak(index, fileName, buffer);
  } catch (const std::exception&) {
    return false;
  }
}

void HookPakFile(PakIndex& index, TextView folder, TextView extension) {
  WriteLog(u"HookPakFile");
  try {
    std::error_code error;
    std::filesystem::directory_iterator it(NativePath(folder), error), end;
    // Errors end the scan quietly: a folder that cannot be opened gives no archives, yet the index
    // is still marked built below, so it is never retried.
    for (; !error && it != end; it.increment(error)) {
      std::error_code kindError;
      if (it->is_directory(kindError)) continue;
      const Text fileName = FromUtf8(it->path().filename().string());
      if (fileName.size() < extension.size()) continue;
      // Only the file name's tail is lower-cased, so `extension` must already be lower case to
      // match; "DATA.PAK" then matches ".pak".
      if (LowerCase(TextView(fileName).substr(fileName.size() - extension.size())) != extension)
        continue;
      const Text archive = Text(folder) + u"/" + fileName;
      LogStatus(u"Opening " + archive + u" ...");
      try {
        if (Kvl().EnumFileFromPak2W(archive.c_str(), &EnumPakCallback,
                                    reinterpret_cast<std::intptr_t>(&index)) < 0) {
          WriteLog(u"HookPakFile: " + archive + u" could not be read: " +
                   PakReadProblem(u"it is damaged or no ZIP archive"));
        }
      } catch (const std::exception&) {
      }
    }
  } catch (const std::exception&) {
  }
  index.built = true;
}

Text PakReadProblem(TextView otherwise) {
  return PakReadProblem(otherwise, FromUtf8(LAUNCHER_ZIP_LIBRARY));
}

Text PakReadProblem(TextView otherwise, TextView zipLibrary) {
  SharedLibrary zip;
  // The library is opened only to test whether it loads; when it does, the caller's own reason
  // stands.
  if (zip.Open(zipLibrary)) return Text(otherwise);
  return u"the ZIP library " + Text(zipLibrary) + u" cannot be loaded (" + zip.LastError() +
         u"); install the " + PackageOf(zipLibrary) + u" package";
}

std::int32_t EnumPakCallback(const char16_t* archive, const void* entry, std::intptr_t user) {
  if (archive == nullptr || entry == nullptr || user == 0) return 1;
  std::int32_t kind = 0;
  std::memcpy(&kind, entry, sizeof kind);
  if (kind == KVL_PAK_KIND_FOLDER) return 1;
  const auto* name = reinterpret_cast<const char16_t*>(static_cast<const std::uint8_t*>(entry) +
                                                       KVL_PAK_ENTRY_NAME_OFFSET);
  std::map<Text, Text>& map = reinterpret_cast<PakIndex*>(user)->archiveOf;
  const Text key = LowerCase(Text(name));
  // Erasing before emplacing lets the archive enumerated last win, because emplace alone would
  // keep the existing mapping.
  map.erase(key);
  map.emplace(key, Text(archive));
  return 1;
}

}  // namespace launcher
