#pragma once
// The frame of the fuzz targets. Each target is one source file that defines its entry with
//
//   NZQ_FUZZ_TARGET(name) { ... data, size ... return 0; }
//
// Built for the fuzzer (NZQ_FUZZ=ON, clang) the entry is the fuzzer's LLVMFuzzerTestOneInput and
// the file is a program of its own. Built into the replay test (NZQ_FUZZ_REPLAY) the entry is an
// ordinary function registered under its name, so that the normal test suite runs the kept
// inputs through exactly the same code with any compiler.
//
// Helpers for the targets: FuzzInput takes control values off the front of an input, FuzzBytes
// turns bytes into the string type the readers take, FuzzTempFile hands readers that only open
// files by name a file holding the bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "system/defines/XAString.h"

using FuzzEntry = int (*)(const std::uint8_t* data, std::size_t size);

struct FuzzTargetInfo {
  const char* name;
  FuzzEntry entry;
};

// The targets linked into this program, in the order their files were linked.
const std::vector<FuzzTargetInfo>& FuzzTargets();

class FuzzRegistration {
public:
  FuzzRegistration(const char* name, FuzzEntry entry);
};

#ifdef NZQ_FUZZ_REPLAY
#define NZQ_FUZZ_TARGET(name)                                                                                          \
  static int NzqFuzzEntry_##name(const std::uint8_t* data, std::size_t size);                                          \
  static const FuzzRegistration g_nzqFuzzRegistration_##name(#name, &NzqFuzzEntry_##name);                             \
  static int NzqFuzzEntry_##name(const std::uint8_t* data, std::size_t size)
#else
#define NZQ_FUZZ_TARGET(name) extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
#endif

// Reads control values off the front of an input; past its end every value is 0.
class FuzzInput {
public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

  std::uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
  std::uint16_t Word() { return std::uint16_t(Byte() << 8 | Byte()); }
  // Up to count bytes (fewer at the end).
  std::vector<std::uint8_t> Take(std::size_t count);
  const std::uint8_t* Rest() const { return m_data + m_at; }
  std::size_t RestSize() const { return m_size - m_at; }

private:
  const std::uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_at { 0 };
};

// Bytes as a string of their length (it may hold zeros).
XAString<char> FuzzBytes(const std::uint8_t* data, std::size_t size);

// A file of this process that holds the given bytes, deleted by the destructor. The name ends
// in the given extension (".wav", ".ogg": some readers choose by it).
class FuzzTempFile {
public:
  FuzzTempFile(const char* extension, const std::uint8_t* data, std::size_t size);
  ~FuzzTempFile();
  FuzzTempFile(const FuzzTempFile&) = delete;
  FuzzTempFile& operator=(const FuzzTempFile&) = delete;

  const char* Path() const { return m_path.c_str(); }
  bool IsValid() const { return m_valid; }

private:
  std::string m_path;
  bool m_valid { false };
};

// The folder for the temporary files of this process (created on first use), below $TMPDIR or
// /tmp; the process's settings store lives there too, so that no target touches the user's.
const std::string& FuzzScratchFolder();
