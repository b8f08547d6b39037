// The Record command end to end: the live window inside a main window of the application, two
// fake DSPs on loopback addresses delivering over the preview stream, one fake DSP answering
// commands, the status window driven as a user drives it, and the show file that comes out.
//
// The flow runs on this thread from start to end and pumps the messages itself, so the test
// acts from a window timer of the main window: a script of steps, each waiting for its
// condition. Buttons are pressed by WM_COMMAND messages posted from another thread; message
// boxes answer preset answers. The connection tasks wait on sockets in ticks, so these tests run
// on the real clock; every wait is bounded (a script that overruns ends the status window).
//
// NZQ_SCREENSHOT_DIR=<folder> also writes the status window over the main window there (PPM).

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "beamscape/window/LBeamscapeDsp.h"
#include "beamscape/window/LBeamscapeRenderGuard.h"
#include "beamscape/params/BeamscapeRegistration.h"
#include "net/LDspDirectory.h"
#include "net/NetDspComHandler.h"
#include "platform/base/Process.h"
#include "platform/ui/framework/CCmdUI.h"
#include "platform/ui/framework/CWinApp.h"
#include "platform/ui/controls/FileDialog.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/core/UiCompose.h"
#include "platform/ui/core/UiInput.h"
#include "platform/ui/core/WinCtrl.h"
#include "production/CRecordNzqDlg.h"
#include "showfile/LQuillonRecoveryNotes.h"
#include "showfile/LQuillonStream.h"
#include "system/fs/LWorkFileJournal.h"
#include "system/fs/LWorkFileLock.h"
#include "system/modules/NumberText.h"
#include "tests/beamscape/window/BeamscapeTestSupport.h"
#include "tests/beamscape/window/TimerScript.h"
#include "tests/net/FakeDspCommandPeer.h"
#include "tests/net/FakeDspPreviewPeer.h"
#include "tests/platform/fs/FileSizeLimit.h"
#include "tests/platform/fs/SmallDisk.h"
#include "tests/platform/ui/PinDriverLibraries.h"
#include "tests/showfile/ShowfileTestUtil.h"

#include "tests/platform/fs/SmallDiskHooks.h"

namespace {

namespace fs = std::filesystem;

const ::testing::Environment* const g_loopbackOnly = ::testing::AddGlobalTestEnvironment(new LoopbackOnlyEnvironment);

constexpr char kStatusCaption[] = "Record Nzq File";
constexpr char kCaption[] = "Record Nzq";
constexpr char kReady[] = "Ready to record.  Start the show or load it and click Auto for automatic multipass handling.";
constexpr char kRecording[] = "Recording...";
constexpr char kStopQuestion[] = "Done with recording?\n\n(Make sure the show has finished.)";
constexpr char kAbortQuestion[] = "Do you really want to abort?\n\nRecorded data will be discarded!\n";
constexpr char kSucceeded[] = "\n\nFile was successfully recorded!\n\nNow consider Convert to add audio etc.\n";
constexpr char kAutoFailed[] = "\n\nAuto failed!\nMake sure everything is loaded and try again!";
constexpr char kOldShow[] = "the show recorded last week";

constexpr UINT_PTR kScriptTimer = 0x5C;
constexpr UINT kScriptTimerMs = 10;
// Real time a scripted run may take before the script ends it: a bound against a hang, well above
// what a run takes on a loaded machine.
constexpr auto kRunBound = std::chrono::seconds(90);

// Image times are whole milliseconds (the compressed index keeps milliseconds) and whole units
// of 48 us (the DSP's time words): steps of 42 ms from 20.004 s, the second DSP 6 ms behind.
constexpr std::int64_t kUnitUs = 48;
std::int64_t ImageTime(int dsp, int k) { return 20004000 + k * 42000 + dsp * 6000; }

// Image k of a DSP at a time: two points apart from each other and from the origin, on Ch dsp
// SubCh 2; extraMoves more points make it larger.
std::vector<std::uint32_t> ImageWordsAt(int dsp, int k, std::int64_t timeUs, int extraMoves = 0)
{
  using namespace showtest;
  std::vector<std::uint32_t> words = Cat({ TimeWord(timeUs / kUnitUs), Header(0x0F0000, dsp, 2),
                                           MoveColour(dsp * 1000 + k, k * 10 + 1, 0x405060u, 3, false),
                                           Move(-1 - k, dsp) });
  for (int i = 0; i < extraMoves; ++i)
    for (std::uint32_t word : Move(i % 200 - 100, k % 100))
      words.push_back(word);
  return words;
}
std::vector<std::uint32_t> ImageWords(int dsp, int k, int extraMoves = 0)
{
  return ImageWordsAt(dsp, k, ImageTime(dsp, k), extraMoves);
}

// The images of a slot (not its empty ones), in the order of the slot's list.
std::vector<LDspImage> SlotImages(LQuillonStream& show, int slot)
{
  std::vector<LDspImage> images;
  const LQuillonIndex& list = show.SlotList(slot);
  for (int i = 0; i < list.GetSize(); ++i) {
    LDspImage image;
    if (!show.ReadImage(slot, list[i].time, image) || image.Count() > 0)
      images.push_back(image);
  }
  return images;
}

// The images hold the words given, one by one (time words are compared by kind only: the
// compressed file keeps an image's time in its index).
bool SameImages(const std::vector<LDspImage>& images, const std::vector<std::vector<std::uint32_t>>& words,
                std::string* why)
{
  for (std::size_t k = 0; k < std::max(images.size(), words.size()); ++k) {
    LDspImage expected;
    if (k < words.size())
      showtest::SetWords(expected, words[k]);
    if (k >= images.size() || k >= words.size() || !images[k].Equals(expected)) {
      *why = "image " + std::to_string(k) + " of " + std::to_string(images.size()) + " read, " +
        std::to_string(words.size()) + " sent";
      return false;
    }
  }
  return true;
}

std::string FileBytes(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Entries(const std::string& folder)
{
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A top-level window found by its caption; null when none shows.
HWND TopWindow(const char* caption)
{
  int n = 0;
  for (HWND h = GetTopWindow(nullptr); h && n < 1000; h = GetWindow(h, GW_HWNDNEXT), ++n) {
    char text[64] = {};
    GetWindowTextA(h, text, int(sizeof(text)));
    if (std::string(text) == caption && IsWindow(h))
      return h;
  }
  return nullptr;
}

// The status window; null when none shows.
HWND StatusWindow() { return TopWindow(kStatusCaption); }

std::string ItemText(HWND dialog, int id)
{
  char text[256] = {};
  GetDlgItemTextA(dialog, id, text, int(sizeof(text)));
  return text;
}

std::string StatusLine()
{
  HWND status = StatusWindow();
  return status ? ItemText(status, CRecordNzqDlg::IDC_STATUS) : std::string();
}

// The status line, into line; whether it says the flow is waiting for the DSP at 127.0.0.3 (where
// nothing listens).
bool WaitingForTheThirdDsp(std::string& line)
{
  constexpr char kNamed[] = " (127.0.0.3)";
  line = StatusLine();
  const std::size_t length = sizeof kNamed - 1;
  return line.size() > length && line.compare(line.size() - length, length, kNamed) == 0;
}

// A button of the status window pressed by another thread of the user, as a posted command.
void Press(int id)
{
  HWND status = StatusWindow();
  ASSERT_NE(status, nullptr);
  std::thread([status, id] { PostMessageA(status, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }).join();
}

void WritePpm(const std::string& path, const std::vector<std::uint32_t>& px, int w, int h)
{
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << w << " " << h << "\n255\n";
  for (std::uint32_t p : px)
    out << char((p >> 16) & 0xFF) << char((p >> 8) & 0xFF) << char(p & 0xFF);
}

// The windows given, composed as the screen stacks them (the first at the bottom).
void Screenshot(std::initializer_list<HWND> windows, const char* name)
{
  const char* folder = std::getenv("NZQ_SCREENSHOT_DIR");
  if (!folder)
    return;
  struct Layer {
    std::vector<std::uint32_t> px;
    int w { 0 }, h { 0 };
    RECT r {};
  };
  std::vector<Layer> layers;
  RECT all { 1 << 20, 1 << 20, -(1 << 20), -(1 << 20) };
  for (HWND window : windows) {
    Layer layer;
    ASSERT_TRUE(ui_compose_window(window, layer.px, layer.w, layer.h));
    GetWindowRect(window, &layer.r);
    all.left = std::min(all.left, layer.r.left);
    all.top = std::min(all.top, layer.r.top);
    all.right = std::max(all.right, layer.r.left + layer.w);
    all.bottom = std::max(all.bottom, layer.r.top + layer.h);
    layers.push_back(std::move(layer));
  }
  const int w = all.right - all.left, h = all.bottom - all.top;
  std::vector<std::uint32_t> px(std::size_t(w) * std::size_t(h), 0x3A6EA5u);
  for (const Layer& layer : layers)
    for (int y = 0; y < layer.h; ++y)
      for (int x = 0; x < layer.w; ++x)
        px[std::size_t(layer.r.top - all.top + y) * std::size_t(w) + std::size_t(layer.r.left - all.left + x)] =
          layer.px[std::size_t(y) * std::size_t(layer.w) + std::size_t(x)];
  WritePpm(std::string(folder) + "/" + name + ".ppm", px, w, h);
}


// The application's main window: it holds the visualisation, runs the script on its timer and
// answers the file dialog it owns from the dialog's idle turns.
class MainWindow : public CWnd {
public:
  MainWindow()
  {
    CreateEx(0, nullptr, "Nzq Creator", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_VISIBLE | WS_CLIPCHILDREN,
             100, 50, 640, 480, nullptr, nullptr);
  }
  ~MainWindow() override
  {
    if (m_hWnd)
      DestroyWindow();
  }

  TimerScript script { kRunBound, [] {
    if (HWND status = StatusWindow())
      ::DestroyWindow(status);
  } };
  // One call per idle turn of a dialog this window owns; a null answer cancels the dialog.
  std::function<void(HWND dialog)> onDialogIdle;
  int dialogIdles { 0 };

protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
  {
    if (message == WM_TIMER && wParam == kScriptTimer) {
      script.Tick();
      return 0;
    }
    if (message == WM_ENTERIDLE && wParam == 0) {
      HWND dialog = reinterpret_cast<HWND>(lParam);
      if (onDialogIdle && ++dialogIdles < 40)
        onDialogIdle(dialog);
      else
        EndDialog(dialog, IDCANCEL);
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

// What the commanded DSP answers: the name of its show, its films, outputs, script and time.
struct DspModel {
  std::string showName { "D:\\Shows\\Gala 2024.nzq" };
  std::int32_t mode { 7 };
  std::int32_t target[16];
  std::int32_t present[16] {};
  std::int32_t scriptEnd { 100 };
  std::int32_t time { 0 };
  DspModel()
  {
    for (std::int32_t& t : target)
      t = -1;
  }
};

std::string Describe(const FakeCommandRequest& r)
{
  if (r.kind == 1)
    return r.text;
  if (r.kind == 4)
    return "Time";
  return r.text + "(" + std::to_string(r.args[0]) + "," + std::to_string(r.args[1]) + "," + std::to_string(r.args[2]) +
    "," + std::to_string(r.args[3]) + ")";
}

class LBeamscapeRecordTest : public testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(m_tree.Ok());
    m_clockWasVirtual = clock_is_virtual();
    clock_set_real();
    RestoreBuiltIn();
    message_box_preset_answers({});
    message_box_take_log();
    fs::create_directories(m_tree.Path("tmp"));
    fs::create_directories(m_tree.Path("shows"));
    m_oldTmp = std::getenv("TMP") ? std::getenv("TMP") : "";
    setenv("TMP", m_tree.Path("tmp").c_str(), 1);

    m_app = std::make_unique<CWinApp>("RecordTest");
    m_app->m_pMainWnd = &m_main;
    m_handler.SetPorts(0, 0);
    ASSERT_TRUE(m_dsp[0].Open(kLoopback));
    ASSERT_TRUE(m_dsp[1].Open(kLoopback + 1, m_dsp[0].Port()));
    ASSERT_TRUE(m_command.Open(kLoopback));
    m_command.SetResponder([this](const FakeCommandRequest& r) { return Answer(r); });

    ASSERT_NE(m_window.New<LBeamscapeDsp>(), nullptr);
    W().previewClient.SetDiscovery(&m_handler, &m_directory);
    W().previewClient.SetPort(m_dsp[0].Port());
    W().dspClient.SetDiscovery(&m_handler, &m_directory);
    W().dspClient.SetCommandPort(m_command.Port());
    ASSERT_TRUE(W().CreateAsChild(&m_main, nullptr));
    pin_driver_libraries(); // the driver stays mapped, so that the leak check at exit can name it
    // The live view keeps the frame timer running; frames drawn in software under the sanitizers
    // can take longer than its period, and then no dialog's loop would ever be idle for the
    // answers these tests give from idle turns.
    W().renderHeld = true;
    Select({ "127.0.0.1", "127.0.0.2" });
    ASSERT_NE(SetTimer(m_main.m_hWnd, kScriptTimer, kScriptTimerMs, nullptr), 0u);
    PumpMessages();
    m_priorityBefore = GetPriorityClass(GetCurrentProcess());
  }
  void TearDown() override
  {
    KillTimer(m_main.m_hWnd, kScriptTimer);
    m_command.SetResponder(nullptr);
    if (m_window) {
      W().SetDrawFromDsp(false);
      m_window.Clear(); // joins the connection tasks
    }
    m_app->m_pMainWnd = nullptr;
    m_app.reset();
    PumpMessages();
    message_box_preset_answers({});
    RestoreBuiltIn();
    if (m_oldTmp.empty())
      unsetenv("TMP");
    else
      setenv("TMP", m_oldTmp.c_str(), 1);
    if (m_clockWasVirtual)
      clock_set_virtual(clock_now_us());
    LWorkFileJournal::SetJournalFolder(nullptr);
  }
  static void RestoreBuiltIn()
  {
    set_beamscape_settings_path(XAString<char>());
    const LBeamscapePars builtIn;
    builtIn.SetAsDefaults();
    builtIn.SendToHandlers(kBeamscapeMaskAll);
  }

  LBeamscapeDsp& W() { return *m_window; }
  void Select(std::initializer_list<const char*> names)
  {
    std::vector<XAString<char>> list(names.begin(), names.end());
    ASSERT_TRUE(W().SetDspList(list.data(), int(list.size()), false, nullptr));
  }
  std::vector<std::string> Names()
  {
    std::vector<std::string> out;
    for (int i = 0; i < W().dspNames.GetSize(); ++i)
      out.emplace_back(W().dspNames[i].CStr());
    return out;
  }

  FakeDspCommandPeer::Answer Answer(const FakeCommandRequest& r)
  {
    std::lock_guard<std::mutex> lock(m_modelLock);
    FakeDspCommandPeer::Answer a;
    if (r.kind == 4)
      a.time = m_model.time;
    if (r.kind == 13 && r.text == "DspInfo" && r.args[0] == 200)
      a.text = m_model.showName;
    if (r.kind != 11)
      return a;
    const int sel = r.args[0], op = r.args[1], index = r.args[2] & 15;
    if (r.text == "Script")
      a.result = sel == 0 ? 0 : m_model.scriptEnd;
    else if (sel == 300 && op == 0)
      a.result = m_model.mode;
    else if (sel == 110)
      a.result = op == 0 ? m_model.target[index] : 2;
    else if (sel == 100)
      a.result = op == 2 ? m_model.present[index] : 1;
    return a;
  }
  void Shape(const std::function<void(DspModel&)>& change)
  {
    std::lock_guard<std::mutex> lock(m_modelLock);
    change(m_model);
  }
  std::vector<std::string> CommandLog()
  {
    std::vector<std::string> out;
    for (const FakeCommandRequest& r : m_command.Requests())
      out.push_back(Describe(r));
    return out;
  }

  // The show plays on both DSPs: their parameters first, then n more images each, numbered on
  // without gaps.
  void Feed(int n)
  {
    for (int dsp = 0; dsp < 2; ++dsp) {
      if (m_fed == 0) {
        LChannelParams params;
        params.frameRate = 25;
        m_dsp[dsp].Send(FakeDspPreviewPeer::Params(dsp, 2, params));
      }
      for (int k = m_fed; k < m_fed + n; ++k)
        m_dsp[dsp].Send(FakeDspPreviewPeer::Image(0, k, k + 1, ImageWords(dsp, k, m_extraMoves)));
    }
    m_fed += n;
  }
  // The stream reports when images arrive, so the count shown catches up only with more of
  // them: the show goes on, an image per DSP and turn, until the window shows at least count.
  bool FedUntilShown(int count)
  {
    if (ShownImages() >= count)
      return true;
    Feed(1);
    return false;
  }
  // The status window's notice line; empty without the window.
  static std::string Notice()
  {
    return StatusWindow() ? ItemText(StatusWindow(), CRecordNzqDlg::IDC_NOTICE) : std::string();
  }
  // A script condition: the notice begins with prefix; until it does, the show goes on with four
  // more images per DSP every period of real time (the flow may run several turns of the
  // script's timer at once).
  std::function<bool()> FedUntilNotice(const char* prefix, std::chrono::milliseconds period)
  {
    return [this, prefix, period, lastFeed = std::chrono::steady_clock::time_point()]() mutable {
      if (Notice().rfind(prefix, 0) == 0)
        return true;
      const auto now = std::chrono::steady_clock::now();
      if (now - lastFeed > period) {
        lastFeed = now;
        Feed(4);
      }
      return false;
    };
  }
  static int ShownImages()
  {
    HWND status = StatusWindow();
    std::string digits;
    for (char c : status ? ItemText(status, CRecordNzqDlg::IDC_IMAGES) : std::string())
      if (c >= '0' && c <= '9')
        digits += c;
    return digits.empty() ? 0 : std::stoi(digits);
  }

  // A destination that exists already.
  std::string OldShow(const char* name)
  {
    const std::string path = m_tree.Path(std::string("shows/") + name);
    m_tree.File(std::string("shows/") + name, kOldShow);
    return path;
  }

  // After every outcome the live view has its DSPs back, the window is no longer busy, the main
  // window shows normally and the process runs in its former class.
  void ExpectEverythingBack()
  {
    EXPECT_EQ(Names(), std::vector<std::string>({ "127.0.0.1", "127.0.0.2" }));
    EXPECT_EQ(W().previewClient.ServerCount(), 2);
    EXPECT_FALSE(W().busy);
    EXPECT_TRUE(W().renderHeld) << "the hold the test set, given back as it was";
    EXPECT_EQ(W().cursorHideSuspend, 0);
    EXPECT_TRUE(IsWindowVisible(m_main.m_hWnd));
    EXPECT_FALSE(IsIconic(m_main.m_hWnd));
    EXPECT_TRUE(IsWindowEnabled(m_main.m_hWnd));
    EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), m_priorityBefore);
    EXPECT_EQ(StatusWindow(), nullptr);
  }

  // The recording's own file never stays behind in the destination's folder.
  void ExpectShowsFolder(const std::vector<std::string>& names) { EXPECT_EQ(Entries(m_tree.Path("shows")), names); }

  // Work files are journaled in the folder (made here), as the program does from its start;
  // until the test ends.
  std::string Journal(const char* relative)
  {
    const std::string folder = m_tree.Path(relative);
    fs::create_directories(folder);
    EXPECT_TRUE(LWorkFileJournal::SetJournalFolder(folder.c_str()));
    return folder;
  }

  // Stopped after its question, the recording succeeded: the show opens with both DSPs' slots,
  // and everything is back.
  void ExpectStoppedAndRecorded(const std::string& path)
  {
    const std::vector<MessageBoxRecord> boxes = message_box_take_log();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, kStopQuestion);
    EXPECT_EQ(boxes[1].text, path + kSucceeded);
    LQuillonStream show;
    ASSERT_TRUE(show.Open(path.c_str())) << show.GetError().GetErrorText().CStr();
    EXPECT_EQ(show.SlotsUsed(), 2);
    show.Close(true);
    ExpectEverythingBack();
  }

  // The show holds every image Feed sent both DSPs from the first one on, none missing, up to
  // where the recording ended. Returns the time codes of the frame in which the last of them
  // starts and of the next: the time reached is that image's end, which may lie in the next.
  std::pair<std::string, std::string> ExpectEveryImageFedFromTheFirst(const std::string& path)
  {
    LQuillonStream show;
    EXPECT_TRUE(show.Open(path.c_str())) << show.GetError().GetErrorText().CStr();
    EXPECT_EQ(show.SlotsUsed(), 2);
    std::int64_t lastStart = 0;
    for (int slot = 0; slot < show.SlotsUsed(); ++slot) {
      const int dsp = show.SlotServer(slot);
      const std::vector<LDspImage> images = SlotImages(show, slot);
      EXPECT_GT(images.size(), 40u) << slot;
      std::vector<std::vector<std::uint32_t>> words;
      for (std::size_t k = 0; k < images.size(); ++k)
        words.push_back(ImageWords(dsp, int(k), m_extraMoves));
      std::string why;
      EXPECT_TRUE(SameImages(images, words, &why)) << "slot " << slot << " of DSP " << dsp << ": " << why;
      lastStart = std::max(lastStart, ImageTime(dsp, int(images.size()) - 1));
    }
    auto code = [](std::int64_t frames) {
      char text[32];
      fmt_timecode25(text, std::int32_t(frames));
      return std::string(text).substr(text[0] == ' ' ? 1 : 0);
    };
    return { code(lastStart / 40000), code(lastStart / 40000 + 1) };
  }

  TempTree m_tree;
  std::string m_oldTmp;
  int m_fed { 0 };
  // More points in every image Feed sends.
  int m_extraMoves { 0 };
  bool m_clockWasVirtual { false };
  DWORD m_priorityBefore { 0 };
  std::unique_ptr<CWinApp> m_app;
  MainWindow m_main;
  LDspDirectory m_directory;
  NetDspComHandler m_handler { &m_directory };
  FakeDspPreviewPeer m_dsp[2];
  // Before the command peer: its thread reads the model.
  std::mutex m_modelLock;
  DspModel m_model;
  FakeDspCommandPeer m_command;
  AMem<LBeamscapeDsp> m_window;
};

TEST_F(LBeamscapeRecordTest, StopAfterTheShowKeepsTheFileOpensItAndGivesEverythingBack)
{
  // An older show of that name is replaced only by the finished recording.
  const std::string path = OldShow("gala.nzq");
  HWND main = m_main.m_hWnd;
  bool autoEnabledWhileReady = false;
  bool autoEnabledWhileRecording = true;
  DWORD priorityHidden = 0, priorityShown = 0, priorityHiddenAgain = 0;
  bool iconicWhileReady = false;
  message_box_preset_answers({ IDYES, IDOK });
  m_main.script.Set({
    { "the ready text", [] { return StatusLine() == kReady; },
      [&] {
        HWND status = StatusWindow();
        EXPECT_EQ(ItemText(status, CRecordNzqDlg::IDC_DESTINATION), path);
        autoEnabledWhileReady = IsWindowEnabled(GetDlgItem(status, CRecordNzqDlg::IDC_AUTO));
        iconicWhileReady = IsIconic(main) && IsWindowVisible(status);
        priorityHidden = GetPriorityClass(GetCurrentProcess());
        Feed(6);
      } },
    { "the first images", [] { return StatusLine() == kRecording; },
      [&] {
        autoEnabledWhileRecording = IsWindowEnabled(GetDlgItem(StatusWindow(), CRecordNzqDlg::IDC_AUTO));
        // "Show output while recording": the main window comes back and the class goes down.
        SendMessageA(GetDlgItem(StatusWindow(), CRecordNzqDlg::IDC_SHOW_OUTPUT), BM_CLICK, 0, 0);
      } },
    { "the main window shown", [&] { return !IsIconic(main) && IsWindowVisible(main); },
      [&] {
        priorityShown = GetPriorityClass(GetCurrentProcess());
        Screenshot({ main, StatusWindow() }, "record_over_main_window");
        SendMessageA(GetDlgItem(StatusWindow(), CRecordNzqDlg::IDC_SHOW_OUTPUT), BM_CLICK, 0, 0);
      } },
    { "the main window minimised again", [&] { return IsIconic(main) != FALSE; },
      [&] { priorityHiddenAgain = GetPriorityClass(GetCurrentProcess()); } },
    { "the show recorded", [this] { return FedUntilShown(24); }, [] { Press(IDOK); } },
  });

  EXPECT_TRUE(W().Record(XAString<char>(path.c_str())));
  EXPECT_EQ(m_main.script.Outcome(), "done");

  EXPECT_TRUE(autoEnabledWhileReady);
  EXPECT_FALSE(autoEnabledWhileRecording) << "the first image disables Auto";
  EXPECT_TRUE(iconicWhileReady);
  EXPECT_EQ(priorityHidden, HIGH_PRIORITY_CLASS);
  EXPECT_EQ(priorityShown, m_priorityBefore);
  EXPECT_EQ(priorityHiddenAgain, HIGH_PRIORITY_CLASS);

  const std::vector<MessageBoxRecord> boxes = message_box_take_log();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, kStopQuestion);
  EXPECT_EQ(boxes[0].caption, kCaption);
  EXPECT_EQ(boxes[1].text, path + kSucceeded);
  EXPECT_EQ(boxes[1].caption, kCaption);
  EXPECT_EQ(boxes[1].type & MB_ICONMASK, MB_ICONINFORMATION);
  ExpectEverythingBack();
  ExpectShowsFolder({ "gala.nzq" });

  // The finished show: both DSPs' images, compressed, its time range starting at the first.
  LQuillonStream show;
  ASSERT_TRUE(show.Open(path.c_str())) << show.GetError().GetErrorText().CStr();
  EXPECT_EQ(show.SlotsUsed(), 2);
  EXPECT_EQ(show.StartTime(), ImageTime(0, 0));
  EXPECT_GT(show.EndTime(), ImageTime(1, 5));
  show.Close(true);

  // The player opens and plays the new show. (Where the player's file opening is not part of
  // this program yet, it opens nothing at all; then there is nothing more to see.)
  const bool playing = W().IsShowOpen() && W().fileOpen && !W().paused;
  if (!playing) {
    W().CloseAll(false);
    EXPECT_FALSE(W().OpenFile(XAString<char>(path.c_str()), XAString<char>(), -1, nullptr, true))
      << "the player opens shows, but did not open the recording";
  } else {
    EXPECT_EQ(std::string(W().currentPath.CStr()), path);
  }
}

TEST_F(LBeamscapeRecordTest, StopWhileADspNeverConnectsRecordsNothingAndKeepsTheOldShow)
{
  const std::string path = OldShow("gala.nzq");
  Select({ "127.0.0.1", "127.0.0.3" }); // nothing listens on the second
  std::string waitingLine;
  m_main.script.Set({
    { "the line naming the missing DSP",
      [&] { return WaitingForTheThirdDsp(waitingLine); },
      [] { Press(IDOK); } },
  });

  EXPECT_FALSE(W().Record(XAString<char>(path.c_str())));
  EXPECT_EQ(m_main.script.Outcome(), "done") << waitingLine;
  const std::vector<MessageBoxRecord> boxes = message_box_take_log();
  ASSERT_EQ(boxes.size(), 1u) << "no question before the first image";
  EXPECT_EQ(boxes[0].text, path + "\n\nNo images have been recorded!");
  EXPECT_EQ(boxes[0].caption, kCaption);
  EXPECT_EQ(boxes[0].type & MB_ICONMASK, MB_ICONERROR);
  EXPECT_EQ(FileBytes(path), kOldShow);
  ExpectShowsFolder({ "gala.nzq" });
  EXPECT_EQ(Names(), std::vector<std::string>({ "127.0.0.1", "127.0.0.3" }));
  EXPECT_FALSE(W().busy);
  EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), m_priorityBefore);
}

TEST_F(LBeamscapeRecordTest, AbortDuringTheCompressPassLeavesTheOldShowAsItWas)
{
  const std::string path = OldShow("gala.nzq");
  std::string passLine;
  message_box_preset_answers({ IDYES, IDYES });
  m_main.script.Set({
    { "the ready text", [] { return StatusLine() == kReady; }, [&] { Feed(6); } },
    { "the show recorded", [this] { return FedUntilShown(12); }, [] { Press(IDOK); } },
    // The next turn of the timer comes from the compress pass's own pumping.
    { "the compress pass", [] { return StatusWindow() && StatusLine() != kRecording; },
      [&] {
        passLine = StatusLine();
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(StatusWindow(), IDOK)));
        Press(CRecordNzqDlg::IDC_ABORT);
      } },
  });

  EXPECT_TRUE(W().Record(XAString<char>(path.c_str())));
  EXPECT_EQ(m_main.script.Outcome(), "done");
  EXPECT_FALSE(passLine.empty());
  const std::vector<MessageBoxRecord> boxes = message_box_take_log();
  ASSERT_EQ(boxes.size(), 2u) << "the questions only, no outcome box";
  EXPECT_EQ(boxes[0].text, kStopQuestion);
  EXPECT_EQ(boxes[1].text, kAbortQuestion);
  EXPECT_EQ(FileBytes(path), kOldShow);
  ExpectShowsFolder({ "gala.nzq" });
  ExpectEverythingBack();
}

// DSP 1's clock runs 10 s behind DSP 0's, and DSP 1 restarts halfway (its connection drops, its
// clock begins again at 1 s, its numbering afresh): every image both DSPs delivered is in the
// show, DSP 1's moved onto the recording's clock in one slot that goes on after the restart, and
// the outcome is the plain success. (The fake DSPs send in bursts, so when the images play is
// shown where they come in real time: in the show file's and the preview stream's tests.)
TEST_F(LBeamscapeRecordTest, DspsWhoseClocksDifferRecordEveryImageAndARestartLosesNone)
{
  const std::string path = m_tree.Path("shows/apart.nzq");
  constexpr int kBefore = 30;
  constexpr int kAfter = 20;
  // Multiples of 6 ms: whole units of the time words and whole milliseconds of the index.
  constexpr std::int64_t kBehindUs = 9996000;
  constexpr std::int64_t kRestartUs = 1002000;
  auto timeOf = [](int dsp, int k, bool restarted) {
    return restarted ? kRestartUs + k * 42000 : ImageTime(dsp, k) - dsp * kBehindUs;
  };
  std::vector<std::vector<std::uint32_t>> sent[3]; // DSP 0, DSP 1, DSP 1 restarted
  auto send = [&](int dsp, int k, bool restarted) {
    const int name = restarted ? 100 + k : k;
    const std::vector<std::uint32_t> words = ImageWordsAt(dsp, name, timeOf(dsp, k, restarted));
    sent[restarted ? 2 : dsp].push_back(words);
    m_dsp[dsp].Send(FakeDspPreviewPeer::Image(0, k, k + 1, words));
  };
  // The images delivered are all in the file once the count shown takes in every "no image"
  // sent after them too. One goes out per 300 ms, so that each is reported (the stream
  // reports at most every 10 ticks) and none falls within the millisecond of the last image
  // (which the compressed index would then hide), from the DSPs given in turn.
  int noImages = 0;
  auto lastNoImage = std::chrono::steady_clock::now();
  std::size_t requestsBefore = 0;
  auto recorded = [&](int images, std::vector<int> dsps) {
    if (ShownImages() >= images + noImages)
      return true;
    if (std::chrono::steady_clock::now() - lastNoImage > std::chrono::milliseconds(300)) {
      lastNoImage = std::chrono::steady_clock::now();
      m_dsp[dsps[std::size_t(noImages) % dsps.size()]].Send(FakeDspPreviewPeer::NoImage(0, 0, 0));
      ++noImages;
    }
    return false;
  };
  // The restarted DSP's connection comes back after the client's 5 s wait.
  m_main.script = TimerScript(kRunBound, [] {
    if (HWND status = StatusWindow())
      ::DestroyWindow(status);
  });
  message_box_preset_answers({ IDYES, IDOK });
  m_main.script.Set({
    { "the ready text", [] { return StatusLine() == kReady; },
      [&] {
        lastNoImage = std::chrono::steady_clock::now();
        for (int k = 0; k < kBefore; ++k)
          for (int dsp = 0; dsp < 2; ++dsp)
            send(dsp, k, false);
      } },
    { "everything before the restart recorded", [&] { return recorded(2 * kBefore, { 1 }); },
      [&] {
        requestsBefore = m_dsp[1].Requests().size();
        m_dsp[1].Drop();
      } },
    // The restarted DSP's images come in real time, after it is back.
    { "DSP 1 back", [&] { return m_dsp[1].Requests().size() > requestsBefore; },
      [&] {
        // The first "no image" follows these images by 300 ms, never within their millisecond.
        lastNoImage = std::chrono::steady_clock::now();
        for (int k = 0; k < kAfter; ++k) {
          send(0, kBefore + k, false);
          send(1, k, true);
        }
      } },
    { "everything recorded", [&] { return recorded(2 * (kBefore + kAfter), { 0, 1 }); },
      [&] {
        EXPECT_EQ(ItemText(StatusWindow(), CRecordNzqDlg::IDC_CHANNELS), "2 ");
        EXPECT_EQ(ItemText(StatusWindow(), CRecordNzqDlg::IDC_REFUSED), "0 ");
        Press(IDOK);
      } },
  });

  EXPECT_TRUE(W().Record(XAString<char>(path.c_str())));
  EXPECT_EQ(m_main.script.Outcome(), "done");
  const std::vector<MessageBoxRecord> boxes = message_box_take_log();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, path + kSucceeded);

  LQuillonStream show;
  ASSERT_TRUE(show.Open(path.c_str())) << show.GetError().GetErrorText().CStr();
  ASSERT_EQ(show.SlotsUsed(), 2);
  // DSP 0's images in one slot, DSP 1's before and after its restart in the other.
  std::vector<std::vector<std::uint32_t>> expected[2] = { sent[0], sent[1] };
  expected[1].insert(expected[1].end(), sent[2].begin(), sent[2].end());
  for (int slot = 0; slot < 2; ++slot) {
    const int server = show.SlotServer(slot);
    ASSERT_TRUE(server == 0 || server == 1) << slot;
    std::string why;
    EXPECT_TRUE(SameImages(SlotImages(show, slot), expected[server], &why))
      << "slot " << slot << " of DSP " << server << ": " << why;
  }
  show.Close(true);
  ExpectEverythingBack();
}

// Under a lowered size limit the recording ends by itself: the status window warns first, then
// tells where it ended; the show is finished as after Stop and holds every image up to there;
// the outcome is a warning that names the time reached.
TEST_F(LBeamscapeRecordTest, ARecordingThatReachesTheSizeLimitEndsByItselfAndKeepsTheShow)
{
  struct RestoreLimit {
    ~RestoreLimit() { LQuillonStream::SetRecordLimit(LQuillonStream::kRecordLimitBytes); }
  } restoreLimit;
  // Images of about 8 KB, so that the index and the parameter records (13 KB) take little of
  // the megabyte.
  LQuillonStream::SetRecordLimit(1024 * 1024);
  m_extraMoves = 1000;
  const std::string path = m_tree.Path("shows/long.nzq");
  std::string warning, ended, lastSize;
  std::chrono::steady_clock::time_point lastFeed;
  bool stopEnabledAtTheEnd = true;
  message_box_preset_answers({ IDOK }); // the closing box, read from the log of boxes below
  m_main.script.Set({
    { "the ready text", [] { return StatusLine() == kReady; }, [&] { Feed(20); } },
    { "the warning",
      [&] {
        if (Notice().rfind("Warning", 0) == 0)
          return true;
        // A batch per 120 ms of real time (the flow may run several turns of this timer at
        // once), each reported; from 700K on small enough that a report falls between 90 % and
        // the end.
        const auto now = std::chrono::steady_clock::now();
        if (now - lastFeed < std::chrono::milliseconds(120))
          return false;
        lastFeed = now;
        lastSize = ItemText(StatusWindow(), CRecordNzqDlg::IDC_SIZE);
        std::string digits;
        for (char c : lastSize)
          if (c >= '0' && c <= '9')
            digits += c;
        Feed(!digits.empty() && std::stoi(digits) >= 700 ? 1 : 4);
        return false;
      },
      [&] {
        warning = Notice();
        Screenshot({ StatusWindow() }, "record_near_limit");
      } },
    // Seen from the compress pass's pumping, after the recording has ended.
    { "the end at the limit",
      [&] {
        if (Notice().rfind("The file is full", 0) == 0)
          return true;
        Feed(10);
        return false;
      },
      [&] {
        ended = Notice();
        stopEnabledAtTheEnd = IsWindowEnabled(GetDlgItem(StatusWindow(), IDOK));
        Screenshot({ StatusWindow() }, "record_limit_reached");
      } },
  });

  EXPECT_TRUE(W().Record(XAString<char>(path.c_str())));
  EXPECT_EQ(m_main.script.Outcome(), "done") << lastSize;
  EXPECT_EQ(warning, "Warning: the file is nearly full. The recording ends by itself at 1,024K.");
  EXPECT_FALSE(stopEnabledAtTheEnd);

  // Every image of both DSPs from the first one on, none missing, up to where the file was full.
  const auto [code, nextCode] = ExpectEveryImageFedFromTheFirst(path);
  EXPECT_TRUE(ended == "The file is full: the recording was ended at " + code + "." ||
              ended == "The file is full: the recording was ended at " + nextCode + ".")
    << ended;
  const std::vector<MessageBoxRecord> boxes = message_box_take_log();
  ASSERT_EQ(boxes.size(), 1u) << "no question: the recording ended by itself";
  const std::string tail = ", where it reached the size limit of 1,024K!\n\nNow consider Convert to add audio etc.\n";
  EXPECT_TRUE(boxes[0].text == path + "\n\nFile was recorded up to " + code + tail ||
              boxes[0].text == path + "\n\nFile was recorded up to " + nextCode + tail)
    << boxes[0].text;
  EXPECT_EQ(boxes[0].caption, kCaption);
  EXPECT_EQ(boxes[0].type & MB_ICONMASK, MB_ICONWARNING);
  ExpectShowsFolder({ "long.nzq" });
  ExpectEverythingBack();
}

// The recording's file cannot grow beyond 1 MB (the process's file size limit stands in for a
// full disk, which gives the same end with "The disk is full"): the recording ends by itself,
// the status window tells where and why, the show is completed with every image recorded up to
// there and kept, and the outcome is a warning naming the file. Where the compression pass then
// fails too (the temporary folder is a file; its result cannot grow either), the show is kept as
// recorded, and the reason names the user's file, never the work file the show was written to.
TEST_F(LBeamscapeRecordTest, ARecordingWhoseFileCannotGrowEndsByItselfAndKeepsTheShow)
{
  m_extraMoves = 1000; // images of about 8 KB
  enum class Pass { Compressed, NoFolder, ResultCannotGrow };
  for (const Pass pass : { Pass::Compressed, Pass::NoFolder, Pass::ResultCannotGrow }) {
    const bool compressFails = pass != Pass::Compressed;
    SCOPED_TRACE(pass == Pass::Compressed ? "compressed"
                 : pass == Pass::NoFolder ? "no room for the compression pass"
                                          : "the compression pass's result cannot grow");
    const std::string path = m_tree.Path(pass == Pass::Compressed ? "shows/full.nzq"
                                         : pass == Pass::NoFolder ? "shows/uncompressed.nzq"
                                                                  : "shows/stopped.nzq");
    if (pass == Pass::NoFolder) {
      m_tree.File("tmpfile", "");
      setenv("TMP", m_tree.Path("tmpfile").c_str(), 1);
    } else if (pass == Pass::ResultCannotGrow) {
      setenv("TMP", m_tree.Path("tmp").c_str(), 1);
    }
    m_fed = 0;
    std::string ended;
    bool stopEnabledAtTheEnd = true;
    message_box_preset_answers({ IDOK });
    m_main.script.Set({
      { "the ready text", [] { return StatusLine() == kReady; }, [&] { Feed(20); } },
      // Seen from the compress pass's pumping, after the recording has ended.
      { "the end where the file could not grow", FedUntilNotice("Writing failed", std::chrono::milliseconds(120)),
        [&] {
          ended = Notice();
          stopEnabledAtTheEnd = IsWindowEnabled(GetDlgItem(StatusWindow(), IDOK));
          if (pass == Pass::ResultCannotGrow) {
            // The pass has made its result by now, and it can take no more than its headers.
            rlimit tiny {};
            getrlimit(RLIMIT_FSIZE, &tiny);
            tiny.rlim_cur = 512;
            setrlimit(RLIMIT_FSIZE, &tiny);
          }
          if (pass != Pass::ResultCannotGrow)
            Screenshot({ StatusWindow() }, compressFails ? "record_file_full_uncompressed" : "record_file_full");
        } },
    });

    {
      FileSizeLimit fileLimit(1024 * 1024);
      ASSERT_TRUE(fileLimit.Ok());
      EXPECT_TRUE(W().Record(XAString<char>(path.c_str())));
    }
    EXPECT_EQ(m_main.script.Outcome(), "done");
    EXPECT_FALSE(stopEnabledAtTheEnd);

    const auto [code, nextCode] = ExpectEveryImageFedFromTheFirst(path);
    const std::string reason = "Writing failed (File too large): the recording was ended at ";
    EXPECT_TRUE(ended == reason + code + "." || ended == reason + nextCode + ".") << ended;
    const std::vector<MessageBoxRecord> boxes = message_box_take_log();
    ASSERT_EQ(boxes.size(), 1u) << "no question: the recording ended by itself";
    const std::string head = path + "\n\nFile was recorded up to ";
    const std::string where = ", where writing failed (File too large)!";
    const std::string uncompressed = "\n\nThe show is kept as recorded, uncompressed: ";
    const std::string hint = "\n\nNow consider Convert to add audio etc.\n";
    const std::string& text = boxes[0].text;
    EXPECT_TRUE(text.rfind(head + code + where, 0) == 0 || text.rfind(head + nextCode + where, 0) == 0) << text;
    EXPECT_EQ(text.find(uncompressed) != std::string::npos, compressFails) << text;
    EXPECT_EQ(text.find("/xy"), std::string::npos) << "a work file named: " << text;
    if (pass == Pass::ResultCannotGrow) {
      EXPECT_NE(text.find(uncompressed + "its compressed copy could not be written (File too large)."), std::string::npos)
        << text;
    }
    EXPECT_EQ(text.substr(text.size() - std::min(text.size(), hint.size())), hint) << text;
    EXPECT_EQ(boxes[0].caption, kCaption);
    EXPECT_EQ(boxes[0].type & MB_ICONMASK, MB_ICONWARNING);
    LQuillonStream show;
    ASSERT_TRUE(show.Open(path.c_str()));
    EXPECT_EQ(show.Codec().IsActive(), !compressFails);
    show.Close(true);
    ExpectEverythingBack();
  }
  ExpectShowsFolder({ "full.nzq", "stopped.nzq", "uncompressed.nzq" });
}

// The recording fills the disk. The show is completed and kept, but its compression pass finds
// no room for its result beside it (the temporary folder lies on another disk, so the result is
// copied over): the outcome box names the full disk, says that the show is kept as recorded and
// that its compressed copy is what could not be written, for the system's reason, "No space
// left on device", never a reason taken after it was gone ("Success").
TEST_F(LBeamscapeRecordTest, TheOutcomeBoxNamesTheFullDiskAndTheKeptShow)
{
  m_tree.Dir("small");
  const std::string small = m_tree.Path("small");
  SmallDisk disk(small, 1024 * 1024);
  ASSERT_TRUE(disk.Ok());
  m_extraMoves = 1000; // images of about 8 KB
  const std::string path = small + "/full.nzq";
  message_box_preset_answers({ IDOK });
  m_main.script.Set({
    { "the ready text", [] { return StatusLine() == kReady; }, [&] { Feed(20); } },
    { "the end where the disk was full", FedUntilNotice("The disk is full", std::chrono::milliseconds(60)), [] {} },
  });
  EXPECT_TRUE(W().Record(XAString<char>(path.c_str())));
  EXPECT_EQ(m_main.script.Outcome(), "done");
  const std::vector<MessageBoxRecord> boxes = message_box_take_log();
  ASSERT_EQ(boxes.size(), 1u);
  const std::string& text = boxes[0].text;
  EXPECT_EQ(text.rfind(path + "\n\nFile was recorded up to ", 0), 0u) << text;
  EXPECT_NE(text.find(", where the disk was full (No space left on device)!"), std::string::npos) << text;
  EXPECT_NE(text.find(", where the disk was full (No space left on device)!\n\nThe show is kept as recorded, uncompressed: "
                      "its compressed copy could not be written (No space left on device).\n\n"),
            std::string::npos)
    << text;
  EXPECT_EQ(text.find("Error while creating"), std::string::npos) << "the kept show named as not created: " << text;
  EXPECT_EQ(text.find("Success"), std::string::npos) << text;
  EXPECT_EQ(boxes[0].type & MB_ICONMASK, MB_ICONWARNING);
  EXPECT_EQ(Entries(small), std::vector<std::string>({ "full.nzq" }));
  LQuillonStream show;
  EXPECT_TRUE(show.Open(path.c_str())) << show.GetError().GetErrorText().CStr();
  show.Close(true);
  ExpectEverythingBack();
}

// A folder this thread cannot write into for a scope: its mode without write bits and, where
// the test runs as root, the thread without the capabilities that let root pass over modes.
class ReadOnlyFolder {
public:
  explicit ReadOnlyFolder(const std::string& folder) : m_folder(folder)
  {
    chmod(folder.c_str(), 0555);
    if (syscall(SYS_capget, &m_header, m_saved) != 0)
      return;
    __user_cap_data_struct reduced[2] = { m_saved[0], m_saved[1] };
    reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    m_reduced = syscall(SYS_capset, &m_header, reduced) == 0;
  }
  ~ReadOnlyFolder()
  {
    if (m_reduced)
      syscall(SYS_capset, &m_header, m_saved);
    chmod(m_folder.c_str(), 0755);
  }
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

  bool Ok() const { return geteuid() != 0 || m_reduced; }

private:
  std::string m_folder;
  __user_cap_header_struct m_header { _LINUX_CAPABILITY_VERSION_3, 0 };
  __user_cap_data_struct m_saved[2] {};
  bool m_reduced { false };
};

// The protection line of the status window; empty without the window.
std::string ProtectionLine()
{
  HWND status = StatusWindow();
  return status ? ItemText(status, CRecordNzqDlg::IDC_PROTECTION) : std::string();
}

// The recovery notes in the journal folder; empty when there are none.
std::string NotesIn(const std::string& journal)
{
  for (const auto& entry : fs::directory_iterator(journal))
    if (entry.path().extension() == ".notes")
      return entry.path().string();
  return {};
}

// The recording's work file, the one file named as a work file in the destination's folder.
std::string WorkFileIn(const std::string& folder)
{
  std::string found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.size() == 14 && name.compare(0, 2, "xy") == 0 && entry.path().extension() == ".nzq")
      found = found.empty() ? entry.path().string() : "several";
  }
  return found;
}

// Another copy of the program (here: the same process, its locks being those of other handles)
// opens the work file while it is recorded, through a link to its folder, with the recording's
// journal and with one of its own that has no entry for it, and starts: the work file is left as
// it is and is still being recorded; Stop then keeps every image as the show.
TEST_F(LBeamscapeRecordTest, AWorkFileOpenedByAnotherCopyWhileItIsRecordedIsLeftAndStopKeepsEveryImage)
{
  const std::string journal = Journal("state/Work Files");
  const std::string otherJournal = m_tree.Path("another user/Work Files");
  fs::create_directories(otherJournal);
  ASSERT_EQ(symlink(m_tree.Path("shows").c_str(), m_tree.Path("link").c_str()), 0);
  const std::string path = m_tree.Path("shows/live.nzq");
  std::vector<std::string> opened;
  std::vector<std::string> found;
  ino_t before = 0;
  ino_t after = 0;
  message_box_preset_answers({ IDYES, IDOK });
  m_main.script.Set({
    { "the ready text", [] { return StatusLine() == kReady; }, [&] { Feed(6); } },
    { "images recorded", [this] { return FedUntilShown(24); },
      [&] {
        const std::string work = WorkFileIn(m_tree.Path("shows"));
        struct stat st {};
        stat(work.c_str(), &st);
        before = st.st_ino;
        const std::string viaLink = m_tree.Path("link/") + fs::path(work).filename().string();
        for (const std::string& folder : { journal, otherJournal }) {
          LWorkFileJournal::SetJournalFolder(folder.c_str());
          LKilledRecording::KeptFile kept;
          const LWorkFileJournal::Opened result =
            LWorkFileJournal::CompleteOpened(viaLink.c_str(), LQuillonStream::CompleteKilledRecording, kept);
          opened.push_back(result == LWorkFileJournal::Opened::Recording ? "still being recorded" : "touched");
          HArray<LKilledRecording::KeptFile> started;
          LWorkFileJournal::CleanJournal(nullptr, LQuillonStream::CompleteKilledRecording, &started);
          found.push_back(std::to_string(started.GetSize()));
        }
        LWorkFileJournal::SetJournalFolder(journal.c_str());
        stat(work.c_str(), &st);
        after = st.st_ino;
        Feed(4);
      } },
    { "the show recorded", [this] { return FedUntilShown(96); }, [] { Press(IDOK); } },
  });

  EXPECT_TRUE(W().Record(XAString<char>(path.c_str())));
  EXPECT_EQ(m_main.script.Outcome(), "done");
  EXPECT_EQ(opened, std::vector<std::string>({ "still being recorded", "still being recorded" }));
  EXPECT_EQ(found, std::vector<std::string>({ "0", "0" })) << "the starts leave it";
  EXPECT_NE(before, 0u);
  EXPECT_EQ(after, before) << "the same file";
  ExpectStoppedAndRecorded(path);
  ExpectShowsFolder({ "live.nzq" });
  ExpectEveryImageFedFromTheFirst(path);
}

// Another program puts a file of its own under the work file's name while it is recorded: that
// file is left as it is, Stop saves what was recorded from the recording's own file to the
// destination, every image, and its box says what happened instead of the plain success.
TEST_F(LBeamscapeRecordTest, AWorkFileReplacedWhileItIsRecordedIsSaidAndStopKeepsEveryImage)
{
  Journal("state/Work Files");
  const std::string path = m_tree.Path("shows/live.nzq");
  std::string work;
  message_box_preset_answers({ IDYES, IDOK });
  m_main.script.Set({
    { "the ready text", [] { return StatusLine() == kReady; }, [&] { Feed(6); } },
    { "images recorded", [this] { return FedUntilShown(24); },
      [&] {
        work = WorkFileIn(m_tree.Path("shows"));
        std::ofstream(m_tree.Path("foreign"), std::ios::binary) << "another program's";
        fs::rename(m_tree.Path("foreign"), work);
        Feed(4);
      } },
    { "the show recorded", [this] { return FedUntilShown(96); }, [] { Press(IDOK); } },
  });

  EXPECT_TRUE(W().Record(XAString<char>(path.c_str())));
  EXPECT_EQ(m_main.script.Outcome(), "done");
  const std::vector<MessageBoxRecord> boxes = message_box_take_log();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, kStopQuestion);
  EXPECT_EQ(boxes[1].text, path + "\n\nFile was recorded.\n\nWhile it was recorded, its work file\n" + work +
                             "\nwas replaced by another program's file, which is left as it is. What was recorded was "
                             "saved from the recording's own file.\n\nNow consider Convert to add audio etc.\n");
  EXPECT_EQ(boxes[1].type & MB_ICONMASK, MB_ICONWARNING);
  EXPECT_EQ(FileBytes(work), "another program's");
  ExpectShowsFolder({ "live.nzq", fs::path(work).filename().string() });
  ExpectEveryImageFedFromTheFirst(path);
  ExpectEverythingBack();
}

// Another copy of the program opens the work file the moment Stop's compress pass has put the
// compressed show under its name (to complete it, say, as a file of a run that is gone): it finds
// the show locked by the recording already and leaves it, and Stop keeps the show as its own,
// with the plain success and nothing left beside it.
TEST_F(LBeamscapeRecordTest, TheCompressedShowIsLockedAsItGoesInPlaceAndStopKeepsIt)
{
  Journal("state/Work Files");
  const std::string path = m_tree.Path("shows/live.nzq");
  struct Opener {
    int calls { 0 };
    std::string path;
    LWorkFileLock::Taken taken { LWorkFileLock::Taken::Missing };
    // Held, where it was had, until the recording has ended.
    LWorkFileLock lock;
    static void Open(void* context, const char* path)
    {
      Opener& opener = *static_cast<Opener*>(context);
      ++opener.calls;
      opener.path = path;
      opener.taken = opener.lock.Take(XAString<char>(path));
    }
  } opener;
  struct Unhook {
    ~Unhook() { LQuillonStream::SetRewrittenHook(nullptr, nullptr); }
  } unhook;
  LQuillonStream::SetRewrittenHook(&Opener::Open, &opener);
  message_box_preset_answers({ IDYES, IDOK });
  m_main.script.Set({
    { "the ready text", [] { return StatusLine() == kReady; }, [&] { Feed(6); } },
    { "the show recorded", [this] { return FedUntilShown(96); }, [] { Press(IDOK); } },
  });

  EXPECT_TRUE(W().Record(XAString<char>(path.c_str())));
  EXPECT_EQ(m_main.script.Outcome(), "done");
  ASSERT_EQ(opener.calls, 1);
  EXPECT_EQ(fs::path(opener.path).parent_path(), fs::path(m_tree.Path("shows")));
  EXPECT_EQ(int(opener.taken), int(LWorkFileLock::Taken::Held)) << "the other copy had the show";
  opener.lock.Release();
  ExpectStoppedAndRecorded(path);
  ExpectShowsFolder({ "live.nzq" });
  ExpectEveryImageFedFromTheFirst(path);
}

// The local-data folder that holds the journal of work files is read-only, and the settings do
// not take the folder of an entry beside the work file either: no start would find the
// recording. Its notes lie beside its work file all the same, and the status window says so from
// the start: a crash would leave it there, to be opened to be completed. The recording goes on to
// a show that is kept and opens.
TEST_F(LBeamscapeRecordTest, WithoutAJournalTheStatusWindowSaysWhereACrashWouldLeaveTheRecordingAndItStillCompletes)
{
  const std::string journal = Journal("state/Work Files");
  const std::string path = m_tree.Path("shows/unprotected.nzq");
  std::string warning;
  std::string warningWhileRecording;
  std::string work;
  message_box_preset_answers({ IDYES, IDOK });
  m_main.script.Set({
    { "the ready text", [] { return StatusLine() == kReady; },
      [&] {
        warning = ProtectionLine();
        work = WorkFileIn(m_tree.Path("shows"));
        Feed(6);
      } },
    { "the show recorded", [this] { return StatusLine() == kRecording && FedUntilShown(24); },
      [&] {
        warningWhileRecording = ProtectionLine();
        Screenshot({ StatusWindow() }, "record_unprotected");
        Press(IDOK);
      } },
  });
  bool recorded = false;
  {
    ReadOnlyFolder readOnly(journal);
    ASSERT_TRUE(readOnly.Ok());
    recorded = W().Record(XAString<char>(path.c_str()));
  }
  EXPECT_TRUE(recorded);
  EXPECT_EQ(m_main.script.Outcome(), "done");
  EXPECT_EQ(warning, "A crash would leave this recording as '" + work +
                       "' with its notes beside it: opening that file completes it.");
  EXPECT_EQ(warningWhileRecording, warning);
  EXPECT_TRUE(fs::is_empty(journal));
  ExpectShowsFolder({ "unprotected.nzq" });
  ExpectStoppedAndRecorded(path);
}

// One of the two DSPs selected cannot be reached: while the flow waits for it, the other DSP's
// images are recorded, and the notes name them from the first on, the protection line empty; a
// Stop then keeps them as the show.
TEST_F(LBeamscapeRecordTest, WhileADspCannotBeReachedTheOthersImagesAreProtectedFromTheFirst)
{
  const std::string journal = Journal("state/Work Files");
  const std::string path = m_tree.Path("shows/half.nzq");
  Select({ "127.0.0.1", "127.0.0.3" }); // nothing listens on the second
  std::size_t noted = 0;
  std::string protection = "not read";
  std::string waitingLine;
  m_main.script.Set({
    { "the line naming the missing DSP",
      [&] { return WaitingForTheThirdDsp(waitingLine); },
      [this] { Feed(4); } },
    { "the notes naming the images",
      [&] {
        LQuillonRecoveryNotes::State state;
        const std::string notes = NotesIn(journal);
        noted = !notes.empty() && LQuillonRecoveryNotes::Read(notes.c_str(), "", state) ? state.slots[0].entries.size()
                                                                                       : 0;
        if (noted >= 8)
          return true;
        Feed(1);
        return false;
      },
      [&] {
        protection = ProtectionLine();
        waitingLine = StatusLine();
        Press(IDOK);
      } },
  });

  EXPECT_TRUE(W().Record(XAString<char>(path.c_str())));
  EXPECT_EQ(m_main.script.Outcome(), "done") << "notes naming " << noted << " images";
  EXPECT_EQ(protection, "");
  EXPECT_NE(waitingLine.find("127.0.0.3"), std::string::npos) << "still waiting: " << waitingLine;
  const std::vector<MessageBoxRecord> boxes = message_box_take_log();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, path + kSucceeded);
  LQuillonStream show;
  ASSERT_TRUE(show.Open(path.c_str())) << show.GetError().GetErrorText().CStr();
  EXPECT_EQ(show.SlotsUsed(), 1);
  EXPECT_GE(SlotImages(show, 0).size(), 8u);
  show.Close(true);
}

// The second copy of the recovery notes, beside the work file in folder; empty when there is none.
std::string TwinNotesIn(const std::string& folder)
{
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == ".notes2")
      return entry.path().string();
  return {};
}

// The bytes of the files below folder.
off_t BytesBelow(const std::string& folder)
{
  off_t used = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    used += entry.is_regular_file() ? off_t(entry.file_size()) : 0;
  return used;
}

// A disk fills while the recording runs, all but a few bytes: the journal's alone, or the one the
// journal and the show share. The notes' copy on it stops part way; the show goes on in the room
// set aside ahead of its records. Where the other copy (beside the work file) goes on, the
// recording stays protected and the status window says nothing; where neither copy can be
// written, it says from when on a crash would lose what is recorded, the journal's folder and the
// system's reason, and once there is room again the line goes and the notes read whole, naming
// the images recorded meanwhile. The recording goes on throughout.
class NotesDiskFull : public LBeamscapeRecordTest {
protected:
  void Run(bool showsDiskToo)
  {
    const std::string journal = Journal("journal");
    const std::string path = m_tree.Path("shows/gala.nzq");
    const std::string diskFolder = showsDiskToo ? fs::path(journal).parent_path().string() : journal;
    std::optional<SmallDisk> disk;
    std::string notes;
    std::string twin;
    std::string warning = "not read";
    std::size_t notedBefore = 0;
    std::size_t notedAfter = 0;
    int shownThen = 0;
    auto noted = [&notes, &twin] {
      LQuillonRecoveryNotes::State state;
      if (notes.empty() || !LQuillonRecoveryNotes::Read(notes.c_str(), twin.c_str(), state))
        return std::size_t(0);
      return state.slots[0].entries.size() + state.slots[1].entries.size();
    };
    message_box_preset_answers({ IDYES, IDOK });
    std::vector<TimerScript::Step> steps {
      { "the ready text", [] { return StatusLine() == kReady; }, [&] { Feed(6); } },
      { "the first notes",
        [&] {
          notes = NotesIn(journal);
          twin = TwinNotesIn(m_tree.Path("shows"));
          return StatusLine() == kRecording && noted() >= 12;
        },
        [&] {
          EXPECT_EQ(ProtectionLine(), "");
          disk.emplace(diskFolder, BytesBelow(diskFolder) + 20);
          ASSERT_TRUE(disk->Ok());
          notedBefore = noted();
          shownThen = ShownImages();
        } },
    };
    if (showsDiskToo) {
      steps.push_back({ "the warning",
                        [&] {
                          warning = ProtectionLine();
                          if (!warning.empty())
                            return true;
                          Feed(2);
                          return false;
                        },
                        [&] {
                          Screenshot({ StatusWindow() }, "record_notes_disk_full");
                          disk.reset();
                          Feed(4);
                        } });
      steps.push_back({ "the warning gone", [] { return ProtectionLine().empty(); },
                        [&] {
                          notedAfter = noted();
                          shownThen = ShownImages();
                        } });
    } else {
      steps.push_back({ "images recorded with the journal full",
                        [&] {
                          warning = ProtectionLine();
                          return !warning.empty() || (FedUntilShown(shownThen + 12) && noted() > notedBefore);
                        },
                        [&] {
                          notedAfter = noted();
                          disk.reset();
                          shownThen = ShownImages();
                        } });
    }
    steps.push_back({ "the show recorded", [&] { return FedUntilShown(shownThen + 8); }, [] { Press(IDOK); } });
    m_main.script.Set(steps);
    EXPECT_TRUE(W().Record(XAString<char>(path.c_str())));
    disk.reset();
    EXPECT_EQ(m_main.script.Outcome(), "done");
    if (showsDiskToo) {
      const std::string head = "A crash would lose what was recorded after ";
      EXPECT_EQ(warning.rfind(head, 0), 0u) << warning;
      const std::string reason =
        ": its recovery notes cannot be written in '" + journal + "' (No space left on device).";
      EXPECT_EQ(warning.size() > reason.size() ? warning.substr(warning.size() - reason.size()) : warning, reason);
    } else {
      EXPECT_EQ(warning, "") << "the copy beside the work file protects the recording";
    }
    EXPECT_GE(notedBefore, 12u);
    EXPECT_GT(notedAfter, notedBefore) << "the notes read on behind the block that failed";
    ExpectStoppedAndRecorded(path);
  }
};

TEST_F(NotesDiskFull, TheJournalsDiskFullLeavesTheRecordingProtectedByTheCopyBesideIt) { Run(false); }

TEST_F(NotesDiskFull, BothCopiesThatCannotBeWrittenForAWhileAreSaidAndProtectionResumes) { Run(true); }

// 33 image channels deliver one image each, one more than a show has slots: the image that
// finds no slot is counted in the status window and named in the outcome, which is a warning.
TEST_F(LBeamscapeRecordTest, ARefusedImageIsShownAndMakesTheOutcomeAWarning)
{
  const std::string path = m_tree.Path("shows/crowded.nzq");
  std::string refusedShown;
  auto lastNoImage = std::chrono::steady_clock::now();
  // The question whether to stop, then the closing box (read from the log of boxes below).
  message_box_preset_answers({ IDYES, IDOK });
  m_main.script.Set({
    { "the ready text", [] { return StatusLine() == kReady; },
      [&] {
        for (int channel = 0; channel < 32; ++channel)
          m_dsp[0].Send(FakeDspPreviewPeer::Image(channel, 0, 0, ImageWords(0, channel)));
        m_dsp[1].Send(FakeDspPreviewPeer::Image(0, 0, 0, ImageWords(1, 0)));
        lastNoImage = std::chrono::steady_clock::now();
      } },
    // A "no image" now and then brings a report after the last image.
    { "the refused image shown",
      [&] {
        refusedShown = ItemText(StatusWindow(), CRecordNzqDlg::IDC_REFUSED);
        if (refusedShown == "1 ")
          return true;
        if (std::chrono::steady_clock::now() - lastNoImage > std::chrono::milliseconds(300)) {
          lastNoImage = std::chrono::steady_clock::now();
          m_dsp[0].Send(FakeDspPreviewPeer::NoImage(5, 0, 0));
        }
        return false;
      },
      [] { Press(IDOK); } },
  });

  EXPECT_TRUE(W().Record(XAString<char>(path.c_str())));
  EXPECT_EQ(m_main.script.Outcome(), "done") << refusedShown;
  const std::vector<MessageBoxRecord> boxes = message_box_take_log();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, path + "\n\nFile was recorded.\n\n1 image was refused (no free channel, or no valid time)!"
                                  "\n\nNow consider Convert to add audio etc.\n");
  EXPECT_EQ(boxes[1].type & MB_ICONMASK, MB_ICONWARNING);
  LQuillonStream show;
  ASSERT_TRUE(show.Open(path.c_str())) << show.GetError().GetErrorText().CStr();
  EXPECT_EQ(show.SlotsUsed(), 32);
  show.Close(true);
  ExpectEverythingBack();
}

// One way to put the show in place, for the ways a recording ends once it has images (a plain
// Stop is the first test's): what was recorded is never lost. A destination that can no longer be
// replaced, or a show that cannot be finished, leaves the destination as it was and the show
// kept beside it, named in the box with the reason; an abort discards the show; a read-only
// destination is refused before anything is recorded.
TEST_F(LBeamscapeRecordTest, WhatWasRecordedIsKeptBesideADestinationItCannotReplace)
{
  enum class End { DestinationBecomesAFolder, DiskFull, Aborted, ReadOnly };
  struct Case {
    const char* what;
    End end;
  };
  const Case cases[] = {
    { "the destination became a folder", End::DestinationBecomesAFolder },
    { "the disk full", End::DiskFull },
    { "aborted", End::Aborted },
    { "a read-only destination", End::ReadOnly },
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(m_tree.Path("shows"));
    fs::create_directories(m_tree.Path("shows"));
    const std::string path = OldShow("gala.nzq");
    const std::string unfinished = m_tree.Path("shows/gala (unfinished).nzq");
    if (c.end == End::ReadOnly)
      m_tree.ReadOnly("shows/gala.nzq");
    m_fed = 0;
    m_extraMoves = c.end == End::DiskFull ? 200 : 0;
    message_box_preset_answers({ IDYES, IDOK, IDOK });
    const bool abort = c.end == End::Aborted;
    m_main.script.Set({
      { "the ready text", [] { return StatusLine() == kReady; },
        [&] {
          if (c.end == End::DestinationBecomesAFolder) {
            fs::remove(path);
            fs::create_directories(path + "/inside");
          }
          Feed(6);
        } },
      // A recording that the full disk ends by itself needs no Stop.
      { "the show recorded", [this] { return !StatusWindow() || StatusLine() != kRecording || FedUntilShown(60); },
        [abort] { Press(abort ? CRecordNzqDlg::IDC_ABORT : IDOK); } },
    });

    bool result = false;
    {
      // Images of about 1.6 KB: the file is full after some 40 of them.
      std::optional<FileSizeLimit> full;
      if (c.end == End::DiskFull) {
        full.emplace(64 * 1024);
        ASSERT_TRUE(full->Ok());
      }
      result = W().Record(XAString<char>(path.c_str()));
    }
    const std::vector<MessageBoxRecord> boxes = message_box_take_log();
    ASSERT_FALSE(boxes.empty() && c.end != End::Aborted);
    const std::string outcome = boxes.empty() ? std::string() : boxes.back().text;
    switch (c.end) {
    case End::ReadOnly:
      EXPECT_FALSE(result);
      ASSERT_EQ(boxes.size(), 1u) << "refused before the status window";
      EXPECT_EQ(outcome, path + "\n\nPermission denied");
      EXPECT_EQ(FileBytes(path), kOldShow);
      ExpectShowsFolder({ "gala.nzq" });
      break;
    case End::Aborted:
      EXPECT_TRUE(result);
      EXPECT_EQ(FileBytes(path), kOldShow);
      ExpectShowsFolder({ "gala.nzq" });
      break;
    case End::DestinationBecomesAFolder: {
      EXPECT_FALSE(result);
      EXPECT_EQ(outcome, path + "\n\nPermission denied\n\nThe recording is kept as\n" + unfinished);
      EXPECT_EQ(boxes.back().type & MB_ICONMASK, MB_ICONERROR);
      EXPECT_TRUE(fs::is_directory(path + "/inside"));
      ExpectShowsFolder({ "gala (unfinished).nzq", "gala.nzq" });
      LQuillonStream show;
      EXPECT_TRUE(show.Open(unfinished.c_str())) << show.GetError().GetErrorText().CStr();
      EXPECT_EQ(show.SlotsUsed(), 2);
      break;
    }
    case End::DiskFull: {
      // Either the show was finished with what fitted and replaced the destination, or it is kept
      // beside the destination as it could be written.
      LQuillonStream show;
      const bool replaced = show.Open(path.c_str());
      show.Close(true);
      if (!replaced) {
        EXPECT_EQ(FileBytes(path), kOldShow);
        EXPECT_TRUE(fs::exists(unfinished));
        EXPECT_GT(fs::file_size(unfinished), 32u * 1024);
        EXPECT_NE(outcome.find("\n\nFile too large"), std::string::npos) << outcome;
        EXPECT_NE(outcome.find("\n\nThe recording is kept as\n" + unfinished), std::string::npos) << outcome;
      }
      break;
    }
    }
    ExpectEverythingBack();
  }
  m_extraMoves = 0;
}

TEST_F(LBeamscapeRecordTest, AutoPlaysEveryPassAndEndsTheRecordingWithoutTheStopQuestion)
{
  // One film on output 1, recorded on output 1; the time code is past the script end at once.
  Shape([](DspModel& m) {
    m.target[0] = 0;
    m.present[0] = 1;
    m.scriptEnd = 100;
    m.time = 700;
  });
  ASSERT_TRUE(W().dspClient.SelectDsp(kLoopback, 300));
  const std::string path = m_tree.Path("shows/auto.nzq");
  std::pair<int, int> barRange { -1, -1 };
  message_box_preset_answers({ IDOK });
  m_main.script.Set({
    { "the ready text", [] { return StatusLine() == kReady; }, [] { Press(CRecordNzqDlg::IDC_AUTO); } },
    { "the first pass playing",
      [&] {
        const std::vector<std::string> log = CommandLog();
        return std::find(log.begin(), log.end(), "Play 0") != log.end();
      },
      [&] {
        PBRANGE range {};
        SendMessageA(GetDlgItem(StatusWindow(), CRecordNzqDlg::IDC_PROGRESS), PBM_GETRANGE, TRUE,
                     reinterpret_cast<LPARAM>(&range));
        barRange = { range.iLow, range.iHigh };
        Feed(3);
      } },
  });

  EXPECT_TRUE(W().Record(XAString<char>(path.c_str())));
  EXPECT_EQ(m_main.script.Outcome(), "done");
  EXPECT_EQ(barRange, std::make_pair(0, 100)) << "the bar runs over the DSP's script";
  const std::vector<MessageBoxRecord> boxes = message_box_take_log();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, path + kSucceeded);

  // After the only pass, passes 2 to 16 mute the film; then it goes back to output 1.
  const std::vector<std::string> log = CommandLog();
  const auto played = std::find(log.begin(), log.end(), "Play 0");
  ASSERT_NE(played, log.end());
  std::vector<std::string> expected { "Play 0", "Time", "Stop" };
  for (int pass = 1; pass < 16; ++pass)
    expected.push_back("ReDirect film1 None");
  for (const char* line : { "Break", "S1", "Stop", "ReDirect film1 1", "DspInfo(300,1,7,0)" })
    expected.push_back(line);
  EXPECT_EQ(std::vector<std::string>(played, log.end()), expected);
  EXPECT_TRUE(fs::exists(path));
  ExpectEverythingBack();
}

TEST_F(LBeamscapeRecordTest, AutoWithoutAnOutputFailsAndTheRecordingGoesOn)
{
  ASSERT_TRUE(W().dspClient.SelectDsp(kLoopback, 300));
  const std::string path = m_tree.Path("shows/retry.nzq");
  bool autoEnabledAgain = false;
  std::string lineAfterFailure;
  message_box_preset_answers({ IDOK, IDYES, IDOK });
  m_main.script.Set({
    { "the ready text", [] { return StatusLine() == kReady; }, [] { Press(CRecordNzqDlg::IDC_AUTO); } },
    // The DSP asked for its last output: Start has failed and the failure has been told (the
    // timer fires only when the flow pumps again).
    { "the outputs asked for",
      [this] {
        const std::vector<std::string> log = CommandLog();
        return std::find(log.begin(), log.end(), "DspInfo(100,3,15,0)") != log.end();
      },
      [&] {
        autoEnabledAgain = IsWindowEnabled(GetDlgItem(StatusWindow(), CRecordNzqDlg::IDC_AUTO));
        lineAfterFailure = StatusLine();
        Feed(3);
      } },
    { "the show recorded", [this] { return FedUntilShown(6); }, [] { Press(IDOK); } },
  });

  EXPECT_TRUE(W().Record(XAString<char>(path.c_str())));
  EXPECT_EQ(m_main.script.Outcome(), "done");
  EXPECT_TRUE(autoEnabledAgain);
  EXPECT_EQ(lineAfterFailure, kReady);
  const std::vector<MessageBoxRecord> boxes = message_box_take_log();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].text, path + kAutoFailed);
  EXPECT_EQ(boxes[0].caption, kCaption);
  EXPECT_EQ(boxes[0].type & MB_ICONMASK, MB_ICONERROR);
  EXPECT_EQ(boxes[1].text, kStopQuestion);
  EXPECT_EQ(boxes[2].text, path + kSucceeded);
  EXPECT_TRUE(fs::exists(path)) << "the recording went on";
  // No present output: nothing was redirected, nothing is to be put back.
  for (const std::string& line : CommandLog())
    EXPECT_EQ(line.find("ReDirect"), std::string::npos) << line;
  ExpectEverythingBack();
}

TEST_F(LBeamscapeRecordTest, TheDestinationIsProposedByTheFirstDspAndCancellingRecordsNothing)
{
  struct Case {
    const char* what;
    const char* firstDsp;
    const char* proposed;
  };
  const Case cases[] = {
    { "the DSP names its show", "127.0.0.1", "Gala 2024" },
    { "the DSP cannot be reached", "127.0.0.9", "" },
  };
  for (const Case& c : cases) {
    Select({ c.firstDsp, "127.0.0.2" });
    std::string shown = "(no dialog)";
    std::string title;
    m_main.dialogIdles = 0;
    m_main.onDialogIdle = [&](HWND dialog) {
      char text[MAX_PATH] = {};
      GetWindowTextA(GetDlgItem(dialog, int(FileDialogItem::FileName)), text, MAX_PATH);
      shown = text;
      GetWindowTextA(dialog, text, MAX_PATH);
      title = text;
      EndDialog(dialog, IDCANCEL);
    };
    EXPECT_FALSE(W().OnRecord()) << c.what;
    EXPECT_EQ(shown, c.proposed) << c.what;
    EXPECT_EQ(title, "Select Destination") << c.what;
    EXPECT_TRUE(message_box_take_log().empty()) << c.what;
    EXPECT_FALSE(W().busy);
  }
  m_main.onDialogIdle = nullptr;
  const std::vector<std::string> log = CommandLog();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), "DspInfo(200,0,0,0)");

  // A name chosen: the recording starts there (and is aborted at once).
  Select({ "127.0.0.1", "127.0.0.2" });
  const std::string path = m_tree.Path("shows/chosen.nzq");
  m_main.dialogIdles = 0;
  m_main.onDialogIdle = [&](HWND dialog) {
    SetWindowTextA(GetDlgItem(dialog, int(FileDialogItem::FileName)), path.c_str());
    SendMessageA(dialog, WM_COMMAND, IDOK, 0);
  };
  std::string destination;
  m_main.script.Set({
    { "the ready text", [] { return StatusLine() == kReady; },
      [&] {
        destination = ItemText(StatusWindow(), CRecordNzqDlg::IDC_DESTINATION);
        Press(CRecordNzqDlg::IDC_ABORT);
      } },
  });
  EXPECT_TRUE(W().OnRecord()) << "aborted counts as done";
  EXPECT_EQ(m_main.script.Outcome(), "done");
  EXPECT_EQ(destination, path);
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(LBeamscapeRecordTest, ABusyWindowRecordsNothingAndRefusedKeysAreStillTaken)
{
  const std::string path = OldShow("gala.nzq");
  CCmdUI item;
  item.m_nID = LBeamscapeDsp::IDM_FILE_RECORD;
  auto enabled = [&] {
    item.DoUpdate(&W(), TRUE);
    return item.m_enabled != FALSE;
  };
  EXPECT_TRUE(W().CanRecord());
  EXPECT_TRUE(enabled());

  W().busy = true;
  EXPECT_FALSE(W().CanRecord());
  EXPECT_FALSE(enabled());
  EXPECT_FALSE(W().Record(XAString<char>(path.c_str())));
  EXPECT_FALSE(W().OnRecord());
  EXPECT_TRUE(W().busy) << "the flow that set it still runs";
  // Alt+R refused, and S (with a settings path) refused by the running flow: both taken.
  ui_input_key(VK_MENU, true);
  PumpMessages();
  ASSERT_LT(GetKeyState(VK_MENU), 0);
  EXPECT_TRUE(W().OnSysKey('R', 1, 0));
  ui_input_key(VK_MENU, false);
  PumpMessages();
  set_beamscape_settings_path("Nzq Creator");
  EXPECT_TRUE(W().OnSysKey('S', 1, 0));
  set_beamscape_settings_path(XAString<char>());
  W().busy = false;

  // R without Alt and S without a settings path are the base window's (which takes neither).
  EXPECT_FALSE(W().OnSysKey('R', 1, 0));
  EXPECT_FALSE(W().OnSysKey('S', 1, 0));

  Select({});
  EXPECT_FALSE(W().CanRecord());
  EXPECT_FALSE(enabled());
  // Without a DSP Record tells so and leaves the destination alone.
  EXPECT_FALSE(W().Record(XAString<char>(path.c_str())));
  const std::vector<MessageBoxRecord> boxes = message_box_take_log();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, path + "\n\nNo DSPs selected to record from!");
  EXPECT_EQ(FileBytes(path), kOldShow);
  ExpectShowsFolder({ "gala.nzq" });

  // A destination that cannot be replaced (a folder) is refused before anything is recorded.
  fs::create_directories(m_tree.Path("shows/folder.nzq"));
  const std::string folder = m_tree.Path("shows/folder.nzq");
  EXPECT_FALSE(W().Record(XAString<char>(folder.c_str())));
  const std::vector<MessageBoxRecord> refused = message_box_take_log();
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].text.rfind(folder + "\n\n", 0), 0u) << refused[0].text;
  EXPECT_GT(refused[0].text.size(), folder.size() + 2) << "a reason follows";
  ExpectShowsFolder({ "folder.nzq", "gala.nzq" });

  // A folder that is not there: nothing is made, the reason is told.
  const std::string nowhere = m_tree.Path("missing/show.nzq");
  Select({ "127.0.0.1" });
  EXPECT_FALSE(W().Record(XAString<char>(nowhere.c_str())));
  const std::vector<MessageBoxRecord> missing = message_box_take_log();
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_EQ(missing[0].text.rfind(nowhere + "\n\n", 0), 0u) << missing[0].text;
  EXPECT_GT(missing[0].text.size(), nowhere.size() + 2) << "a reason follows";
  EXPECT_FALSE(fs::exists(m_tree.Path("missing")));
  EXPECT_FALSE(W().busy);
}

TEST(LBeamscapeRenderGuard, NestedGuardsReleaseAtTheOutermostOne)
{
  AMem<LBeamscapeDsp> window;
  ASSERT_NE(window.New<LBeamscapeDsp>(), nullptr);
  {
    LBeamscapeRenderGuard outer(window.Data());
    EXPECT_TRUE(window->renderHeld);
    {
      LBeamscapeRenderGuard inner(window.Data());
      EXPECT_TRUE(window->renderHeld);
    }
    EXPECT_TRUE(window->renderHeld) << "the inner guard found it held";
  }
  EXPECT_FALSE(window->renderHeld);
  LBeamscapeRenderGuard none(nullptr);
}

} // namespace
