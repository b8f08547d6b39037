#pragma once
// XAFsName<char>: a file-system path held in the system's reference-counted string.
//
// The operations work on the text alone: they split a path into its folder, name and extension,
// join names to folders, and deal with drives ("D:"), shares ("\\server\share\") and trailing
// separators. Both '\' and '/' separate folders everywhere; ':' ends a drive prefix. Only
// FullPath and the module paths ask the file system. Every operation returns a new path (or a
// copy sharing the block) and leaves the path itself unchanged; allocation failures give the
// empty path.

#include "platform/fs/FileApi.h"
#include "system/defines/XAString.h"

template <typename CharT> class XAFsName;

// Paths are byte strings only.
template <> class XAFsName<char> : public XAString<char> {
public:
  using CharT = char;
  using Base = XAString<char>;

  // Results of Validate, in the program-wide system error space.
  static constexpr int kValidOk = 0;
  static constexpr int kValidBadShare = -102;
  static constexpr int kValidBaseTooLong = -132;
  static constexpr int kValidExtensionTooLong = -133;
  static constexpr int kValidBadCharacter = -135;
  static constexpr int kValidEmptyComponent = -136;

  // Limits of one path component under the naming rules of the file-system services.
  static constexpr int kMaxBaseChars = 14;
  static constexpr int kMaxExtensionChars = 4;

  XAFsName() = default;
  XAFsName(const CharT* chars) : Base(chars) {}
  XAFsName(const CharT* chars, int maxCount) : Base(chars, maxCount) {}
  XAFsName(const Base& s) : Base(s) {}
  XAFsName(Base&& s) noexcept : Base(std::move(s)) {}
  XAFsName& operator=(const CharT* chars)
  {
    Base::AssignChars(chars);
    return *this;
  }
  XAFsName& Assign(const Base& path)
  {
    Base::Assign(path);
    return *this;
  }

  // The text up to and including the last separator (or ':'); empty without one; a bare share
  // ("\\srv\shr") is returned whole.
  XAFsName DirPart() const;
  // The text after the last separator or colon; empty for a bare share or a trailing separator.
  XAFsName NamePart() const;
  // The name part without its extension ("x.tar.gz" gives "x.tar", ".profile" gives "", "."
  // and ".." stay, "x." gives "x").
  XAFsName BaseName() const;
  // The name part after its last '.'; empty when there is none or it ends the name.
  XAFsName Extension() const;
  // The path joined with a name; a null name counts as "". Where a separator has to be put
  // between them it is the one the path already uses last ('/' in "/home/u"), '\' otherwise,
  // so that paths a Linux user gave stay in the form the user knows.
  XAFsName Combine(const char* name) const;
  XAFsName Combine(const Base& name) const
  {
    return Combine(name.CStr());
  }
  // The path with ".extension" added (leading dots of the extension are dropped).
  XAFsName AddExtension(const char* extension) const;
  // The absolute form through the platform; empty when that fails or exceeds 1020 characters.
  XAFsName FullPath() const;
  // Trailing separators removed, except one that completes a root ("D:/", "//srv/shr/", "/").
  XAFsName StripTrailingSeparators() const;
  // The path without its drive or share and one separator after it, or one leading separator.
  XAFsName StripRoot() const;
  // The drive ("D:") or share ("//srv/shr") without trailing separator; empty otherwise.
  XAFsName GetDrive() const;
  bool HasWildcard() const;
  // 0 when the path obeys the naming rules of the file-system services, else one of kValid*.
  int Validate() const;

  // The file of a loaded module (null: the program itself); empty when the platform fails.
  static XAFsName ConstructModuleFileName(HMODULE module);
  // That file's folder without its trailing separators (the separator of a root stays).
  static XAFsName ConstructModuleDir(HMODULE module);

  // The last separator character of the path, '\\' when it has none.
  char PreferredSeparator() const;

  static bool IsSeparator(CharT c) { return c == '\\' || c == '/'; }

  // Buffer sizes of the platform calls, in characters.
  static constexpr int kFullPathBuffer = 1021;
  static constexpr int kModuleFileBuffer = 8192;
};
