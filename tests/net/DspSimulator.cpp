// dsp_simulator: a DSP playing a show, on 127.0.0.1 only, for driving the program by hand or from
// scripts/desktop-test.sh. It answers the command protocol on the DSP's command port (8204) and
// the preview stream on its preview port (8208): once a client asks for channels it sends the
// channel's parameters and then an image every 40 ms. It sends nothing beyond loopback and ends
// after the given seconds (20 by default); "ready" on standard output says both ports listen.
//
//   dsp_simulator [SECONDS]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "net/LDspDllConnectionToServer.h"
#include "net/LQuillonConnectionToServer.h"
#include "tests/net/FakeDspCommandPeer.h"
#include "tests/net/FakeDspPreviewPeer.h"
#include "tests/showfile/ShowfileTestUtil.h"

namespace {

// Time words count in units of 48 us.
constexpr std::int64_t kUnitUs = 48;
constexpr int kImageMs = 40;

// Image k: a coloured line from the origin to a point that moves with k, on Ch 0 SubCh 2.
std::vector<std::uint32_t> ImageWords(int k)
{
  using namespace showtest;
  const std::int64_t timeUs = 20000000 + std::int64_t(k) * kImageMs * 1000;
  return Cat({ TimeWord(timeUs / kUnitUs), Header(0x0F0000, 0, 2), MoveColour(0, 0, 0x405060u, 3, true),
               MoveColour(k % 200 * 100 - 10000, 5000, 0x40C060u, 3, false) });
}

// What a DSP with a loaded show answers: its show's name, the output mode, films and time.
FakeDspCommandPeer::Answer Answer(const FakeCommandRequest& r)
{
  FakeDspCommandPeer::Answer a;
  if (r.kind == 13 && r.text == "DspInfo" && r.args[0] == 200)
    a.text = "D:\\Shows\\Simulated.nzq";
  if (r.kind != 11)
    return a;
  const int sel = r.args[0], op = r.args[1];
  if (r.text == "Script")
    a.result = sel == 0 ? 0 : 100;
  else if (sel == 300 && op == 0)
    a.result = 7;
  else if (sel == 110)
    a.result = op == 0 ? -1 : 2;
  else if (sel == 100)
    a.result = op == 2 ? 0 : 1;
  return a;
}

} // namespace

int main(int argc, char** argv)
{
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
  if (seconds <= 0 || seconds > 600) {
    std::fprintf(stderr, "usage: dsp_simulator [SECONDS] (1 to 600)\n");
    return 2;
  }
  net_restrict_to_loopback(true);
  FakeDspCommandPeer command;
  command.SetResponder(Answer);
  FakeDspPreviewPeer preview;
  if (!command.Open(kLoopback, LDspDllConnectionToServer::kCommandPort) ||
      !preview.Open(kLoopback, LQuillonConnectionToServer::kPreviewPort)) {
    std::fprintf(stderr, "dsp_simulator: ports %d and %d of 127.0.0.1 cannot be opened\n",
                 LDspDllConnectionToServer::kCommandPort, LQuillonConnectionToServer::kPreviewPort);
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);

  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  std::size_t answered = 0;
  int k = 0;
  while (std::chrono::steady_clock::now() < end) {
    // A new channel request (a new connection): parameters first, then the images go on.
    const std::size_t requests = preview.Requests().size();
    if (requests != answered) {
      answered = requests;
      LChannelParams params;
      params.frameRate = 25;
      preview.Send(FakeDspPreviewPeer::Params(0, 2, params));
    }
    if (answered > 0) {
      preview.Send(FakeDspPreviewPeer::Image(0, k, k + 1, ImageWords(k)));
      ++k;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kImageMs));
  }
  return 0;
}
