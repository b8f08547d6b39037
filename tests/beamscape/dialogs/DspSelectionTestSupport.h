#pragma once
// Helpers of the DSP selection tests: the process-wide DSP directory filled and emptied by the
// test, a headless window layer on the virtual clock (UiTest), and a discovery that can reach
// only loopback, its broadcast queries going to a sink socket of the test.

#include <cstdint>
#include <string>
#include <vector>

#include "net/NetDspComHandler.h"
#include "platform/ui/framework/CListBox.h"
#include "tests/net/NetTestSupport.h"
#include "tests/platform/ui/UiTestSupport.h"

constexpr std::uint32_t Ip(int a, int b, int c, int d)
{
  return (std::uint32_t(a) << 24) | (std::uint32_t(b) << 16) | (std::uint32_t(c) << 8) | std::uint32_t(d);
}

// Registered once per test program. The discovery that the dialog starts binds a port of the
// system's choice and sends its queries to a socket of this environment on loopback; nothing
// leaves the machine. It is stopped when the tests end.
class DspDiscoveryOnLoopback : public ::testing::Environment {
public:
  void SetUp() override
  {
    net_restrict_to_loopback(true);
    net_redirect_broadcast(kLoopback);
    int port = 0;
    ASSERT_TRUE(MakeUdp(m_sink, &port));
    net_dsp_com_handler().SetPorts(0, port);
  }
  void TearDown() override { net_dsp_com_handler().Stop(); }

private:
  LSocket m_sink;
};

// Empties the process-wide directory (it is never closed while the tests run).
inline void ClearDspDirectory()
{
  const HArray<LDspEntry> all = dsp_directory().GetSnapshot();
  for (int i = 0; i < all.GetSize(); ++i)
    dsp_directory().Remove(all[i].address);
}

inline std::vector<std::string> Rows(HWND list)
{
  std::vector<std::string> rows;
  const int n = int(SendMessageA(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    const int length = int(SendMessageA(list, LB_GETTEXTLEN, WPARAM(i), 0));
    std::string text(std::size_t(length > 0 ? length : 0) + 1, '\0');
    SendMessageA(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text.data()));
    text.resize(std::size_t(length > 0 ? length : 0));
    rows.push_back(text);
  }
  return rows;
}

inline int Selection(HWND list) { return int(SendMessageA(list, LB_GETCURSEL, 0, 0)); }
