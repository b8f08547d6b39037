// dsp_simulator: a DSP playing a show, on the loopback network only, for driving the program by
// hand or from scripts/desktop-test.sh. It answers the command protocol on the DSP's command port
// (8204) and the preview stream on its preview port (8208): once a client asks for channels it
// sends the channel's parameters and then an image every 40 ms, stamped with the DSP's clock,
// which runs in real time from its start. It sends nothing beyond loopback and ends after the
// given seconds (20 by default); "ready" on standard output says both ports listen, and
// "show-start CLOCK WALL" when the first image goes out: the DSP's clock then (microseconds) and
// the wall clock (microseconds since 1970), from which a script tells the DSP's time at a moment.
//
//   dsp_simulator [SECONDS] [--address 127.X.Y.Z] [--points N] [--clock SECONDS]
//                 [--since WALL] [--restart-after SECONDS] [--channel CH] [--draw-ms MS]
//
// --address: the loopback address to listen on (127.0.0.1 by default), so that several DSPs can
// run side by side. --points: points per image besides the first (1 by default); a few thousand
// make a recording grow by megabytes a second. --clock: the DSP's clock at the first image (20
// by default), to play a DSP whose clock differs from another's. --since: the DSP's clock reads
// --clock at that moment of the wall clock (microseconds since 1970) instead of at the first
// image and runs with the wall clock, so that DSPs given the same moment share one clock, as
// DSPs kept together by time code do. --restart-after (not with --since): after that long the
// show starts again, its clock back at --clock. --channel: the Ch its images are on (0 by
// default, SubCh 2 always), to play DSPs on channels of their own. --draw-ms: how long each image
// is drawn of its 40 ms frame (40 by default: it ends where the next starts); less plays a DSP
// that draws short images faster than its frames, an image's end time that much after its start.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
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
// An image holds at most this many points.
constexpr int kMostPoints = 12000;

struct Options {
  int seconds { 20 };
  std::uint32_t address { kLoopback };
  int points { 1 };
  double clockSeconds { 20.0 };
  double restartAfter { 0.0 };
  int channel { 0 };
  long long sinceUs { -1 };
  int drawMs { kImageMs };
};

std::int64_t WallUs()
{
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
    .count();
}

// Image k at the DSP's time: a coloured line from the origin to a point that moves with k, on the
// channel given, SubCh 2, then the further points along a zigzag, and the time it ends, drawMs
// after it starts.
std::vector<std::uint32_t> ImageWords(int k, std::int64_t timeUs, int points, int channel, int drawMs)
{
  using namespace showtest;
  std::vector<std::uint32_t> words = Cat({ TimeWord(timeUs / kUnitUs), Header(0x0F0000, channel, 2),
                                           MoveColour(0, 0, 0x405060u, 3, true),
                                           MoveColour(k % 200 * 100 - 10000, 5000, 0x40C060u, 3, false) });
  for (int i = 1; i < points; ++i)
    for (std::uint32_t word : Move(i % 400 * 50 - 10000, (i / 400 + k) % 2 == 0 ? -5000 : -6000))
      words.push_back(word);
  // Its end: where the next image starts, as a DSP's images run on one after another, or earlier
  // for an image drawn shorter than its frame.
  for (std::uint32_t word : TimeWord((timeUs + std::int64_t(drawMs) * 1000) / kUnitUs))
    words.push_back(word);
  return words;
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

// 127.X.Y.Z as a host-order address; 0 for anything else.
std::uint32_t LoopbackAddress(const char* text)
{
  unsigned a = 0, b = 0, c = 0, d = 0;
  char rest = 0;
  if (std::sscanf(text, "%u.%u.%u.%u%c", &a, &b, &c, &d, &rest) != 4 || a != 127 || b > 255 || c > 255 || d > 255)
    return 0;
  return (a << 24) | (b << 16) | (c << 8) | d;
}

bool ParseOptions(int argc, char** argv, Options& options)
{
  int i = 1;
  if (i < argc && argv[i][0] != '-')
    options.seconds = std::atoi(argv[i++]);
  for (; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const char* value = argv[i + 1];
    if (name == "--address")
      options.address = LoopbackAddress(value);
    else if (name == "--points")
      options.points = std::atoi(value);
    else if (name == "--clock")
      options.clockSeconds = std::atof(value);
    else if (name == "--restart-after")
      options.restartAfter = std::atof(value);
    else if (name == "--channel")
      options.channel = std::atoi(value);
    else if (name == "--since")
      options.sinceUs = std::atoll(value);
    else if (name == "--draw-ms")
      options.drawMs = std::atoi(value);
    else
      return false;
  }
  return i == argc && options.seconds > 0 && options.seconds <= 600 && options.address != 0 && options.points >= 1 &&
    options.points <= kMostPoints && options.clockSeconds >= 0.0 && options.clockSeconds < 86400.0 &&
    options.restartAfter >= 0.0 && options.channel >= 0 && options.channel < 16 && options.drawMs >= 1 &&
    options.drawMs <= kImageMs &&
    (options.sinceUs < 0 || (options.sinceUs > 0 && options.sinceUs <= WallUs() && options.restartAfter == 0.0));
}

} // namespace

int main(int argc, char** argv)
{
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr, "usage: dsp_simulator [SECONDS (1 to 600)] [--address 127.X.Y.Z] [--points N (1 to %d)] "
                         "[--clock SECONDS] [--since WALL (us since 1970, past)] [--restart-after SECONDS] "
                         "[--channel CH (0 to 15)] [--draw-ms MS (1 to %d)]\n",
                 kMostPoints, kImageMs);
    return 2;
  }
  net_restrict_to_loopback(true);
  FakeDspCommandPeer command;
  command.SetResponder(Answer);
  FakeDspPreviewPeer preview;
  if (!command.Open(options.address, LDspDllConnectionToServer::kCommandPort) ||
      !preview.Open(options.address, LQuillonConnectionToServer::kPreviewPort)) {
    std::fprintf(stderr, "dsp_simulator: ports %d and %d of the address given cannot be opened\n",
                 LDspDllConnectionToServer::kCommandPort, LQuillonConnectionToServer::kPreviewPort);
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);

  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + std::chrono::seconds(options.seconds);
  const std::int64_t clockStartUs = std::int64_t(options.clockSeconds * 1e6);
  const std::int64_t restartUs = std::int64_t(options.restartAfter * 1e6);
  Clock::time_point showStart;
  // The DSP's clock at its first image, and the image at which its show last started.
  std::int64_t firstUs = 0;
  int startedAt = 0;
  bool restarted = false;
  std::size_t answered = 0;
  int k = 0;
  while (Clock::now() < end) {
    // A new channel request (a new connection): parameters first, then the images go on.
    const std::size_t requests = preview.Requests().size();
    if (requests != answered) {
      answered = requests;
      LChannelParams params;
      params.frameRate = 25;
      preview.Send(FakeDspPreviewPeer::Params(options.channel, 2, params));
    }
    if (answered > 0) {
      if (k == 0) {
        showStart = Clock::now();
        const std::int64_t wallUs = WallUs();
        firstUs = clockStartUs + (options.sinceUs < 0 ? 0 : wallUs - options.sinceUs);
        std::printf("show-start %lld %lld\n", static_cast<long long>(firstUs), static_cast<long long>(wallUs));
        std::fflush(stdout);
      }
      // A DSP outputs its show frame after frame: each image starts on its clock where the frame
      // before it ended, and goes out when the wall clock has come to it.
      std::int64_t playedUs = std::int64_t(k - startedAt) * kImageMs * 1000;
      if (!restarted && restartUs > 0 && playedUs >= restartUs) {
        restarted = true;
        startedAt = k;
        playedUs = 0;
      }
      const std::vector<std::uint32_t> words =
        ImageWords(k, firstUs + playedUs, options.points, options.channel, options.drawMs);
      preview.Send(FakeDspPreviewPeer::Image(0, k, k + 1, words));
      ++k;
    }
    if (k > 0)
      std::this_thread::sleep_until(showStart + std::chrono::milliseconds(std::int64_t(k) * kImageMs));
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(kImageMs));
  }
  return 0;
}
