/*
 * Collects the targets that registration objects add, and turns raw input bytes into control
 * values, strings and named files. Each temporary file asks for the scratch folder; the first
 * request creates it and points the settings store there through an environment variable, so code
 * that runs earlier sees the environment unchanged.
 */
#include "tests/fuzz/FuzzTarget.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <unistd.h>

namespace {

// Built on the first call, so registrations in other source files can run before this file's own
// statics are initialized.
std::vector<FuzzTargetInfo>& Registry()
{
  static std::vector<FuzzTargetInfo> targets;
  return targets;
}

// Removes the scratch folder when the process ends normally; a crashed run leaves it for the
// reproducer's sake, under a name that holds the process id.
struct ScratchCleanup {
  std::string folder;
  ~ScratchCleanup()
  {
    if (!folder.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    }
  }
};

} // namespace

const std::vector<FuzzTargetInfo>& FuzzTargets() { return Registry(); }

FuzzRegistration::FuzzRegistration(const char* name, FuzzEntry entry) { Registry().push_back({ name, entry }); }

std::vector<std::uint8_t> FuzzInput::Take(std::size_t count)
{
  // With 3 bytes left, a request for 10 returns 3 and the next returns none.
  const std::size_t n = count < RestSize() ? count : RestSize();
  std::vector<std::uint8_t> bytes(m_data + m_at, m_data + m_at + n);
  m_at += n;
  return bytes;
}

XAString<char> FuzzBytes(const std::uint8_t* data, std::size_t size)
{
  XAString<char> text;
  // The buffer length is an int, so larger sizes, like zero, give an empty string.
  if (size > 0 && size < 0x7FFFFFFF) {
    if (char* buffer = text.AllocBuffer(int(size)))
      std::memcpy(buffer, data, size);
  }
  return text;
}

const std::string& FuzzScratchFolder()
{
  // Declared before folder so that it is destroyed after it; it holds its own copy of the path.
  static ScratchCleanup cleanup;
  static const std::string folder = [] {
    const char* base = std::getenv("TMPDIR");
    std::string path = std::string(base && *base ? base : "/tmp") + "/nzq-fuzz-" + std::to_string(getpid());
    std::error_code ignored;
    std::filesystem::create_directories(path + "/registry", ignored);
    // Settings written by the code under test stay in the scratch folder.
    setenv("NZQ_REGISTRY_DIR", (path + "/registry").c_str(), 1);
    cleanup.folder = path;
    return path;
  }();
  return folder;
}

FuzzTempFile::FuzzTempFile(const char* extension, const std::uint8_t* data, std::size_t size)
{
  static std::atomic<int> counter { 0 };
  m_path = FuzzScratchFolder() + "/input-" + std::to_string(counter++) + extension;
  if (std::FILE* file = std::fopen(m_path.c_str(), "wb")) {
    m_valid = (size == 0 || std::fwrite(data, 1, size, file) == size);
    m_valid = (std::fclose(file) == 0) && m_valid;
  }
}

FuzzTempFile::~FuzzTempFile() { std::remove(m_path.c_str()); }
