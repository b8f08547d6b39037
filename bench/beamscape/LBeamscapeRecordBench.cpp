// A recording through the whole Record flow under a full load: 8 fake DSPs on loopback
// addresses, each sending 60 images a second of 24576 words (the largest image a DSP sends),
// for 60 s (NZQ_RECORD_BENCH_SECONDS changes that). The flow runs on this thread as the program
// runs it, with the status window, the main window minimised and the final compress pass.
//
// Counters: whether the show file was completed, images sent and those in the finished show file
// (else those the status window counted), the images the recording counted
// as lost (gaps in the DSPs' numbering), how long after the last image was sent the recording
// had them all (backlog; -1 when not within 5 s), the share of one core the user-interface
// thread used while recording, and the time of the ending (finalising and compress pass).
//
// Traffic stays on 127.0.0.0/8; the network layer refuses everything else.

#include <time.h>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "beamscape/window/LBeamscapeDsp.h"
#include "bench/BenchScratch.h"
#include "net/LDspDirectory.h"
#include "net/NetDspComHandler.h"
#include "platform/base/Clock.h"
#include "platform/net/WinSock.h"
#include "platform/ui/framework/CWinApp.h"
#include "platform/ui/backend/headless/HeadlessBackend.h"
#include "platform/ui/core/MessageBox.h"
#include "production/CRecordNzqDlg.h"
#include "showfile/LQuillonStream.h"
#include "tests/net/FakeDspPreviewPeer.h"
#include "tests/showfile/ShowfileTestUtil.h"
#include "tests/system/fs/TempTree.h"

namespace {

constexpr int kDsps = 8;
constexpr int kImagesPerSecond = 60;
constexpr int kWordsPerImage = 24576;
constexpr int kDefaultSeconds = 60;
constexpr UINT_PTR kTimer = 0x5C;
// DSP time words count 48 us; an image every 347 of them is 59.98 images a second.
constexpr std::int64_t kUnitUs = 48;
constexpr std::int64_t kImageUnits = 347;
constexpr std::int64_t kFirstUnits = 416750; // 20.004 s

double ThreadCpuSeconds()
{
  timespec t {};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
double Now()
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Image n: its time, a header, then moves over the whole field, one point shifted by n so that
// no two images are alike.
std::vector<std::uint32_t> Words(int n)
{
  using namespace showtest;
  std::vector<std::uint32_t> words = Cat({ TimeWord(kFirstUnits + n * kImageUnits), Header(0x0F0000, 0, 2) });
  for (int i = 0; words.size() + 2 <= std::size_t(kWordsPerImage); ++i) {
    const std::vector<std::uint32_t> move = Move((i * 37 + n) % 30000 - 15000, (i * 91) % 30000 - 15000);
    words.insert(words.end(), move.begin(), move.end());
  }
  words.resize(kWordsPerImage, 0);
  return words;
}

HWND StatusWindow()
{
  int n = 0;
  for (HWND h = GetTopWindow(nullptr); h && n < 1000; h = GetWindow(h, GW_HWNDNEXT), ++n) {
    char text[64] = {};
    GetWindowTextA(h, text, int(sizeof(text)));
    if (std::string(text) == "Record Nzq File")
      return h;
  }
  return nullptr;
}
std::string ItemText(HWND dialog, int id)
{
  char text[256] = {};
  GetDlgItemTextA(dialog, id, text, int(sizeof(text)));
  return text;
}
long long Number(const std::string& text)
{
  std::string digits;
  for (char c : text)
    if (c >= '0' && c <= '9')
      digits += c;
  return digits.empty() ? -1 : std::stoll(digits);
}

// The main window; its timer drives the benchmark while the flow pumps.
class MainWindow : public CWnd {
public:
  MainWindow()
  {
    CreateEx(0, nullptr, "Nzq Creator", WS_POPUP | WS_CAPTION | WS_MINIMIZEBOX | WS_VISIBLE, 100, 50, 640, 480, nullptr,
             nullptr);
  }
  ~MainWindow() override
  {
    if (m_hWnd)
      DestroyWindow();
  }
  std::function<void()> onTimer;

protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
  {
    if (message == WM_TIMER && wParam == kTimer) {
      if (onTimer)
        onTimer();
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

void BM_RecordEightDsps(benchmark::State& state)
{
  const char* secondsText = std::getenv("NZQ_RECORD_BENCH_SECONDS");
  const int seconds = secondsText && std::atoi(secondsText) > 0 ? std::atoi(secondsText) : kDefaultSeconds;
  // The show, the flow's work files and the settings, in the scratch folder.
  bench_scratch_folder();
  TempTree tree;
  if (!tree.Ok() || !ui_use_headless()) {
    state.SkipWithError("no temporary folder or window layer");
    return;
  }
  net_restrict_to_loopback(true);
  setenv("TMP", tree.Root().c_str(), 1);
  const std::string path = tree.Path("bench.nzq");

  CWinApp app("RecordBench");
  MainWindow main;
  app.m_pMainWnd = &main;
  LDspDirectory directory;
  NetDspComHandler handler(&directory);
  handler.SetPorts(0, 0);
  std::vector<std::unique_ptr<FakeDspPreviewPeer>> dsps;
  std::vector<XAString<char>> names;
  for (int i = 0; i < kDsps; ++i) {
    dsps.push_back(std::make_unique<FakeDspPreviewPeer>());
    if (!dsps.back()->Open(kLoopback + std::uint32_t(i), i == 0 ? 0 : dsps[0]->Port())) {
      state.SkipWithError("a fake DSP could not listen");
      return;
    }
    names.emplace_back(XAString<char>::Format("127.0.0.%d", i + 1));
  }
  AMem<LBeamscapeDsp> window;
  window.New<LBeamscapeDsp>();
  window->previewClient.SetDiscovery(&handler, &directory);
  window->previewClient.SetPort(dsps[0]->Port());
  window->SetDspList(names.data(), int(names.size()), false, nullptr);

  // The feeder plays the show on every DSP at the DSPs' pace.
  std::atomic<bool> feederDone { false };
  std::atomic<long long> sent { 0 };
  std::atomic<long long> sentRegular { 0 };
  std::atomic<double> lastSentAt { 0.0 };
  auto feed = [&] {
    const auto start = std::chrono::steady_clock::now();
    const int total = seconds * kImagesPerSecond;
    for (int n = 0; n < total; ++n) {
      std::this_thread::sleep_until(start + std::chrono::microseconds(std::int64_t(n) * 1000000 / kImagesPerSecond));
      const std::vector<std::uint32_t> words = Words(n);
      for (auto& dsp : dsps)
        dsp->Send(FakeDspPreviewPeer::Image(0, n, n + 1, words));
      sent += kDsps;
    }
    lastSentAt = Now();
    sentRegular = sent.load();
    // The stream reports at most every 10 ticks, on the arrival of an image: one more image per
    // DSP after that interval brings the count shown up to everything sent.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    const std::vector<std::uint32_t> words = Words(total);
    for (auto& dsp : dsps)
      dsp->Send(FakeDspPreviewPeer::Image(0, total, total + 1, words));
    sent += kDsps;
    feederDone = true;
  };

  double recordStart = 0, recordCpuStart = 0, uiShare = 0, backlog = 0, endStart = 0;
  long long lost = 0, shown = 0;
  std::thread feeder;
  bool stopped = false;
  main.onTimer = [&] {
    HWND status = StatusWindow();
    if (!status || stopped)
      return;
    const std::string line = ItemText(status, CRecordNzqDlg::IDC_STATUS);
    if (!feeder.joinable() && line.rfind("Ready to record.", 0) == 0) {
      recordStart = Now();
      recordCpuStart = ThreadCpuSeconds();
      feeder = std::thread(feed);
      return;
    }
    if (!feederDone)
      return;
    // The recording has caught up once the status window counts every image of the show.
    shown = Number(ItemText(status, CRecordNzqDlg::IDC_IMAGES));
    const bool complete = shown >= sentRegular.load();
    if (!complete && Now() - lastSentAt.load() < 5.0)
      return;
    const double now = Now();
    // Beyond the 150 ms before the closing images.
    backlog = complete ? now - lastSentAt.load() - 0.15 : -1.0;
    uiShare = (ThreadCpuSeconds() - recordCpuStart) / (now - recordStart);
    lost = Number(ItemText(status, CRecordNzqDlg::IDC_SKIPPED));
    stopped = true;
    endStart = Now();
    PostMessageA(status, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  };
  SetTimer(main.m_hWnd, kTimer, 20, nullptr);

  bool completed = false;
  for (auto _ : state) {
    message_box_preset_answers({ IDYES, IDOK });
    const bool ok = window->Record(XAString<char>(path.c_str()));
    state.counters["ending_s"] = Now() - endStart;
    // A show file ends below 2 GiB: at this rate that is about 43 s of recording. A longer run
    // ends there by itself, with everything up to then in the show (its closing box warns).
    completed = ok;
    if (!ok) {
      const std::vector<MessageBoxRecord> boxes = message_box_take_log();
      std::fprintf(stderr, "The recording failed: %s\n", boxes.empty() ? "" : boxes.back().text.c_str());
    }
  }
  KillTimer(main.m_hWnd, kTimer);
  if (feeder.joinable())
    feeder.join();
  // What the show file holds: every entry of every slot but the closing empty image.
  long long recorded = shown;
  LQuillonStream show;
  if (completed && show.Open(path.c_str())) {
    recorded = 0;
    for (int slot = 0; slot < show.SlotsUsed(); ++slot)
      recorded += show.SlotList(slot).GetSize() - (show.SlotEndsWithEmpty(slot) ? 1 : 0);
    show.Close(true);
  }
  state.counters["completed"] = completed ? 1 : 0;
  state.counters["images_sent"] = double(sent.load());
  state.counters["images_recorded"] = double(recorded);
  state.counters["images_missing"] = double(sent.load() - recorded);
  state.counters["lost_images"] = double(lost);
  state.counters["backlog_s"] = backlog;
  state.counters["ui_cpu_share_%"] = uiShare * 100.0;
  window->SetDrawFromDsp(false);
  window.Clear();
  app.m_pMainWnd = nullptr;
}
BENCHMARK(BM_RecordEightDsps)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace
