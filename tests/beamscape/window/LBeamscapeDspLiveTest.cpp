// The DSP selection of the live window (connections, the stored selection, the selection dialog)
// and the live view's snapshots and overlay texts, with fake DSPs on loopback addresses.
//
// The connection tasks wait on sockets in ticks, so these tests run on the real clock; every
// wait for another thread is bounded (WaitUntil). Only loopback is reachable: the discovery's
// queries go to a sink of the test, and the network layer refuses every other destination.

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "beamscape/window/LBeamscapeDsp.h"
#include "beamscape/dialogs/LSelectDspMultiDialog.h"
#include "beamscape/params/BeamscapeRegistration.h"
#include "platform/ui/core/UiInput.h"
#include "system/modules/LRegistryKey.h"
#include "tests/beamscape/window/BeamscapeTestSupport.h"
#include "tests/beamscape/dialogs/DspSelectionTestSupport.h"
#include "tests/net/FakeDspPreviewPeer.h"

namespace {

const ::testing::Environment* const g_discovery = ::testing::AddGlobalTestEnvironment(new DspDiscoveryOnLoopback);

// The socket layer's timer tasks, started by the connections here, sleep on the process clock
// and are joined by an exit handler: the program must end on the real clock, or they would wait
// for a virtual one that nobody steps.
class RealClockAtExit : public ::testing::Environment {
public:
  void TearDown() override { clock_set_real(); }
};
const ::testing::Environment* const g_realClockAtExit = ::testing::AddGlobalTestEnvironment(new RealClockAtExit);

constexpr const char* kSettingsPath = "Nzq Creator";
constexpr const char* kSelectText = "Please select a DSP to be used!";
// The idle notice of a dialog's modal loop (a menu's is 2).
constexpr WPARAM kIdleOfDialog = 0;

std::vector<XAString<char>> Texts(std::initializer_list<const char*> texts)
{
  std::vector<XAString<char>> out;
  for (const char* t : texts)
    out.emplace_back(t);
  return out;
}

std::vector<std::string> Strings(const HArray<XAString<char>>& names)
{
  std::vector<std::string> out;
  for (int i = 0; i < names.GetSize(); ++i)
    out.emplace_back(names[i].CStr());
  return out;
}

// The stored selection, as the registry holds it ("DSPs" missing: -1).
struct Stored {
  int count { -1 };
  std::vector<std::string> names;
};
Stored ReadStored(int names)
{
  Stored s;
  LRegistryKey key(kSettingsPath, false);
  std::int32_t count = 0;
  if (key.ReadInt("DSPs", count))
    s.count = count;
  for (int i = 0; i < names; ++i) {
    XAString<char> name;
    key.ReadString(XAString<char>::Format("DSP%d", i).CStr(), name);
    s.names.emplace_back(name.CStr());
  }
  return s;
}
void WriteStored(std::int32_t count, std::initializer_list<const char*> names)
{
  LRegistryKey key(kSettingsPath, true);
  key.WriteInt("DSPs", count);
  int i = 0;
  for (const char* name : names)
    key.WriteString(XAString<char>::Format("DSP%d", i++).CStr(), name);
}

void Key(int vk)
{
  ui_input_key(vk, true);
  ui_input_key(vk, false);
}

// A parent whose idle turns of a modal loop run a script (the dialog's owner is this top-level
// window); a script that runs out ends the dialog.
class ScriptedParent : public ParentWindow {
public:
  using Step = std::function<void(HWND dlg)>;
  std::vector<Step> script;
  std::size_t step { 0 };

protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
  {
    if (message != WM_ENTERIDLE || wParam != kIdleOfDialog)
      return ParentWindow::WindowProc(message, wParam, lParam);
    HWND dlg = reinterpret_cast<HWND>(lParam);
    if (step < script.size() && step < kStepBound) {
      script[step++](dlg);
      PostMessageA(dlg, WM_NULL, 0, 0);
    } else {
      EndDialog(dlg, IDABORT);
    }
    return 0;
  }

private:
  static constexpr std::size_t kStepBound = 40;
};

class LBeamscapeDspLiveTest : public testing::Test {
protected:
  void SetUp() override
  {
    m_clockWasVirtual = clock_is_virtual();
    clock_set_real();
    RestoreBuiltIn();
    set_beamscape_settings_path(kSettingsPath);
    WriteStored(0, {});
    ASSERT_NE(m_window.New<LBeamscapeDsp>(), nullptr);
    ASSERT_TRUE(m_dsp1.Open(kLoopback));
    ASSERT_TRUE(m_dsp2.Open(kLoopback + 1, m_dsp1.Port()));
    W().previewClient.SetPort(m_dsp1.Port());
  }
  void TearDown() override
  {
    W().SetDrawFromDsp(false);
    m_window.Clear(); // joins the connection tasks
    RestoreBuiltIn();
    if (m_clockWasVirtual)
      clock_set_virtual(clock_now_us());
  }
  static void RestoreBuiltIn()
  {
    set_beamscape_settings_path(XAString<char>());
    const LBeamscapePars builtIn;
    builtIn.SetAsDefaults();
    builtIn.SendToHandlers(kBeamscapeMaskAll);
  }
  LBeamscapeDsp& W() { return *m_window; }
  bool Set(const std::vector<XAString<char>>& names, bool store, const int* ids = nullptr)
  {
    return W().SetDspList(names.data(), int(names.size()), store, ids);
  }
  // One frame of the live view after an animation step.
  void LiveFrame()
  {
    W().overlayTop.Clear();
    W().frameRendered = false;
    W().DrawLiveFrame();
  }
  int ImagesInSnapshot()
  {
    int n = 0;
    if (W().liveChannels)
      for (int i = 0; i < W().liveChannels->GetSize(); ++i)
        n += (*W().liveChannels)[i].image && (*W().liveChannels)[i].image->Count() > 0 ? 1 : 0;
    return n;
  }

  bool m_clockWasVirtual { false };
  ScriptedParent m_parent;
  FakeDspPreviewPeer m_dsp1;
  FakeDspPreviewPeer m_dsp2;
  AMem<LBeamscapeDsp> m_window;
};

TEST_F(LBeamscapeDspLiveTest, SameDspsInAnotherCaseNeitherReconnectNorWrite)
{
  ASSERT_TRUE(Set(Texts({ "Stage (127.0.0.1)" }), true));
  ASSERT_TRUE(WaitUntil([&] { return m_dsp1.Requests().size() == 1; }));
  EXPECT_EQ(ReadStored(1).count, 1);
  EXPECT_EQ(ReadStored(1).names, std::vector<std::string>({ "Stage (127.0.0.1)" }));
  WriteStored(1, { "written by someone else" });
  // The live view is switched on again by every call, even when nothing else changes.
  W().SetDrawFromDsp(false);

  const AMem<LQuillonConnectionToServer> first = W().previewClient.Server(0);
  ASSERT_TRUE(Set(Texts({ "STAGE (127.0.0.1)" }), true));
  EXPECT_EQ(W().previewClient.ServerCount(), 1);
  EXPECT_EQ(W().previewClient.Server(0).Data(), first.Data());
  EXPECT_EQ(Strings(W().dspNames), std::vector<std::string>({ "Stage (127.0.0.1)" }));
  EXPECT_EQ(ReadStored(1).names, std::vector<std::string>({ "written by someone else" }));
  LBeamscapePars current;
  current.ReadFromHandlers();
  EXPECT_TRUE(current.o_draw_from_dsp);
  EXPECT_TRUE(BeamscapeDefaultPars().o_draw_from_dsp);

  // Another channel mask is another selection: new connections, stored again.
  const int ids[] = { 3 };
  ASSERT_TRUE(Set(Texts({ "STAGE (127.0.0.1)" }), true, ids));
  EXPECT_NE(W().previewClient.Server(0).Data(), first.Data());
  EXPECT_EQ(W().dspIds[0], 3);
  EXPECT_EQ(ReadStored(1).names, std::vector<std::string>({ "STAGE (127.0.0.1)" }));
  ASSERT_TRUE(WaitUntil([&] { return m_dsp1.Requests().size() == 2; }));
  EXPECT_EQ(m_dsp1.Requests()[1].mask, 3u);
}

TEST_F(LBeamscapeDspLiveTest, EmptyNamesAreSkippedAndTheStoredCountIsOfTheNamesKept)
{
  ASSERT_TRUE(Set(Texts({ "127.0.0.1", "", "127.0.0.2" }), true));
  EXPECT_EQ(Strings(W().dspNames), std::vector<std::string>({ "127.0.0.1", "127.0.0.2" }));
  ASSERT_EQ(W().dspIds.GetSize(), 2);
  EXPECT_EQ(W().dspIds[0], -1);
  EXPECT_EQ(W().dspIds[1], -1);
  EXPECT_EQ(W().previewClient.ServerCount(), 2);
  const Stored stored = ReadStored(2);
  EXPECT_EQ(stored.count, 2);
  EXPECT_EQ(stored.names, std::vector<std::string>({ "127.0.0.1", "127.0.0.2" }));

  // Without store nothing is written; an empty selection drops every connection.
  ASSERT_TRUE(Set({}, false));
  EXPECT_EQ(W().dspNames.GetSize(), 0);
  EXPECT_EQ(W().previewClient.ServerCount(), 0);
  EXPECT_EQ(ReadStored(0).count, 2);
}

TEST_F(LBeamscapeDspLiveTest, StoredSelectionIsReadWithoutEmptyNamesAndWithABoundedCount)
{
  struct Case {
    const char* what;
    std::int32_t count;
    std::vector<std::string> expected;
  };
  WriteStored(3, { "127.0.0.1", "", "127.0.0.2" });
  const Case cases[] = {
    { "an empty second name", 3, { "127.0.0.1", "127.0.0.2" } },
    { "fewer than written", 1, { "127.0.0.1" } },
    // A damaged count must not make every start read two billion values.
    { "damaged count", 2000000000, { "127.0.0.1", "127.0.0.2" } },
    { "negative count", -5, {} },
  };
  for (const Case& c : cases) {
    LRegistryKey(kSettingsPath, true).WriteInt("DSPs", c.count);
    EXPECT_TRUE(W().LoadDspList()) << c.what;
    EXPECT_EQ(Strings(W().dspNames), c.expected) << c.what;
    EXPECT_TRUE(W().dspListLoaded);
    EXPECT_EQ(ReadStored(0).count, c.count) << c.what; // loading stores nothing
  }

  set_beamscape_settings_path(XAString<char>());
  W().dspListLoaded = false;
  EXPECT_FALSE(W().LoadDspList());
  EXPECT_FALSE(W().dspListLoaded);
}

TEST_F(LBeamscapeDspLiveTest, StoredSelectionIsAppliedOnceWhenTheWindowFirstBecomesReady)
{
  WriteStored(1, { "127.0.0.1" });
  ASSERT_TRUE(W().CreateAsChild(&m_parent, nullptr));
  pin_driver_libraries(); // the driver stays mapped for the leak check at exit
  EXPECT_TRUE(W().dspListLoaded);
  EXPECT_EQ(Strings(W().dspNames), std::vector<std::string>({ "127.0.0.1" }));
  EXPECT_TRUE(BeamscapeDefaultPars().o_draw_from_dsp); // the live view is on
  ASSERT_TRUE(WaitUntil([&] { return m_dsp1.Requests().size() == 1; }));

  // A new GL window (a new pixel format, full screen) keeps what the user has selected since.
  WriteStored(1, { "127.0.0.2" });
  ASSERT_TRUE(W().RecreateGlWindow());
  EXPECT_EQ(Strings(W().dspNames), std::vector<std::string>({ "127.0.0.1" }));
}

TEST_F(LBeamscapeDspLiveTest, SelectionDialogChoosesRemembersAndCancels)
{
  ASSERT_TRUE(W().CreateAsChild(&m_parent, nullptr));
  pin_driver_libraries(); // the driver stays mapped for the leak check at exit
  ASSERT_TRUE(Set(Texts({ "127.0.0.1" }), true));
  // The live view's frame timer keeps running; frames drawn in software under the sanitizers can
  // take longer than its period, and then the dialog's loop would never be idle for the script.
  W().renderHeld = true;

  // Cancel: the selection and the stored one stay.
  m_parent.script = { [](HWND) { Key(VK_ESCAPE); } };
  m_parent.step = 0;
  EXPECT_FALSE(W().SelectDsps(true));
  EXPECT_EQ(m_parent.step, 1u);
  EXPECT_FALSE(W().busy);
  EXPECT_EQ(Strings(W().dspNames), std::vector<std::string>({ "127.0.0.1" }));

  // The current selection is offered; a typed address is added and remembered (the box starts
  // checked).
  std::vector<std::string> offered;
  bool busyInside = false;
  int guardsInside = 0;
  bool rememberShown = false;
  m_parent.script = {
    [&](HWND dlg) {
      offered = Rows(GetDlgItem(dlg, LSelectDspMultiDialog::kSelectedListId));
      busyInside = W().busy;
      guardsInside = W().cursorHideSuspend;
      rememberShown = IsWindowVisible(GetDlgItem(dlg, LSelectDspMultiDialog::kRememberId)) != FALSE;
      EXPECT_EQ(SendMessageA(GetDlgItem(dlg, LSelectDspMultiDialog::kRememberId), BM_GETCHECK, 0, 0), BST_CHECKED);
      SetDlgItemTextA(dlg, LSelectDspMultiDialog::kNameEditId, "127.0.0.2");
      SetFocus(GetDlgItem(dlg, LSelectDspMultiDialog::kNameEditId));
      Key(VK_RETURN); // Enter in the edit adds
    },
    [](HWND dlg) {
      SetFocus(GetDlgItem(dlg, IDOK));
      Key(VK_RETURN);
    },
  };
  m_parent.step = 0;
  EXPECT_TRUE(W().SelectDsps(true));
  EXPECT_EQ(offered, std::vector<std::string>({ "127.0.0.1" }));
  EXPECT_TRUE(busyInside);
  EXPECT_EQ(guardsInside, 1);
  EXPECT_TRUE(rememberShown);
  EXPECT_FALSE(W().busy);
  EXPECT_EQ(W().cursorHideSuspend, 0);
  EXPECT_EQ(Strings(W().dspNames), std::vector<std::string>({ "127.0.0.1", "127.0.0.2" }));
  EXPECT_EQ(ReadStored(2).count, 2);
  EXPECT_EQ(ReadStored(2).names, std::vector<std::string>({ "127.0.0.1", "127.0.0.2" }));

  // Without the offer the box is hidden and nothing is stored.
  m_parent.script = {
    [&](HWND dlg) {
      rememberShown = IsWindowVisible(GetDlgItem(dlg, LSelectDspMultiDialog::kRememberId)) != FALSE;
      SendMessageA(GetDlgItem(dlg, LSelectDspMultiDialog::kSelectedListId), LB_SETCURSEL, 1, 0);
      SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(LSelectDspMultiDialog::kRemoveId, BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(dlg, LSelectDspMultiDialog::kRemoveId)));
      SetFocus(GetDlgItem(dlg, IDOK));
      SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dlg, IDOK)));
    },
  };
  m_parent.step = 0;
  EXPECT_TRUE(W().SelectDsps(false));
  EXPECT_FALSE(rememberShown);
  EXPECT_EQ(Strings(W().dspNames), std::vector<std::string>({ "127.0.0.1" }));
  EXPECT_EQ(ReadStored(2).count, 2);

  // While a modal command runs the dialog does not open.
  W().busy = true;
  m_parent.step = 0;
  EXPECT_FALSE(W().SelectDsps(true));
  EXPECT_EQ(m_parent.step, 0u);
  W().busy = false;
}

TEST_F(LBeamscapeDspLiveTest, TwoLoopbackDspsReachTheLiveSnapshotUnlessTheViewIsHeld)
{
  ASSERT_TRUE(Set(Texts({ "127.0.0.1", "127.0.0.2" }), false));
  ASSERT_TRUE(WaitUntil([&] { return m_dsp1.Requests().size() == 1 && m_dsp2.Requests().size() == 1; }));
  EXPECT_EQ(m_dsp1.Requests()[0].mask, 0xFFFFFFFFu); // no mask given: every channel
  EXPECT_EQ(m_dsp2.Requests()[0].mask, 0xFFFFFFFFu);

  LChannelParams params;
  params.SetDefaults(true);
  params.frameRate = 50;
  m_dsp1.Send(FakeDspPreviewPeer::Params(0, 0, params));
  m_dsp1.Send(FakeDspPreviewPeer::Image(0, 1, 1, { 0x00112233, 0x00445566 }));
  m_dsp1.Send(FakeDspPreviewPeer::ChangeNotice());
  m_dsp2.Send(FakeDspPreviewPeer::Image(2, 1, 1, { 0x00ABCDEF, 0x00FEDCBA, 0x00010203 }));
  m_dsp2.Send(FakeDspPreviewPeer::ChangeNotice());
  ASSERT_TRUE(WaitUntil([&] {
    LiveFrame();
    return ImagesInSnapshot() == 2;
  }));
  EXPECT_TRUE(W().overlayTop.IsEmpty()) << W().overlayTop.CStr();
  EXPECT_GE(W().liveFrames, 1);
  EXPECT_EQ(W().liveBytes, (2 + 3) * 4);
  std::vector<int> counts;
  for (int i = 0; i < W().liveChannels->GetSize(); ++i)
    if ((*W().liveChannels)[i].image)
      counts.push_back((*W().liveChannels)[i].image->Count());
  std::sort(counts.begin(), counts.end());
  EXPECT_EQ(counts, std::vector<int>({ 2, 3 }));

  // A frame drawn again without an animation step takes no new snapshot.
  const AMem<LChannelStateList> shown = W().liveChannels;
  const int frames = W().liveFrames;
  W().frameRendered = true;
  W().DrawLiveFrame();
  EXPECT_EQ(W().liveChannels.Data(), shown.Data());

  // Held: the view keeps the last snapshot while the DSPs go on sending.
  W().pars.o_draw_hold = true;
  m_dsp1.Send(FakeDspPreviewPeer::Image(0, 2, 2, { 0x00778899 }));
  m_dsp1.Send(FakeDspPreviewPeer::ChangeNotice());
  ASSERT_TRUE(WaitUntil([&] { return !(W().previewClient.GetChannelParams() == shown); }));
  LiveFrame();
  EXPECT_EQ(W().liveChannels.Data(), shown.Data());
  EXPECT_EQ(W().liveFrames, frames);

  W().pars.o_draw_hold = false;
  LiveFrame();
  EXPECT_NE(W().liveChannels.Data(), shown.Data());
  EXPECT_EQ(W().liveFrames, frames + 1);
  EXPECT_EQ(ImagesInSnapshot(), 2);
}

TEST_F(LBeamscapeDspLiveTest, AnUnreachableDspPutsTheClientsErrorIntoTheTopText)
{
  // Nothing listens on 127.0.0.3.
  ASSERT_TRUE(Set(Texts({ "127.0.0.3" }), false));
  ASSERT_TRUE(WaitUntil([&] {
    LiveFrame();
    return !W().overlayTop.IsEmpty();
  }));
  EXPECT_STREQ(W().overlayTop.CStr(), "Cannot connect to \"127.0.0.3\"!");
  EXPECT_STREQ(W().clientError.CStr(), "Cannot connect to \"127.0.0.3\"!");

  // The error stays on screen while frames are drawn again without a step, and goes on a line of
  // its own under what the frame already says.
  W().overlayTop = "Other text";
  W().frameRendered = true;
  W().DrawLiveFrame();
  EXPECT_STREQ(W().overlayTop.CStr(), "Other text\nCannot connect to \"127.0.0.3\"!");

  // While an AVI is written the live view adds nothing.
  W().overlayTop.Clear();
  W().writingAvi = true;
  W().DrawLiveFrame();
  EXPECT_TRUE(W().overlayTop.IsEmpty());
  W().writingAvi = false;
}

TEST_F(LBeamscapeDspLiveTest, WithoutADspTheViewAsksForOneUnlessAModalFlowRuns)
{
  struct Case {
    const char* what;
    const char* before;
    bool busy;
    bool writingAvi;
    const char* after;
  };
  const std::string below = std::string("Top\n") + kSelectText;
  const Case cases[] = {
    { "nothing else", "", false, false, kSelectText },
    { "under another line", "Top", false, false, below.c_str() },
    { "a modal flow runs", "", true, false, "" },
    { "an AVI is written", "", false, true, "" },
  };
  for (const Case& c : cases) {
    W().overlayTop = c.before;
    W().busy = c.busy;
    W().writingAvi = c.writingAvi;
    W().frameRendered = false;
    W().DrawLiveFrame();
    EXPECT_STREQ(W().overlayTop.CStr(), c.after) << c.what;
  }
  W().busy = W().writingAvi = false;
  EXPECT_FALSE(W().liveChannels && W().liveChannels->GetSize() > 0);
}

} // namespace
