#pragma once
// LRegistryKey: one registry key, opened (and created when missing) for reading or writing, with
// typed reads and writes of its values. Relative key names are placed below the per-user key
// "Software\Quorvane\VeziVI"; a name that starts with a separator is taken as it stands below
// the root. Every operation on a closed key fails quietly with 0; the operating system's error is
// never reported. A key belongs to the thread that uses it.

#include <cstdint>

#include "platform/registry/Registry.h"
#include "system/defines/XAString.h"

class LRegistryKey {
public:
  // Below this key every relative name is placed.
  static constexpr const char* kBaseKey = "Software\\Quorvane\\VeziVI";
  // What the reads return on success (true, as -1) and the writes (1); both return 0 on failure.
  static constexpr int kReadOk = -1;
  static constexpr int kWriteOk = 1;

  LRegistryKey() = default;
  LRegistryKey(const char* name, bool writable) { Open(HKEY_CURRENT_USER, name, writable); }
  LRegistryKey(HKEY root, const char* name, bool writable) { Open(root, name, writable); }
  ~LRegistryKey() { Close(); }
  LRegistryKey(const LRegistryKey&) = delete;
  LRegistryKey& operator=(const LRegistryKey&) = delete;

  void Close();
  // Closes first, then opens or creates the key (also when opened for reading).
  bool Open(HKEY root, const char* name, bool writable);
  bool IsOpen() const { return m_key != nullptr; }
  bool IsWritable() const { return m_writable; }

  int WriteDword(const char* name, std::uint32_t value);
  int WriteInt(const char* name, std::int32_t value) { return WriteDword(name, std::uint32_t(value)); }
  int WriteBool(const char* name, bool value) { return WriteDword(name, value ? 1 : 0); }
  // REG_SZ with its terminator; null is written as the empty string.
  int WriteString(const char* name, const char* text);
  // REG_BINARY; null bytes are written with length 0, a negative length fails.
  int WriteBinary(const char* name, const void* bytes, int length);

  // -1 when the value holds exactly 4 bytes (the output then holds them), else 0 and the output
  // untouched. The value's type is not looked at.
  int ReadDword(const char* name, std::uint32_t& out);
  int ReadInt(const char* name, std::int32_t& out);
  int ReadBool(const char* name, bool& out);
  // The value's bytes as text; a last byte that is not a terminator is dropped for one.
  int ReadString(const char* name, XAString<char>& out);
  // The value's bytes exactly.
  int ReadBinary(const char* name, XAString<char>& out);

private:
  HKEY m_key { nullptr };
  bool m_writable { false };
};
