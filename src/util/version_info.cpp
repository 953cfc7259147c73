/*
 * Builds version records. FixedVersionFromValues splits four packed 32-bit values into 16-bit
 * parts and dotted texts. ReadVersionInfo returns a filled record only for the running executable:
 * the build's own numbers are packed and then unpacked through FixedVersionFromValues. Any other
 * path gets the empty record. The system version comes from the kernel release, and the system
 * kind comes from the top bit of a version value.
 */
#include "util/version_info.h"

#include <string>

#include "base/number_text.h"
#include "base/utf.h"
#include "platform/paths.h"
#include "platform/system_info.h"

namespace launcher {

namespace {

Text Dotted(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) {
  return DecimalText(a) + u'.' + DecimalText(b) + u'.' + DecimalText(c) + u'.' + DecimalText(d);
}

// The record this build would carry as its version resource.
VersionRecord OwnRecord() {
  const platform::OwnVersionNumbers own = platform::OwnVersion();
  // Packs the parts the way a fixed version block holds them, so that FixedVersionFromValues
  // unpacks them again; for example, major 1 and minor 4 become 0x00010004.
  const std::uint32_t ms = (std::uint32_t{own.major} << 16) | own.minor;
  const std::uint32_t ls = (std::uint32_t{own.patch} << 16) | own.tweak;
  VersionRecord record;
  // Assigns only the base part of the record, with equal file and product versions; the string
  // values are set below.
  static_cast<FixedVersionRecord&>(record) = FixedVersionFromValues(ms, ls, ms, ls);
  record.FileVersion = record.FileVersionText;
  record.ProductVersion = record.ProductVersionText;
  record.FileDescription = u"Launcher";
  record.ProductName = u"Launcher";
  return record;
}

}  // namespace

FixedVersionRecord FixedVersionFromValues(std::uint32_t fileMs, std::uint32_t fileLs,
                                          std::uint32_t productMs, std::uint32_t productLs) {
  // The high half becomes major or build and the low half becomes minor or revision; 0x00010004
  // gives 1 and 4.
  const auto high = [](std::uint32_t v) { return static_cast<std::int32_t>(v >> 16); };
  const auto low = [](std::uint32_t v) { return static_cast<std::int32_t>(v & 0xFFFF); };
  FixedVersionRecord fixed;
  fixed.FileMajor = high(fileMs);
  fixed.FileMinor = low(fileMs);
  fixed.FileBuild = high(fileLs);
  fixed.FileRevision = low(fileLs);
  fixed.ProductMajor = high(productMs);
  fixed.ProductMinor = low(productMs);
  fixed.ProductBuild = high(productLs);
  fixed.ProductRevision = low(productLs);
  fixed.FileVersionText =
      Dotted(fixed.FileMajor, fixed.FileMinor, fixed.FileBuild, fixed.FileRevision);
  fixed.ProductVersionText =
      Dotted(fixed.ProductMajor, fixed.ProductMinor, fixed.ProductBuild, fixed.ProductRevision);
  return fixed;
}

VersionRecord ReadVersionInfo(TextView path) {
  if (IsRunningExecutable(NativePath(path))) return OwnRecord();
  return {};
}

FixedVersionRecord ReadFixedVersion(TextView path) {
  // The cast keeps only the fixed part of the full record.
  return static_cast<FixedVersionRecord>(ReadVersionInfo(path));
}

Text GetWindowsVersion() {
  const platform::ReleaseNumbers release = platform::KernelRelease();
  return DecimalText(release.major) + u'.' + DecimalText(release.minor) + u'.' +
         DecimalText(release.patch);
}

Text WindowsKindOf(std::uint32_t versionValue) {
  return (versionValue & 0x80000000u) != 0 ? Text(u"windos") : Text(u"winnt");
}

Text GetWindowsKind() { return WindowsKindOf(platform::SystemVersionValue()); }

}  // namespace launcher
