#pragma once
// Lowers the process's file size limit (the soft RLIMIT_FSIZE) while the object lives, where a
// test wants a file that cannot grow, as on a full disk: writing or growing a file beyond it
// fails with ERROR_FILE_TOO_LARGE. The limit is the whole process's; every file meets it.

#include <sys/resource.h>

class FileSizeLimitScope {
public:
  explicit FileSizeLimitScope(rlim_t bytes)
  {
    m_ok = getrlimit(RLIMIT_FSIZE, &m_before) == 0;
    rlimit lowered = m_before;
    lowered.rlim_cur = bytes;
    m_ok = m_ok && setrlimit(RLIMIT_FSIZE, &lowered) == 0;
  }
  ~FileSizeLimitScope()
  {
    if (m_ok)
      setrlimit(RLIMIT_FSIZE, &m_before);
  }
  FileSizeLimitScope(const FileSizeLimitScope&) = delete;
  FileSizeLimitScope& operator=(const FileSizeLimitScope&) = delete;

  bool Ok() const { return m_ok; }

private:
  rlimit m_before {};
  bool m_ok { false };
};
