// LBeamscape: parameter files (.nzp), the stored Write AVI settings, the look parameters as text
// for the converter, and the parameter window. UI thread only.
//
// Parameter file, version 3 (every version reads up to its own blocks):
//   version header 3, 0
//   the parameter archive of mask 1 (look parameters and the four backgrounds)
//   pictures: per user picture slot 0 ... 7 that holds bytes, its number and its record; -1 ends
//   AVI block (version 1 on): bool, frame rate, compression options, codec driver name, format
//   size block (version 2 on): bool, and when it is true the client width and height (int32)
//   flag block (version 3 on): bool, interlaced, upper field first
//   four counts 0
// The blob "Avi" holds the AVI block's four values behind a version header 0, 0 and before four
// counts 0.

#include <cstdint>
#include <cstdio>

#include "beamscape/window/LBeamscape.h"
#include "beamscape/window/LBeamscapeCursorGuard.h"
#include "beamscape/window/LFlagGuard.h"
#include "beamscape/params/BeamscapeRegistration.h"
#include "beamscape/params/window/LBeamscapeParameterDlg.h"
#include "media/sound/WaveFormatFunctions.h"
#include "platform/registry/Registry.h"
#include "platform/ui/core/MessageBox.h"
#include "showfile/QuillonPassFiles.h"
#include "system/archive/LArchiveFile.h"
#include "system/archive/LArchiveXString.h"
#include "system/defines/XAFsName.h"
#include "system/fs/CDirSearch.h"
#include "system/fs/LTmpFile.h"
#include "system/modules/LRegistryKey.h"
#include "values/controls/FileChoosers.h"

namespace {

constexpr int kFileVersion = 3;
constexpr int kFileOldestReadable = 0;
// The first versions that carry the AVI block, the size block and the flag block.
constexpr int kAviBlockVersion = 1;
constexpr int kSizeBlockVersion = 2;
constexpr int kFlagBlockVersion = 3;
// Ends the picture list.
constexpr int kEndOfPictures = -1;
constexpr int kTrailingCounts = 4;

constexpr int kBlobVersion = 0;
constexpr char kAviKeyName[] = "WriteAvi";
constexpr char kAviValueName[] = "Avi";
constexpr int kBlobReserve = 256;

constexpr char kSavingFailed[] = "Saving failed";
constexpr char kSizeNotTaken[] = "Parameter File";
constexpr char kLoadFailed[] = "Load failed!";
constexpr char kBadDriverName[] = "Invalid codec driver name!";
constexpr char kProperties[] = " Properties";

// The Write AVI settings that parameter files and the blob carry.
struct AviSettings {
  float frameRate { 25.0f };
  LAviCompressOptions options;
  XAString<char> driverName;
  AMem<char> soundFormat;
};

void WriteAviSettings(LArchiveBase& archive, float frameRate, const LAviCompressOptions& options,
                      const XAString<char>& driverName, const AMem<char>& soundFormat)
{
  archive.WriteFloat(frameRate);
  options.Write(archive);
  archive.WriteString(driverName);
  WaveFormatWrite(WaveFormatOf(soundFormat), archive);
}

// The codec driver's name. Its count comes from a file: one beyond the bytes that remain is
// refused before anything is allocated for it.
void ReadDriverName(LArchiveBase& archive, XAString<char>& name)
{
  name.Clear();
  const int count = archive.ReadCount();
  if (archive.IsError() || count == 0)
    return;
  const int remaining = archive.GetSize() - archive.Tell();
  if (count < 0 || count > remaining) {
    archive.Error().SetError(kBadDriverName);
    return;
  }
  name = archive.ReadStringBytes(count);
}

void ReadAviSettings(LArchiveBase& archive, AviSettings& avi)
{
  avi.frameRate = archive.ReadFloat();
  avi.options.Read(archive);
  ReadDriverName(archive, avi.driverName);
  WaveFormatRead(avi.soundFormat, archive);
}

void WriteTrailingCounts(LArchiveBase& archive)
{
  for (int i = 0; i < kTrailingCounts; ++i)
    archive.WriteCount(0);
}

// The key of the blob below the per-user settings; empty without a settings path.
XAString<char> AviKeyPath()
{
  const XAString<char>& settings = BeamscapeSettingsPath();
  if (settings.IsEmpty())
    return XAString<char>();
  return XAFsName<char>(settings).Combine(kAviKeyName);
}

// Whether folder (empty: the current one) exists as a folder.
bool FolderExists(const XAString<char>& folder)
{
  XAString<char> stripped = XAFsName<char>(folder).StripTrailingSeparators();
  if (stripped.IsEmpty())
    stripped = folder.IsEmpty() ? XAString<char>(".") : folder;
  return CDirSearch(stripped.CStr(), kDirKindDirectory).HasEntry();
}

void ShowFailure(HWND owner, const XAString<char>& path, const CError& error, const char* caption)
{
  const XAString<char> text = path + "\n\n" + error.GetErrorText();
  ::MessageBoxA(owner, text.CStr(), caption, MB_OK | MB_ICONERROR);
}

// Says that the view size a file asks for was not taken, and why; the rest of the file was.
void ShowSizeNotTaken(HWND owner, const XAString<char>& path, int width, int height, bool withinLimits)
{
  char text[256];
  if (withinLimits)
    std::snprintf(text, sizeof(text),
                  "The file asks for a view of %d x %d pixels, which the window cannot take.\n"
                  "The parameters were loaded; the view keeps its size.",
                  width, height);
  else
    std::snprintf(text, sizeof(text),
                  "The file asks for a view of %d x %d pixels; a view can be at most %d x %d.\n"
                  "The parameters were loaded; the view keeps its size.",
                  width, height, LBeamscape::kMaxFileClientSide, LBeamscape::kMaxFileClientSide);
  const XAString<char> message = path + "\n\n" + text;
  ::MessageBoxA(owner, message.CStr(), kSizeNotTaken, MB_OK | MB_ICONWARNING);
}

} // namespace

bool LBeamscape::SaveParameters(XAString<char> path)
{
  if (busy)
    return false;
  LFlagGuard busyGuard(&busy);
  LBeamscapeCursorGuard cursorGuard(this);
  if (path.IsEmpty() && !SelectParameterFile(path, true, this))
    return false;

  // The file is written under a temporary name beside the target and replaces it only once it
  // is complete, so a failed save neither leaves a new file nor destroys the one it replaces.
  // Without the folder there is no file to protect: the target is opened itself, which reports
  // why it cannot be made.
  const XAString<char> folder = XAFsName<char>(path).DirPart();
  const bool folderExists = FolderExists(folder);
  LTmpFile temporary;
  CError error;
  if (folderExists && !temporary.Create(true, folder.IsEmpty() ? nullptr : folder.CStr(), "tmp"))
    error = CError::FromText("Cannot create a temporary file!");
  if (!error.IsError()) {
    LArchiveFile file;
    file.Open(folderExists ? temporary.CStr() : path.CStr(), LArchiveFileMode::Create, true);
    if (!file.IsError()) {
      file.WriteVersion(kFileVersion, kFileOldestReadable);
      pars.Write(file, kBeamscapeMaskParameterFile);
      for (int k = 0; k < kUserBackgrounds; ++k) {
        if (userBackgrounds[k].HasFile()) {
          file.WriteCount(k);
          userBackgrounds[k].Write(file);
        }
      }
      file.WriteCount(kEndOfPictures);
      file.WriteBool(1);
      WriteAviSettings(file, aviFrameRate, aviOptions, aviAcmDriverName, aviSoundFormat);
      file.WriteBool(0); // no size
      file.WriteBool(1);
      file.WriteBool(aviInterlaced ? 1 : 0);
      file.WriteBool(aviUpperFieldFirst ? 1 : 0);
      WriteTrailingCounts(file);
      file.Close(false);
    }
    error = file.Error();
  }
  if (!error.IsError() && folderExists) {
    if (quillon_pass::ReplaceFile(temporary.CStr(), path.CStr()))
      temporary.Detach();
    else
      error = CError::FromLastSystemError();
  }
  if (error.IsError()) {
    ShowFailure(m_hWnd, path, error, kSavingFailed);
    return false;
  }
  return true;
}

bool LBeamscape::LoadParameters(XAString<char> path)
{
  if (busy)
    return false;
  LFlagGuard busyGuard(&busy);
  LBeamscapeCursorGuard cursorGuard(this);
  if (path.IsEmpty() && !SelectParameterFile(path, false, this))
    return false;
  RegisterWithParameters();

  // Everything is read into temporaries first and takes effect only once the whole file has
  // read: parameters the file lacks keep their current values.
  LBeamscapePars next(pars);
  LQuillonBitmap pictures[kUserBackgrounds];
  AviSettings avi;
  bool aviRead = false;
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool interlaced = false;
  bool upperFieldFirst = false;
  bool flagsRead = false;

  LArchiveFile file(path.CStr(), int(LArchiveFileMode::Read), true);
  int version = 0;
  if (file.ReadVersionEx(kFileVersion, kFileOldestReadable, &version))
    next.Read(file, false);
  // Every record consumes bytes or records an error, so the list ends with the file.
  while (!file.IsError()) {
    const int number = file.ReadCount();
    if (file.IsError() || number < 0)
      break;
    if (number < kUserBackgrounds) {
      pictures[number].Read(file);
    } else {
      LQuillonBitmap scratch;
      scratch.Read(file);
    }
  }
  if (version >= kAviBlockVersion && file.ReadBool()) {
    ReadAviSettings(file, avi);
    aviRead = true;
  }
  if (version >= kSizeBlockVersion && file.ReadBool()) {
    width = file.ReadInt32();
    height = file.ReadInt32();
  }
  if (version >= kFlagBlockVersion && file.ReadBool()) {
    interlaced = file.ReadBool();
    upperFieldFirst = file.ReadBool();
    flagsRead = true;
  }

  if (file.IsError()) {
    ShowFailure(m_hWnd, path, file.Error(), kLoadFailed);
    return false;
  }
  file.Close(false);

  if (aviRead) {
    aviFrameRate = avi.frameRate;
    aviOptions = avi.options;
    aviAcmDriverId = 0;
    aviAcmDriverName = avi.driverName;
    aviSoundFormat = avi.soundFormat;
  }
  if (flagsRead) {
    aviInterlaced = interlaced;
    aviUpperFieldFirst = upperFieldFirst;
  }
  // A size outside what the Custom Resolution window allows (a damaged file, or one that asks
  // for a window of gigabytes) is not applied; neither is one the window cannot take. Either is
  // said once the rest of the file has taken effect. A side of 0 or less asks for no size.
  const bool asksForSize = width > 0 && height > 0;
  const bool withinLimits = width >= kMinFileClientSide && width <= kMaxFileClientSide && height >= kMinFileClientSide &&
                            height <= kMaxFileClientSide;
  const bool sizeTaken = asksForSize && withinLimits && SetClientSize(width, height);
  for (int k = 0; k < kUserBackgrounds; ++k)
    userBackgrounds[k] = pictures[k];
  next.SendToHandlers(kBeamscapeMaskParameterFile);
  RebuildUserBackgroundTextures();
  Redraw();
  if (asksForSize && !sizeTaken)
    ShowSizeNotTaken(m_hWnd, path, width, height, withinLimits);
  return true;
}

void LBeamscape::SaveAviSettings()
{
  const XAString<char> keyPath = AviKeyPath();
  if (keyPath.IsEmpty())
    return;
  LArchiveXString<XAString<char>> archive(kBlobReserve);
  archive.WriteVersion(kBlobVersion, kBlobVersion);
  WriteAviSettings(archive, aviFrameRate, aviOptions, aviAcmDriverName, aviSoundFormat);
  WriteTrailingCounts(archive);
  const XAString<char> bytes = archive.GetString();
  if (archive.IsError())
    return;
  LRegistryKey key(keyPath.CStr(), true);
  key.WriteBinary(kAviValueName, bytes.CStr(), bytes.Length());
}

void LBeamscape::LoadAviSettings()
{
  const XAString<char> keyPath = AviKeyPath();
  if (keyPath.IsEmpty())
    return;
  // Opened without creating it: a program that never wrote AVI settings leaves no key behind.
  const XAString<char> fullPath = XAFsName<char>(LRegistryKey::kBaseKey).Combine(keyPath);
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, fullPath.CStr(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return;
  XAString<char> bytes;
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExA(key, kAviValueName, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && size > 0) {
    char* buffer = bytes.AllocBuffer(int(size));
    if (!buffer || RegQueryValueExA(key, kAviValueName, nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size) !=
                     ERROR_SUCCESS)
      bytes.Clear();
  }
  RegCloseKey(key);
  if (bytes.IsEmpty())
    return;

  LArchiveXString<XAString<char>> archive(bytes, -1);
  AviSettings avi;
  if (archive.ReadVersion(kBlobVersion, kBlobVersion))
    ReadAviSettings(archive, avi);
  if (archive.IsError())
    return;
  aviFrameRate = avi.frameRate;
  aviOptions = avi.options;
  aviAcmDriverId = 0;
  aviAcmDriverName = avi.driverName;
  aviSoundFormat = avi.soundFormat;
}

bool LBeamscape::GetParametersText(XAString<char>& text)
{
  if (pars.Equals(BeamscapeDefaultPars(), kBeamscapeMaskShowFile)) {
    text.Clear();
    return false;
  }
  return pars.ToText(text, kBeamscapeMaskShowFile);
}

bool LBeamscape::ShowParameters()
{
  if (parameterWindow && parameterWindow->m_hWnd)
    return parameterWindow->Show();
  CWnd* parent = m_hWnd ? CWnd::FromHandle(::GetParent(m_hWnd)) : nullptr;
  return OpenParameterWindow(parent);
}

bool LBeamscape::OpenParameterWindow(CWnd* parent)
{
  if (parameterWindow && parameterWindow->m_hWnd && parameterWindow->m_pParentWnd == parent) {
    parameterWindow->Show();
    return true;
  }
  parameterWindow.Clear();
  RegisterWithParameters();
  AMem<LBeamscapeParameterDlg> made;
  if (made.New<LBeamscapeParameterDlg>(static_cast<LBeamscapeParameterOwner*>(this)) && made->Open(parent)) {
    parameterWindow = made;
    if (!baseTitle.IsEmpty())
      parameterWindow->SetWindowText((baseTitle + kProperties).CStr());
  }
  return parameterWindow && parameterWindow->m_hWnd;
}
