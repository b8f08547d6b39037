#pragma once
// File modes hold for the calling thread for a scope, also where the tests run as root: the
// thread gives up the capabilities that let root read and write past them (CAP_DAC_OVERRIDE,
// CAP_DAC_READ_SEARCH), and gets them back when the scope ends. Capabilities belong to a thread,
// so other threads of the process keep theirs. A folder made read-only (mode 0555) is then one
// this thread cannot write into.

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

class ModesHold {
public:
  ModesHold()
  {
    if (geteuid() != 0) {
      m_holding = true; // nothing to give up
      return;
    }
    if (syscall(SYS_capget, &m_header, m_kept) != 0)
      return;
    __user_cap_data_struct without[2] = { m_kept[0], m_kept[1] };
    without[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    m_given = syscall(SYS_capset, &m_header, without) == 0;
    m_holding = m_given;
  }
  ~ModesHold()
  {
    if (m_given)
      syscall(SYS_capset, &m_header, m_kept);
  }
  ModesHold(const ModesHold&) = delete;
  ModesHold& operator=(const ModesHold&) = delete;

  // Whether modes hold for this thread now.
  bool Ok() const { return m_holding; }

private:
  __user_cap_header_struct m_header { _LINUX_CAPABILITY_VERSION_3, 0 };
  __user_cap_data_struct m_kept[2] {};
  bool m_given { false };
  bool m_holding { false };
};
