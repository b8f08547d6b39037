/*
 * Carries out file-system tasks on paths through Win32 calls and reports failures as fs codes. The
 * folder test builds on the single-entry lookup, and creating a folder path uses the folder test
 * to decide whether to stop or to go on to the parent. Deletion walks a CDirItor instead, whose
 * State() is a system code and is converted before it is returned.
 */
#include "system/fs/FsServices.h"

#include "system/defines/XAFsName.h"
#include "system/fs/CDirItor.h"
#include "system/fs/FsErrors.h"
#include "system/fs/LSmbFsSearchHandle.h"
#include "system/modules/DspCharset.h"

namespace {

// Size of the volume-name buffer handed to the platform.
constexpr DWORD kVolumeNameSize = 256;

} // namespace

int fs_find_one(const char* path, LSmbFsFindData& record)
{
  XAFsName<char> p = XAFsName<char>(path).StripTrailingSeparators();
  // A path with no name part gives the search no entry to look for; "." makes it look up the
  // folder itself.
  if (p.NamePart().IsEmpty())
    p = p + ".";
  if (p.HasWildcard())
    return kFsInvalidArgument;
  LSmbFsSearchHandle search;
  int r = search.FindFirst(p.CStr(), record);
  if (r == kFsOk)
    search.Close();
  return r;
}

int fs_check_dir(const char* path)
{
  LSmbFsFindData record;
  int r = fs_find_one(path, record);
  if (r == kFsOk)
    return record.IsDirectory() ? kFsOk : kFsAccessDenied;
  XAFsName<char> windowsPath = XAFsName<char>(path);
  XAFsName<char> drive = windowsPath.GetDrive();
  if (!drive.IsEmpty() && windowsPath.StripRoot().IsEmpty()) {
    XAFsName<char> root = drive + "\\";
    if (GetVolumeInformationA(root.CStr(), nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0))
      return kFsOk;
  }
  return r;
}

int fs_create_dir(const char* path)
{
  XAFsName<char> windowsPath = XAFsName<char>(path);
  SetErrorMode(SEM_FAILCRITICALERRORS);
  if (!CreateDirectoryA(windowsPath.CStr(), nullptr))
    return fs_last_error();
  return kFsOk;
}

int fs_create_dir_path(const char* path)
{
  int r = fs_check_dir(path);
  // Only a missing folder goes on; one that exists ends the recursion with 0, and a file in the
  // way ends it with -21. For C:\a\b\c with only C:\a present, the calls for c and b recurse, the
  // one for a returns 0, and then b and c are created in that order.
  if (r != kFsNotFound)
    return r;
  XAFsName<char> stripped = XAFsName<char>(path).StripTrailingSeparators();
  if (stripped.NamePart().IsEmpty())
    return kFsInvalidName;
  r = fs_create_dir_path(stripped.DirPart().CStr());
  if (r != kFsOk)
    return r;
  return fs_create_dir(stripped.CStr());
}

int fs_delete_tree(const char* path, bool recursive, int* fileCount, int* folderCount)
{
  int files = 0;
  int folders = 0;
  // Every exit goes through report, so the counts are stored even when the deletion stops early.
  auto report = [&](int result) {
    if (fileCount)
      *fileCount = files;
    if (folderCount)
      *folderCount = folders;
    return result;
  };

  XAFsName<char> windowsPath = XAFsName<char>(path);
  XAFsName<char> name = windowsPath.NamePart();
  if (name.IsEmpty())
    return report(kFsInvalidName);
  bool wild = name.HasWildcard();
  SetErrorMode(SEM_FAILCRITICALERRORS);

  std::int32_t kinds = kDirKindFile | kDirKindDirectory;
  // RemoveDirectoryA removes only empty folders, so the contents must come first.
  if (recursive)
    kinds |= kDirItorDescend | kDirItorContentsFirst;
  CDirItor walk(windowsPath.CStr(), kinds);
  if (!walk.HasEntry()) {
    if (walk.State() == kSysErrNotFound && wild)
      return report(kFsOk);
    return report(sys_error_to_fs_error(walk.State()));
  }
  for (; walk.HasEntry(); walk.Next()) {
    std::int16_t bits = walk.AttributeBits();
    if (!(bits & kDirAttrDeletable)) {
      if (!wild)
        return report(kFsWriteProtected);
      continue;
    }
    if (wild && (bits & kDirAttrHidden))
      continue;
    XAFsName<char> entry = walk.CurrentPath();
    bool folder = walk.CurrentKind() == kDirKindDirectory;
    if (folder ? RemoveDirectoryA(entry.CStr()) : DeleteFileA(entry.CStr())) {
      ++(folder ? folders : files);
      continue;
    }
    int e = fs_last_error();
    // kFsAccessDenied also covers Win32 error 145, a folder that isn't empty, so with a pattern a
    // folder still holding skipped entries is passed over as well.
    if (!wild || e != kFsAccessDenied)
      return report(e);
  }
  // A folder that could not be listed ends the walk early; what it held is still there.
  if (walk.State() != kSysErrNotFound && walk.State() != 0)
    return report(sys_error_to_fs_error(walk.State()));
  return report(kFsOk);
}

int fs_delete(const char* path, bool recursive) { return fs_delete_tree(path, recursive, nullptr, nullptr); }

int fs_volume_label(const char* path, XAString<char>& label)
{
  XAFsName<char> root = XAFsName<char>(path).GetDrive() + "\\";
  SetErrorMode(SEM_FAILCRITICALERRORS);
  char name[kVolumeNameSize] = {};
  // On failure label is left unchanged.
  if (!GetVolumeInformationA(root.CStr(), name, kVolumeNameSize, nullptr, nullptr, nullptr, nullptr, 0))
    return fs_last_error();
  label = dsp_text_losing_letters(XAString<char>(name));
  return kFsOk;
}
