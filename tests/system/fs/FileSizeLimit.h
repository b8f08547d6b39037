#pragma once
// A full disk for one scope, as far as the writes of this process go: no file can grow beyond
// bytes (RLIMIT_FSIZE), a write past it fails with EFBIG ("File too large"), and the signal the
// system sends then is ignored meanwhile. The limit and the signal's handling go back as they
// were when the scope ends.

#include <signal.h>
#include <sys/resource.h>

class FileSizeLimit {
public:
  explicit FileSizeLimit(rlim_t bytes)
  {
    m_saved = getrlimit(RLIMIT_FSIZE, &m_limit) == 0;
    m_handler = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = m_limit;
    limit.rlim_cur = bytes;
    m_set = m_saved && setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit()
  {
    if (m_saved)
      setrlimit(RLIMIT_FSIZE, &m_limit);
    signal(SIGXFSZ, m_handler);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  bool Ok() const { return m_set; }

private:
  rlimit m_limit {};
  bool m_saved { false };
  bool m_set { false };
  void (*m_handler)(int) { SIG_DFL };
};
