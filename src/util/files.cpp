#include "util/files.h"

#include "base/file_error.h"
#include "platform/file_system.h"
#include "platform/paths.h"

namespace launcher {

namespace {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// Creates one folder of CreatePath; an existing one is fine.
void CreateFolderOf(TextView folder, unsigned permissions) {
  const std::int32_t code = platform::CreateFolder(NativePath(folder), permissions);
  if (code != 0 && code != platform::kSysAlreadyExists) RaiseFileError(code, u"mFSO.CreatePath");
}

}  // namespace

bool FileExists(TextView path) { return platform::IsExistingNonFolder(NativePath(path)); }

void RemoveFile(TextView path) {
  const std::int32_t code = platform::DeleteFileAt(NativePath(path));
  if (code != 0) RaiseFileError(code, u"mFSO.RemoveFile");
}

void CreatePath(TextView path, unsigned permissions) {
  // Positions are 1-based as in the scan's description. After a drive ("C:") the scan starts
  // behind the root separator; otherwise at the second character, so that a leading separator
  // (the root) is never created on its own.
  const auto colon = path.find(u':');
  std::size_t position = colon == TextView::npos ? 2 : colon + 1 + 2;
  for (; position < path.size(); ++position) {
    if (IsSeparator(path[position - 1])) CreateFolderOf(path.substr(0, position), permissions);
  }
  CreateFolderOf(path, permissions);
}

void CreateEmptyFile(TextView path, bool overwrite, bool withBom) {
  const Bytes mark = withBom ? Bytes{0xFF, 0xFE} : Bytes{};
  const std::int32_t code = platform::CreateFileWith(NativePath(path), overwrite, mark);
  if (code != 0) RaiseFileError(code, u"mFSO.CreateEmptyFile");
}

std::int32_t ReadFileBytes(TextView path, Bytes& buffer) {
  return platform::ReadWholeFile(NativePath(path), buffer);
}

std::int32_t WriteFileBytes(TextView path, const Bytes& buffer) {
  return platform::WriteWholeFile(NativePath(path), buffer);
}

}  // namespace launcher
