#pragma once
// A full disk for one scope, as far as the writes of this process go: no file can grow beyond
// bytes (the soft RLIMIT_FSIZE, the whole process's), and a write or growth past it fails with
// ERROR_FILE_TOO_LARGE ("File too large"). The signal the system sends then is ignored, as the
// file layer does itself before its first writing handle; the limit goes back when the scope
// ends, the signal stays ignored.

#include <signal.h>
#include <sys/resource.h>

class FileSizeLimit {
public:
  explicit FileSizeLimit(rlim_t bytes)
  {
    signal(SIGXFSZ, SIG_IGN);
    m_saved = getrlimit(RLIMIT_FSIZE, &m_limit) == 0;
    rlimit limit = m_limit;
    limit.rlim_cur = bytes;
    m_set = m_saved && setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit()
  {
    if (m_saved)
      setrlimit(RLIMIT_FSIZE, &m_limit);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  bool Ok() const { return m_set; }

private:
  rlimit m_limit {};
  bool m_saved { false };
  bool m_set { false };
};
