#include "system/fs/LTmpFile.h"

#include "platform/base/Process.h"
#include "platform/base/TimeFunctions.h"
#include "system/fs/CDirSearch.h"
#include "system/fs/FsErrors.h"
#include "system/fs/FsServices.h"
#include "system/modules/LSysTask.h"
#include "system/modules/SysRandom.h"
#include "system/modules/SysTime.h"

namespace {

// Lookups for a candidate name see files and folders alike.
constexpr std::int32_t kCandidateKinds = kDirKindFile | kDirKindDirectory;
constexpr int kProcessIdShift = 8;

} // namespace

void LTmpFile::Set(const char* path)
{
  Remove();
  if (!path || !*path)
    return;
  XAFsName<char> full = XAFsName<char>(path).FullPath();
  if (full.IsEmpty())
    return;
  Assign(full);
  m_pathToDelete = full;
}

void LTmpFile::Remove()
{
  if (!m_pathToDelete.IsEmpty()) {
    XAFsName<char> owned(m_pathToDelete);
    m_pathToDelete.Clear();
    if (!owned.HasWildcard())
      fs_delete(owned.ToDspCharset().CStr(), true);
  }
  Clear();
}

bool LTmpFile::Create(bool own, const char* folder, const char* extension)
{
  Remove();
  XAFsName<char> base = XAFsName<char>(folder && *folder ? folder : ".").FullPath();
  if (base.IsEmpty())
    return false;
  if (fs_create_dir_path(base.ToDspCharset().CStr()) != 0)
    return false;

  std::uint32_t seed = std::uint32_t(reinterpret_cast<std::uintptr_t>(SysTaskCurrent(nullptr))) ^ GetSysTicks() ^
                       std::uint32_t(random_next());
  seed ^= std::uint32_t(timeGetTime()) ^ (std::uint32_t(GetCurrentProcessId()) << kProcessIdShift);

  const bool withExtension = extension && *extension;
  for (int attempt = 0; attempt < kMaxNameTries; ++attempt) {
    XAString<char> name = XAString<char>::Format("%s%h", kNamePrefix, int(seed));
    ++seed;
    XAFsName<char> candidate = base.Combine(name);
    if (withExtension)
      candidate = XAFsName<char>(candidate + "." + extension);
    if (candidate.IsEmpty())
      return false;
    CDirSearch search(candidate.CStr(), kCandidateKinds);
    if (search.HasEntry())
      continue;
    if (search.State() != kSysErrNotFound)
      return false;
    Assign(candidate);
    if (own)
      m_pathToDelete = candidate;
    return true;
  }
  return false;
}
