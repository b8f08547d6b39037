#pragma once
// ShellLink: the parts of a Windows shortcut file (".lnk") that say where its target is.
//
// Layout (little-endian): a 76-byte header (header size 0x4C, the shortcut class id, link
// flags, attributes, times, size, icon index, show command, hot key), then, as the link flags
// say, the target's item id list (a 16-bit size, items each led by their own 16-bit size, a
// zero terminator), the link-info block (its size, header size, flags, and offsets of the volume
// id, the local base path, the network share and the common path suffix; narrow strings, and
// wide ones when the header is 0x24 bytes or more) and the string data (counted strings: name,
// relative path, working folder, arguments, icon location; wide when the unicode flag is set).
// The extra data blocks that follow are not read.
//
// Every size and offset is checked against the bytes that hold it before anything is read; a
// file that breaks any rule is refused as a whole with the reason in Error(). Texts are given
// in code page 1252 ('?' for characters it lacks).

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/base/Win32Types.h"

class ShellLink {
public:
  // Link flags.
  static constexpr DWORD kHasLinkTargetIdList = 0x00000001;
  static constexpr DWORD kHasLinkInfo = 0x00000002;
  static constexpr DWORD kHasName = 0x00000004;
  static constexpr DWORD kHasRelativePath = 0x00000008;
  static constexpr DWORD kHasWorkingDir = 0x00000010;
  static constexpr DWORD kHasArguments = 0x00000020;
  static constexpr DWORD kHasIconLocation = 0x00000040;
  static constexpr DWORD kIsUnicode = 0x00000080;
  static constexpr DWORD kForceNoLinkInfo = 0x00000100;
  // Link-info flags.
  static constexpr DWORD kVolumeIdAndLocalBasePath = 0x00000001;
  static constexpr DWORD kCommonNetworkRelativeLinkAndPathSuffix = 0x00000002;

  static constexpr std::size_t kHeaderSize = 0x4C;
  static constexpr std::size_t kLinkInfoHeaderSize = 0x1C;
  static constexpr std::size_t kLinkInfoHeaderSizeWide = 0x24;
  static constexpr std::size_t kVolumeIdMinSize = 0x10;

  // Reads a whole shortcut file from bytes; false (and Error()) when it is not one. A shortcut
  // without a local path and without a relative path parses but has no target.
  bool Parse(const std::uint8_t* bytes, std::size_t size);

  DWORD LinkFlags() const { return m_linkFlags; }
  // The local base path joined with the common path suffix; empty when the link-info block
  // names no local path.
  std::string LocalTarget() const { return m_localBasePath.empty() ? std::string() : m_localBasePath + m_commonPathSuffix; }
  const std::string& LocalBasePath() const { return m_localBasePath; }
  const std::string& CommonPathSuffix() const { return m_commonPathSuffix; }
  // The target relative to the shortcut's own folder, as stored ("..\Shows\a.nzq").
  const std::string& RelativePath() const { return m_relativePath; }
  const std::string& WorkingDir() const { return m_workingDir; }
  const std::string& Error() const { return m_error; }

private:
  bool Fail(const char* reason);
  bool ReadIdList(const std::uint8_t* bytes, std::size_t size, std::size_t& at);
  bool ReadLinkInfo(const std::uint8_t* bytes, std::size_t size, std::size_t& at);
  bool ReadStrings(const std::uint8_t* bytes, std::size_t size, std::size_t& at);

  DWORD m_linkFlags { 0 };
  std::string m_localBasePath;
  std::string m_commonPathSuffix;
  std::string m_relativePath;
  std::string m_workingDir;
  std::string m_error;
};
