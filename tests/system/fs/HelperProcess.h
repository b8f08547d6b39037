#pragma once
// A helper run of this test program in a process of its own, as another running copy of the
// program: one disabled test of it (its filter given), with variables set in its environment.
// The helper writes a line beginning with a mark once it is where the test wants it, and then
// waits; the test reads what follows the mark (with a bounded wait) and kills the helper (as a
// power cut or kill -9 would), at the latest when the object goes.

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

class HelperProcess {
public:
  // How long the helper may take to reach its mark, and how long it waits there at the most.
  static constexpr int kWaitMs = 30000;

  HelperProcess(const char* filter, const std::vector<std::pair<std::string, std::string>>& environment,
                const std::string& mark)
  {
    int out[2];
    if (pipe(out) != 0)
      return;
    for (const auto& [name, value] : environment)
      setenv(name.c_str(), value.c_str(), 1);
    m_pid = fork();
    if (m_pid == 0) {
      dup2(out[1], STDOUT_FILENO);
      const std::string argument = std::string("--gtest_filter=") + filter;
      execl("/proc/self/exe", "helper", argument.c_str(), "--gtest_also_run_disabled_tests", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    for (const auto& [name, value] : environment)
      unsetenv(name.c_str());
    std::string text;
    char buffer[512];
    pollfd wait { out[0], POLLIN, 0 };
    while (m_pid > 0 && text.find('\n', text.find(mark)) == std::string::npos && poll(&wait, 1, kWaitMs) > 0) {
      const ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n <= 0)
        break;
      text.append(buffer, std::size_t(n));
    }
    close(out[0]);
    const std::size_t at = text.find(mark);
    if (at != std::string::npos)
      m_said = text.substr(at + mark.size(), text.find('\n', at) - at - mark.size());
  }
  ~HelperProcess() { Kill(); }
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;

  // What followed the mark on its line; empty when the helper never got there.
  const std::string& Said() const { return m_said; }
  void Kill()
  {
    if (m_pid > 0) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
      m_pid = -1;
    }
  }

private:
  pid_t m_pid { -1 };
  std::string m_said;
};
