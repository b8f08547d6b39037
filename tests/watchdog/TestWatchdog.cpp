// Linked into every test program: when one test runs longer than a bound, its name goes to
// standard error and the program aborts. A test that hangs (a deadlock, a wait that never ends)
// is then named within minutes, and the next program runs, rather than CTest stopping the whole
// program at its own limit.
//
// The bound is the environment's NZQ_TEST_HANG_SECONDS when it holds a whole number of seconds
// from 1 to a day (more, under a debugger), else NZQ_TEST_HANG_SECONDS_DEFAULT, which the build
// sets well above the slowest test seen on a loaded machine. It is real time (alarm(2)):
// tests that run the process clock virtually do not move it.
//
// No thread of its own: the alarm's signal handler only writes the name, kept ready in a buffer
// when the test starts, and aborts; the alarm is not inherited by the children of fork(2).

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace {

// The message written when the bound has passed, composed at the start of each test.
char hungMessage[1024];
volatile std::sig_atomic_t hungMessageLength = 0;

extern "C" void OnTestHung(int)
{
  // Only async-signal-safe calls: the test's own thread may be anywhere, holding any lock.
  ssize_t unused = write(STDERR_FILENO, hungMessage, std::size_t(hungMessageLength));
  (void)unused;
  std::abort();
}

unsigned HangBoundSeconds()
{
  const char* text = std::getenv("NZQ_TEST_HANG_SECONDS");
  if (text && *text) {
    char* end = nullptr;
    const unsigned long seconds = std::strtoul(text, &end, 10);
    if (*end == '\0' && text[0] != '-' && seconds >= 1 && seconds <= 86400)
      return unsigned(seconds);
    std::fprintf(stderr, "NZQ_TEST_HANG_SECONDS=%s is not a number of seconds: %d s is the bound\n", text,
                 NZQ_TEST_HANG_SECONDS_DEFAULT);
  }
  return NZQ_TEST_HANG_SECONDS_DEFAULT;
}

class HangWatchdog : public testing::EmptyTestEventListener {
public:
  explicit HangWatchdog(unsigned seconds) : m_seconds(seconds) {}

  void OnTestStart(const testing::TestInfo& test) override
  {
    const int length = std::snprintf(hungMessage, sizeof hungMessage,
                                     "\n[  HUNG    ] %s.%s has run for more than %u s: the test program is stopped\n",
                                     test.test_suite_name(), test.name(), m_seconds);
    hungMessageLength = std::sig_atomic_t(std::clamp<int>(length, 0, int(sizeof hungMessage) - 1));
    alarm(m_seconds);
  }
  void OnTestEnd(const testing::TestInfo&) override { alarm(0); }

private:
  unsigned m_seconds;
};

// Installed before main, in every program that links this file, whichever main it has.
[[maybe_unused]] const bool installed = [] {
  struct sigaction action {};
  action.sa_handler = OnTestHung;
  sigemptyset(&action.sa_mask);
  sigaction(SIGALRM, &action, nullptr);
  // The listener list owns it.
  testing::UnitTest::GetInstance()->listeners().Append(new HangWatchdog(HangBoundSeconds()));
  return true;
}();

} // namespace
