// The Save AVI window driven headless: the frame rate and the video option fields as typed,
// the compressor's own and the stored options, the idle and running looks with their two
// remembered positions, the requests and the abort question. Also the speed estimate of the
// Write AVI run.

#include "production/LSaveAviDlg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "media/sound/WaveFormatFunctions.h"
#include "platform/base/Clock.h"
#include "platform/base/Threads.h"
#include "platform/registry/RegistryStore.h"
#include "platform/ui/backend/headless/HeadlessBackend.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/core/UiCompose.h"
#include "platform/ui/core/UiInput.h"
#include "platform/ui/core/WinCtrl.h"
#include "platform/video/IcmTestCompressors.h"
#include "production/LAviSpeedEstimate.h"
#include "production/ProductionResources.h"
#include "system/modules/LRegistryKey.h"
#include "tests/media/sound/SoundTestFiles.h"

namespace {

// The fixture registers both handlers before a window exists. kMotion carries quality, temporal
// and crunch flags, so the option fields become usable when it is chosen. kPlain has no flags,
// which gives the case of a compressor with nothing to set.
constexpr FOURCC kMotion = make_fourcc('T', 'M', 'J', 'P');
constexpr FOURCC kPlain = make_fourcc('T', 'P', 'L', 'N');
// Open hands this base to the window and Stored reads below the same base. If the two differed,
// Stored would find no entry and return -99999.
constexpr const char* kBase = "Nzq Creator";

IcTestCompressor Compressor(FOURCC handler, const char16_t* description, DWORD flags)
{
  IcTestCompressor c;
  c.handler = handler;
  c.name = u"Test";
  c.description = description;
  c.flags = flags;
  // Quality is counted in hundredths of a percent, so 7500 appears as 75 in the field and as
  // position 7500 on the slider. The key frame interval of 25 is what the field shows when no
  // stored interval applies.
  c.defaultQuality = 7500;
  c.defaultKeyFrameInterval = 25;
  return c;
}

// The window, with the compressors' own windows cancelled as soon as they wait for input.
class TestAviDlg : public LSaveAviDlg {
public:
  // Titles of the compressor windows that were cancelled, one entry for each. The test of
  // Configure and About counts them to see that both buttons really opened a window.
  std::vector<std::string> ownedWindows;

  // A modal dialog sends WM_ENTERIDLE to its owner once its queue is empty, with its own handle in
  // lParam. Ending the dialog at that moment lets the click that opened it return; otherwise the
  // modal loop would wait for input that no test sends. Messages without a handle go on to the
  // base class.
  BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override
  {
    if (message == WM_ENTERIDLE && lParam) {
      HWND window = reinterpret_cast<HWND>(lParam);
      char title[256] = {};
      GetWindowTextA(window, title, int(sizeof(title)));
      ownedWindows.push_back(title);
      ::EndDialog(window, IDCANCEL);
      *result = 0;
      return TRUE;
    }
    return LSaveAviDlg::OnWndMsg(message, wParam, lParam, result);
  }
};

class LSaveAviDlgTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_NE(ui_use_headless(), nullptr);
    // The virtual clock starts one second after the current reading, so time does not step back at
    // the switch. Click moves it on by a further second each time.
    clock_set_virtual(clock_now_us() + 1'000'000);
    ui_input_reset();
    message_box_take_log();
    // The directory is set first and the loaded settings are dropped after it, so the window reads
    // from this test's own temporary directory and not from values an earlier test left in memory.
    setenv("NZQ_REGISTRY_DIR", m_dir.Path("settings").c_str(), 1);
    RegistryStore::Instance().ForgetLoaded();
    m_owner.CreateEx(0, nullptr, "main", WS_POPUP | WS_VISIBLE, 0, 0, 1024, 768, nullptr, nullptr);
    ASSERT_NE(m_owner.m_hWnd, nullptr);
  }
  void TearDown() override
  {
    // The window goes before its owner. Destroying an owner also destroys the windows it owns,
    // which would take the window away from under its C++ object.
    m_dialog.reset();
    // GoogleTest runs TearDown even if an assertion in SetUp failed, so the owner may not have
    // been created.
    if (m_owner.m_hWnd)
      m_owner.DestroyWindow();
    Pump();
    // Answers a test preset but did not use up would otherwise be given to the message boxes of
    // the next test.
    message_box_preset_answers({});
    RegistryStore::Instance().ForgetLoaded();
    unsetenv("NZQ_REGISTRY_DIR");
    clock_set_real();
  }

  // A new window set up as the flow does before it creates it.
  void Open(const AVICOMPRESSOPTIONS* options = nullptr, bool sound = false)
  {
    // The assignment builds the new window object before it destroys an old one. Tests that open a
    // second window therefore reset m_dialog first, so that two windows never exist side by side.
    m_dialog = std::make_unique<TestAviDlg>();
    m_dialog->SetRegistryBase(kBase);
    m_dialog->SetFrameRate(25.0f);
    if (options)
      m_dialog->SetCompressOptions(*options);
    // Without this block the window has no source sound, and its format lists stay empty and
    // disabled. The values are set before Create, like the frame rate and the options above, so
    // the window comes up with them.
    if (sound) {
      WAVEFORMATEX pcm;
      WaveFormatSetPcm(&pcm, 44100, 2, 16);
      m_dialog->SetSourceFormat(&pcm, 128000);
      m_dialog->SetAudioChoice(nullptr, 0, nullptr, "");
    }
    ASSERT_TRUE(m_dialog->Create(IDD_SAVE_AVI, &m_owner));
    Pump();
  }

  // Handles queued messages until none is left. As in an MFC message loop, each message is first
  // offered to the target window and then to its parents through PreTranslateMessage, and is
  // dispatched only if none of them took it. The limit of 10000 ends the loop even if a handler
  // keeps posting new messages. A quit message is removed like the others and does not stop it.
  static void Pump()
  {
    MSG msg;
    for (int n = 0; n < 10000 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++n) {
      bool taken = false;
      for (HWND h = msg.hwnd; h && !taken; h = GetParent(h))
        if (CWnd* w = CWnd::FromHandlePermanent(h))
          taken = w->PreTranslateMessage(&msg) != FALSE;
      if (!taken) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
    }
  }

  HWND Dialog() const { return m_dialog->m_hWnd; }
  HWND Item(int id) const { return GetDlgItem(Dialog(), id); }
  std::string ItemText(int id) const
  {
    char text[512] = {};
    GetWindowTextA(Item(id), text, int(sizeof(text)));
    return text;
  }
  bool Enabled(int id) const { return IsWindowEnabled(Item(id)) != FALSE; }
  bool Checked(int id) const { return IsDlgButtonChecked(Dialog(), id) != 0; }
  // Press and release are queued together and then pumped. A modifier is held by calling
  // ui_input_key directly before and after Key, as Type does with Shift to select up to the end of
  // the field.
  static void Key(int vk)
  {
    ui_input_key(vk, true);
    ui_input_key(vk, false);
    Pump();
  }
  void Click(int id) const
  {
    // Far enough from the last click not to make a double click of it.
    clock_advance_us(1'000'000);
    RECT r;
    GetClientRect(Item(id), &r);
    // A quarter of the width from the left and half the height: a control of 80 by 20 is hit at
    // (20, 10). In a combo box with a text field this lands in the text and not on the arrow at
    // the right end.
    POINT p { r.right / 4, r.bottom / 2 };
    ClientToScreen(Item(id), &p);
    ui_input_mouse_button(UiMouseButton::Left, true, p);
    // The press is handled before the release is queued, so the button has seen the mouse go down
    // by the time it comes up.
    Pump();
    ui_input_mouse_button(UiMouseButton::Left, false, p);
    Pump();
  }
  // Replaces a field's text as typed, then leaves the field with Tab.
  void Type(int id, const std::string& text) const
  {
    Click(id);
    Key(VK_HOME);
    ui_input_key(VK_SHIFT, true);
    Key(VK_END);
    ui_input_key(VK_SHIFT, false);
    Key(VK_DELETE);
    // Characters become virtual key codes. Digits share their ASCII code, but a lower-case letter
    // must be moved to upper case: 'f' is 102, which as a key is the 6 of the number pad, while
    // 102 - 97 + 65 = 70 is the F key. A period is 46, the code of Delete, hence VK_OEM_PERIOD.
    for (char c : text)
      Key(c == '.' ? int(VK_OEM_PERIOD) : (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : int(c));
    // Leaving the field makes the window bring the text into its final form. Until then the typed
    // text stands, as the frame rate test shows with "240".
    Key(VK_TAB);
  }
  // Selects the codec list's entry of that name with the keyboard.
  void SelectCodec(const std::string& name) const
  {
    // The index comes from the dialog's own list, the selection from the keyboard: Home goes to
    // the first entry, then Down is pressed index times, so index 2 takes two presses. The last
    // assertion catches a combo box whose order differs from Codecs().
    const auto& codecs = m_dialog->Lists().Codecs();
    int index = -1;
    for (int i = 0; i < codecs.GetSize(); ++i)
      if (name == codecs[i].name.CStr())
        index = i;
    ASSERT_GE(index, 0) << name;
    SetFocus(Item(LSaveAviDlg::IDC_CODEC));
    Key(VK_HOME);
    for (int i = 0; i < index; ++i)
      Key(VK_DOWN);
    ASSERT_EQ(SendMessageA(Item(LSaveAviDlg::IDC_CODEC), CB_GETCURSEL, 0, 0), index);
  }
  RECT WindowRect() const
  {
    RECT r;
    GetWindowRect(Dialog(), &r);
    return r;
  }
  // The desktop moves the window, as a user's drag does.
  void MoveByUser(int left, int top) const
  {
    // Only the position changes. A window from (10, 20) to (410, 320) moved to (100, 50) ends at
    // (500, 350), still 400 by 300.
    const RECT r = WindowRect();
    ui_input_native_rect(Dialog(), RECT { left, top, left + r.right - r.left, top + r.bottom - r.top });
    Pump();
  }
  static std::int32_t Stored(const char* name)
  {
    // Dropping the loaded settings makes the key read what was really stored. A missing entry
    // gives -99999, a position no test uses, so it cannot pass for a stored one.
    RegistryStore::Instance().ForgetLoaded();
    LRegistryKey key((std::string(kBase) + "\\SaveAviDlg").c_str(), false);
    std::int32_t v = -99999;
    return key.ReadInt(name, v) ? v : -99999;
  }
  void SaveScreenshot(const char* name) const
  {
    Pump();
    std::vector<std::uint32_t> pixels;
    int width = 0, height = 0;
    // The window is composed and checked on every run; a picture is written only when the
    // environment names a directory for it.
    ASSERT_TRUE(ui_compose_window(Dialog(), pixels, width, height));
    if (const char* dir = std::getenv("NZQ_SCREENSHOT_DIR")) {
      std::ofstream out(std::string(dir) + "/" + name + ".ppm", std::ios::binary);
      out << "P6\n" << width << " " << height << "\n255\n";
      // The file is a binary PPM, which wants three bytes per pixel in the order red, green, blue.
      // A pixel of 0xFF8000 is written as FF, 80, 00, and its top byte is dropped.
      for (std::uint32_t p : pixels)
        out << char((p >> 16) & 0xFF) << char((p >> 8) & 0xFF) << char(p & 0xFF);
    }
  }

  // Members are destroyed in reverse order, so the directory, declared first, outlives the
  // compressors, the owner and the dialog.
  soundtest::TempDir m_dir;
  // Installed before the window exists and removed after it is gone.
  IcTestCompressorScope m_compressors { { Compressor(kMotion, u"Test Motion Codec", VIDCF_QUALITY | VIDCF_TEMPORAL | VIDCF_CRUNCH),
                                          Compressor(kPlain, u"Test Plain Codec", 0) } };
  CWnd m_owner;
  std::unique_ptr<TestAviDlg> m_dialog;
};

TEST_F(LSaveAviDlgTest, FrameRateIsClampedAndShownInItsShortestForm)
{
  Open();
  char caption[64] = {};
  GetWindowTextA(Dialog(), caption, int(sizeof(caption)));
  EXPECT_STREQ(caption, "Save AVI");
  EXPECT_TRUE(IsWindowVisible(Dialog()));
  EXPECT_EQ(ItemText(LSaveAviDlg::IDC_FRAME_RATE), "25");
  EXPECT_EQ(SendMessageA(Item(LSaveAviDlg::IDC_FRAME_RATE), CB_GETCOUNT, 0, 0), 9);

  // The rows build on each other. "fast" holds no number, so it keeps the 29.97 of the row before
  // it, and the last row leaves 24 in the field for the typing check below. 0 and 500 are brought
  // to the limits 0.01 and 120.
  const struct {
    const char* typed;
    float rate;
    const char* shown;
  } cases[] = {
    { "0", 0.01f, "0.01" }, { "500", 120.0f, "120" }, { "12.5", 12.5f, "12.5" },
    { "29.97", 29.97f, "29.97" }, { "fast", 29.97f, "29.97" }, { "24", 24.0f, "24" },
  };
  for (const auto& c : cases) {
    Type(LSaveAviDlg::IDC_FRAME_RATE, c.typed);
    EXPECT_FLOAT_EQ(m_dialog->FrameRate(), c.rate) << c.typed;
    EXPECT_EQ(ItemText(LSaveAviDlg::IDC_FRAME_RATE), c.shown) << c.typed;
  }
  // While typing the rate follows without the text being rewritten.
  SetFocus(Item(LSaveAviDlg::IDC_FRAME_RATE));
  // With the cursor at the end, typing 0 turns "24" into "240". The rate is limited to 120 at
  // once, but the text waits until the field is left.
  Key(VK_END);
  Key('0');
  EXPECT_FLOAT_EQ(m_dialog->FrameRate(), 120.0f);
  EXPECT_EQ(ItemText(LSaveAviDlg::IDC_FRAME_RATE), "240");
  // A rate set by the program, unlike one being typed, replaces the text at once, even while the
  // field has the focus.
  m_dialog->SetFrameRate(29.97f);
  EXPECT_EQ(ItemText(LSaveAviDlg::IDC_FRAME_RATE), "29.97");
}

// The frame-rate list opens on the rate its field shows and the arrows go on from there: 25
// shown, Alt+Down highlights 25, and Down, Down, Tab choose 30; closed, Down from 15 gives 20; a
// rate the list lacks steps to its neighbours (12.5: Up 12, Down 15) and stays shown meanwhile.
TEST_F(LSaveAviDlgTest, FrameRateListStartsAtTheRateShown)
{
  Open();
  HWND rates = Item(LSaveAviDlg::IDC_FRAME_RATE);
  // Reads the row selected in the list and not the text field, since the two differ while the list
  // is open. No selection gives a negative row and so an empty string.
  const auto highlighted = [&] {
    const LRESULT row = SendMessageA(rates, CB_GETCURSEL, 0, 0);
    char text[32] = {};
    if (row >= 0)
      SendMessageA(rates, CB_GETLBTEXT, WPARAM(row), reinterpret_cast<LPARAM>(text));
    return std::string(text);
  };
  SetFocus(rates);
  // Alt has to be down while Down is handled, because that combination opens the list. It is
  // released before the next Down keys so that they move through the rows.
  ui_input_key(VK_MENU, true);
  Key(VK_DOWN);
  ui_input_key(VK_MENU, false);
  Pump();
  ASSERT_TRUE(SendMessageA(rates, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(highlighted(), "25");
  Key(VK_DOWN);
  Key(VK_DOWN);
  EXPECT_EQ(ItemText(LSaveAviDlg::IDC_FRAME_RATE), "25") << "the field keeps its rate until one is chosen";
  Key(VK_TAB);
  EXPECT_FALSE(SendMessageA(rates, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(ItemText(LSaveAviDlg::IDC_FRAME_RATE), "30");
  EXPECT_FLOAT_EQ(m_dialog->FrameRate(), 30.0f);

  const struct {
    float shown;
    int key;
    const char* chosen;
  } steps[] = { { 15.0f, VK_DOWN, "20" }, { 15.0f, VK_UP, "12" }, { 12.5f, VK_UP, "12" }, { 12.5f, VK_DOWN, "15" } };
  // Here the list is closed, so one arrow key chooses a rate directly. Each row sets its own
  // starting rate and does not depend on the one before.
  for (const auto& step : steps) {
    m_dialog->SetFrameRate(step.shown);
    SetFocus(rates);
    Key(step.key);
    EXPECT_EQ(ItemText(LSaveAviDlg::IDC_FRAME_RATE), step.chosen) << step.shown;
    EXPECT_FLOAT_EQ(m_dialog->FrameRate(), float(std::atof(step.chosen))) << step.shown;
  }
}

TEST_F(LSaveAviDlgTest, VideoOptionFieldsKeepTheirUnits)
{
  Open();
  EXPECT_EQ(ItemText(LSaveAviDlg::IDC_CODEC), "<Uncompressed DIB>");
  for (int id : { LSaveAviDlg::IDC_KEYFRAMES, LSaveAviDlg::IDC_KEYFRAME_EDIT, LSaveAviDlg::IDC_DATARATE,
                  LSaveAviDlg::IDC_DATARATE_EDIT, LSaveAviDlg::IDC_QUALITY_EDIT, LSaveAviDlg::IDC_QUALITY_SLIDER,
                  LSaveAviDlg::IDC_CONFIGURE, LSaveAviDlg::IDC_ABOUT }) {
    EXPECT_FALSE(Enabled(id)) << id;
    // The excluded controls are check boxes, buttons and the slider, which hold no value as text.
    // The three edit fields that remain must be empty.
    if (id != LSaveAviDlg::IDC_KEYFRAMES && id != LSaveAviDlg::IDC_DATARATE && id != LSaveAviDlg::IDC_QUALITY_SLIDER &&
        id != LSaveAviDlg::IDC_CONFIGURE && id != LSaveAviDlg::IDC_ABOUT) {
      EXPECT_EQ(ItemText(id), "") << id;
    }
  }
  EXPECT_EQ(m_dialog->CompressOptions().fccType, 0u);
  EXPECT_EQ(m_dialog->CompressOptions().fccHandler, LSaveAviLists::kDibHandler);
  EXPECT_TRUE(m_dialog->CompressOptions().IsValid());

  // A compressor's own defaults.
  SelectCodec("Test Motion Codec");
  EXPECT_EQ(ItemText(LSaveAviDlg::IDC_CODEC), "Test Motion Codec");
  EXPECT_EQ(ItemText(LSaveAviDlg::IDC_KEYFRAME_EDIT), "25");
  EXPECT_EQ(ItemText(LSaveAviDlg::IDC_QUALITY_EDIT), "75");
  EXPECT_EQ(SendMessageA(Item(LSaveAviDlg::IDC_QUALITY_SLIDER), TBM_GETPOS, 0, 0), 7500);
  EXPECT_EQ(ItemText(LSaveAviDlg::IDC_DATARATE_EDIT), "0");
  EXPECT_FALSE(Checked(LSaveAviDlg::IDC_KEYFRAMES));
  EXPECT_FALSE(Checked(LSaveAviDlg::IDC_DATARATE));
  for (int id : { LSaveAviDlg::IDC_KEYFRAMES, LSaveAviDlg::IDC_DATARATE_EDIT, LSaveAviDlg::IDC_QUALITY_SLIDER,
                  LSaveAviDlg::IDC_CONFIGURE, LSaveAviDlg::IDC_ABOUT })
    EXPECT_TRUE(Enabled(id)) << id;
  // A reference to the dialog's own options, so the checks further down see each later change
  // without asking for them again. It may be used only as long as this dialog lives.
  const LAviCompressOptions& options = m_dialog->CompressOptions();
  EXPECT_EQ(options.fccHandler, kMotion);
  EXPECT_EQ(options.dwQuality, 7500u);
  EXPECT_EQ(options.dwFlags & (AVICOMPRESSF_KEYFRAMES | AVICOMPRESSF_DATARATE), 0u);

  // Tabbing through the fields leaves them as they were: 0 kbit/s stays 0, not 1.
  SetFocus(Item(LSaveAviDlg::IDC_KEYFRAME_EDIT));
  Key(VK_TAB);
  Key(VK_TAB);
  EXPECT_EQ(GetFocus(), Item(LSaveAviDlg::IDC_DATARATE_EDIT));
  Key(VK_TAB);
  EXPECT_EQ(ItemText(LSaveAviDlg::IDC_DATARATE_EDIT), "0");
  EXPECT_EQ(m_dialog->DataRate(), 0);
  EXPECT_EQ(ItemText(LSaveAviDlg::IDC_KEYFRAME_EDIT), "25");

  // Data rate in kbit/s of 1024 bits, bounded so that the bytes fit 32 bits.
  Type(LSaveAviDlg::IDC_DATARATE_EDIT, "1000");
  EXPECT_EQ(m_dialog->DataRate(), 128000);
  EXPECT_EQ(options.dwFlags & AVICOMPRESSF_DATARATE, 0u) << "the box is not ticked";
  Click(LSaveAviDlg::IDC_DATARATE);
  EXPECT_NE(options.dwFlags & AVICOMPRESSF_DATARATE, 0u);
  EXPECT_EQ(options.dwBytesPerSecond, 128000u);
  // One kbit/s is 128 bytes, and 16777215 * 128 = 2147483520 is the largest such product that fits
  // a signed 32-bit number. One step more would be 2147483648.
  Type(LSaveAviDlg::IDC_DATARATE_EDIT, "2147483647");
  EXPECT_EQ(m_dialog->DataRate(), 2147483520);
  EXPECT_EQ(ItemText(LSaveAviDlg::IDC_DATARATE_EDIT), "16777215");
  // A typed 0 is raised to 1 kbit/s, which is 128 bytes. This differs from the 0 above, which was
  // never edited and so stayed when Tab passed through.
  Type(LSaveAviDlg::IDC_DATARATE_EDIT, "0");
  EXPECT_EQ(m_dialog->DataRate(), 128);
  EXPECT_EQ(ItemText(LSaveAviDlg::IDC_DATARATE_EDIT), "1");

  // Quality in percent, kept in hundredths.
  Type(LSaveAviDlg::IDC_QUALITY_EDIT, "76");
  EXPECT_EQ(m_dialog->Quality(), 7600);
  EXPECT_EQ(options.dwQuality, 7600u);
  EXPECT_EQ(SendMessageA(Item(LSaveAviDlg::IDC_QUALITY_SLIDER), TBM_GETPOS, 0, 0), 7600);
  Type(LSaveAviDlg::IDC_QUALITY_EDIT, "x");
  EXPECT_EQ(m_dialog->Quality(), 7600) << "text without a number leaves the value";
  EXPECT_EQ(ItemText(LSaveAviDlg::IDC_QUALITY_EDIT), "76");
  SetFocus(Item(LSaveAviDlg::IDC_QUALITY_SLIDER));
  Key(VK_HOME);
  EXPECT_EQ(m_dialog->Quality(), 0);
  EXPECT_EQ(ItemText(LSaveAviDlg::IDC_QUALITY_EDIT), "0");

  // Key frames: ticking the box with an empty field fills it with the interval.
  Type(LSaveAviDlg::IDC_KEYFRAME_EDIT, "");
  Click(LSaveAviDlg::IDC_KEYFRAMES);
  EXPECT_EQ(ItemText(LSaveAviDlg::IDC_KEYFRAME_EDIT), "25");
  EXPECT_NE(options.dwFlags & AVICOMPRESSF_KEYFRAMES, 0u);
  EXPECT_EQ(options.dwKeyFrameEvery, 25u);
  Type(LSaveAviDlg::IDC_KEYFRAME_EDIT, "0");
  EXPECT_EQ(m_dialog->KeyFrameEvery(), 1);

  // A compressor without options, and the uncompressed frames: nothing to set.
  SelectCodec("Test Plain Codec");
  for (int id : { LSaveAviDlg::IDC_KEYFRAMES, LSaveAviDlg::IDC_QUALITY_EDIT, LSaveAviDlg::IDC_DATARATE_EDIT,
                  LSaveAviDlg::IDC_CONFIGURE })
    EXPECT_FALSE(Enabled(id)) << id;
  EXPECT_TRUE(Enabled(LSaveAviDlg::IDC_ABOUT));
  // Going back to uncompressed frames also clears the key frame and data rate flags and the
  // quality, although both boxes had been ticked for the motion codec.
  SelectCodec("<Uncompressed DIB>");
  EXPECT_EQ(ItemText(LSaveAviDlg::IDC_QUALITY_EDIT), "");
  EXPECT_EQ(ItemText(LSaveAviDlg::IDC_KEYFRAME_EDIT), "");
  EXPECT_FALSE(Enabled(LSaveAviDlg::IDC_ABOUT));
  EXPECT_EQ(options.fccType, 0u);
  EXPECT_EQ(options.fccHandler, LSaveAviLists::kDibHandler);
  EXPECT_EQ(options.dwFlags & (AVICOMPRESSF_KEYFRAMES | AVICOMPRESSF_DATARATE), 0u);
  EXPECT_EQ(options.dwQuality, 0u);
}

// A stored value counts only with its flag. In the first row 128000 bytes are 1000 kbit/s and
// quality 7550 is shown as 76. In the second, 100 bytes are less than one kbit/s and shown as 1,
// and without the key frame flag the stored 7 gives way to the compressor's 25. In the third the
// data rate flag is missing too, so the field shows 0.
TEST_F(LSaveAviDlgTest, StoredOptionsOfTheCompressorAreShownInsteadOfItsDefaults)
{
  const struct {
    DWORD flags;
    DWORD bytesPerSecond;
    DWORD quality;
    bool keyFrames;
    const char* keyFrameText;
    bool dataRate;
    const char* dataRateText;
    const char* qualityText;
  } cases[] = {
    { AVICOMPRESSF_KEYFRAMES | AVICOMPRESSF_DATARATE, 128000, 7550, true, "7", true, "1000", "76" },
    { AVICOMPRESSF_DATARATE, 100, 4949, false, "25", true, "1", "49" },
    { 0, 100, 10000, false, "25", false, "0", "100" },
  };
  for (const auto& c : cases) {
    LAviCompressOptions stored;
    stored.SetHandler(streamtypeVIDEO, kMotion);
    // The flags are added to those SetHandler may have set, which is why the comparison below
    // masks out all but the two flags under test.
    stored.dwFlags |= c.flags;
    stored.dwKeyFrameEvery = 7;
    stored.dwBytesPerSecond = c.bytesPerSecond;
    stored.dwQuality = c.quality;
    Open(&stored);
    EXPECT_EQ(ItemText(LSaveAviDlg::IDC_CODEC), "Test Motion Codec");
    EXPECT_EQ(Checked(LSaveAviDlg::IDC_KEYFRAMES), c.keyFrames);
    EXPECT_EQ(ItemText(LSaveAviDlg::IDC_KEYFRAME_EDIT), c.keyFrameText);
    EXPECT_EQ(Checked(LSaveAviDlg::IDC_DATARATE), c.dataRate);
    EXPECT_EQ(ItemText(LSaveAviDlg::IDC_DATARATE_EDIT), c.dataRateText);
    EXPECT_EQ(ItemText(LSaveAviDlg::IDC_QUALITY_EDIT), c.qualityText);
    EXPECT_EQ(m_dialog->Quality(), std::int32_t(c.quality)) << "shown rounded, kept as it is";
    EXPECT_EQ(m_dialog->CompressOptions().dwQuality, c.quality);
    EXPECT_EQ(m_dialog->CompressOptions().dwFlags & (AVICOMPRESSF_KEYFRAMES | AVICOMPRESSF_DATARATE), c.flags);
    m_dialog.reset();
  }

  // Configure and About show the compressor's own windows, owned by this one.
  LAviCompressOptions stored;
  stored.SetHandler(streamtypeVIDEO, kMotion);
  Open(&stored);
  Click(LSaveAviDlg::IDC_CONFIGURE);
  Click(LSaveAviDlg::IDC_ABOUT);
  EXPECT_EQ(m_dialog->ownedWindows.size(), 2u);
  EXPECT_TRUE(m_dialog->CompressOptions().IsValid());
  EXPECT_EQ(m_dialog->CompressOptions().fccHandler, kMotion);
}

TEST_F(LSaveAviDlgTest, RunningCollapsesAndEachLayoutKeepsItsOwnPosition)
{
  Open();
  const RECT large = WindowRect();
  RECT general, status;
  GetWindowRect(Item(LSaveAviDlg::IDC_GENERAL_GROUP), &general);
  GetWindowRect(Item(LSaveAviDlg::IDC_STATUS_GROUP), &status);
  // This is the height of the part that collapses. With the general group at 40 and the status
  // group at 340, the running window is 300 lower than the idle one.
  const int distance = status.top - general.top;
  ASSERT_GT(distance, 0);
  EXPECT_TRUE(Checked(LSaveAviDlg::IDC_DETAILS));
  MoveByUser(100, 50);

  m_dialog->SetRunning("Write AVI");
  EXPECT_FALSE(m_dialog->IsExpanded());
  EXPECT_FALSE(Checked(LSaveAviDlg::IDC_DETAILS));
  RECT r = WindowRect();
  EXPECT_EQ(r.bottom - r.top, large.bottom - large.top - distance);
  EXPECT_EQ(r.left, 100) << "no collapsed position yet: it stays";
  GetWindowRect(Item(LSaveAviDlg::IDC_STATUS_GROUP), &status);
  // The status group takes the place the general group had inside the window. With the large
  // window at 20 and the general group at 50 the offset is 30, so a window now at 50 has the
  // status group at 80.
  EXPECT_EQ(status.top, general.top - large.top + r.top) << "the status part moved to the top";
  // What a run leaves usable.
  for (int id : { int(IDCANCEL), int(LSaveAviDlg::IDC_PLAY_WHEN_DONE), int(LSaveAviDlg::IDC_DETAILS) })
    EXPECT_TRUE(Enabled(id)) << id;
  for (int id : { int(IDOK), int(LSaveAviDlg::IDC_OVERWRITE), int(LSaveAviDlg::IDC_BROWSE_SOURCE),
                  int(LSaveAviDlg::IDC_CODEC), int(LSaveAviDlg::IDC_FRAME_RATE), int(LSaveAviDlg::IDC_FORMAT_TAG) })
    EXPECT_FALSE(Enabled(id)) << id;
  EXPECT_EQ(GetFocus(), Item(IDCANCEL));
  // The text field of a combo box is a window of its own, the combo's first child. It has to be
  // disabled as well as the combo.
  EXPECT_FALSE(IsWindowEnabled(GetWindow(Item(LSaveAviDlg::IDC_FRAME_RATE), GW_CHILD))) << "no typing into the rate";
  m_dialog->SetStatusText("Writing AVI  0:00:01,05...    12.5 fps    Time Elapsed: 0:00:02");
  m_dialog->SetProgress(0.42f);
  SaveScreenshot("save_avi_running");
  Click(LSaveAviDlg::IDC_DETAILS);
  EXPECT_TRUE(m_dialog->IsExpanded());
  SaveScreenshot("save_avi_running_details");
  Click(LSaveAviDlg::IDC_DETAILS);
  EXPECT_FALSE(m_dialog->IsExpanded());

  // The window is collapsed again at this point, so the move belongs to the small position.
  // SetIdle then returns to the large one at (100, 50), and the next run comes back to (300, 200).
  MoveByUser(300, 200);
  m_dialog->SetIdle();
  r = WindowRect();
  EXPECT_TRUE(m_dialog->IsExpanded());
  EXPECT_FALSE(Enabled(LSaveAviDlg::IDC_DETAILS));
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.top, 50);
  EXPECT_EQ(r.bottom - r.top, large.bottom - large.top);
  EXPECT_EQ(GetFocus(), Item(IDOK));
  m_dialog->SetRunning("Write AVI");
  r = WindowRect();
  EXPECT_EQ(r.left, 300);
  EXPECT_EQ(r.top, 200);
  m_dialog.reset();
  EXPECT_EQ(Stored("LargeH"), 100);
  EXPECT_EQ(Stored("LargeV"), 50);
  EXPECT_EQ(Stored("SmallH"), 300);
  EXPECT_EQ(Stored("SmallV"), 200);

  // A new window takes both; moving the collapsed one changes only its own pair.
  Open();
  r = WindowRect();
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.top, 50);
  m_dialog->SetRunning("Write AVI");
  EXPECT_EQ(WindowRect().left, 300);
  MoveByUser(320, 210);
  m_dialog.reset();
  EXPECT_EQ(Stored("LargeH"), 100);
  EXPECT_EQ(Stored("LargeV"), 50);
  EXPECT_EQ(Stored("SmallH"), 320);
  EXPECT_EQ(Stored("SmallV"), 210);
}

TEST_F(LSaveAviDlgTest, ButtonsBecomeRequestsAndAbortAsksOnlyWhileRunning)
{
  Open(nullptr, true);
  m_dialog->SetSourcePath("/shows/gala.nzq");
  m_dialog->SetDestinationPath("/shows/gala.avi");
  m_dialog->SetIdle();
  EXPECT_EQ(ItemText(LSaveAviDlg::IDC_SOURCE), "/shows/gala.nzq");
  EXPECT_TRUE(Enabled(LSaveAviDlg::IDC_FORMAT_TAG));
  EXPECT_GT(SendMessageA(Item(LSaveAviDlg::IDC_FORMAT_TAG), CB_GETCOUNT, 0, 0), 0);
  SelectCodec("Test Motion Codec");
  SaveScreenshot("save_avi_idle");

  // Each row pairs a button with the query and the reset of its request. The window stays disabled
  // from the click until the request is cleared, so the clear has to come before the next row can
  // click.
  const struct {
    int id;
    bool (LSaveAviDlg::*requested)() const;
    void (LSaveAviDlg::*clear)();
  } requests[] = {
    { IDOK, &LSaveAviDlg::SaveRequested, &LSaveAviDlg::ClearSaveRequest },
    { LSaveAviDlg::IDC_BROWSE_SOURCE, &LSaveAviDlg::BrowseSourceRequested, &LSaveAviDlg::ClearBrowseSourceRequest },
    { LSaveAviDlg::IDC_BROWSE_DESTINATION, &LSaveAviDlg::BrowseDestinationRequested,
      &LSaveAviDlg::ClearBrowseDestinationRequest },
  };
  for (const auto& r : requests) {
    Click(r.id);
    EXPECT_TRUE((m_dialog.get()->*r.requested)()) << r.id;
    EXPECT_FALSE(IsWindowEnabled(Dialog())) << "a pressed button waits for the flow";
    (m_dialog.get()->*r.clear)();
    EXPECT_FALSE((m_dialog.get()->*r.requested)());
    EXPECT_TRUE(IsWindowEnabled(Dialog()));
  }
  // Enter is Save too.
  SetFocus(Item(LSaveAviDlg::IDC_OVERWRITE));
  Key(VK_RETURN);
  EXPECT_TRUE(m_dialog->SaveRequested());
  m_dialog->ClearSaveRequest();

  // Check boxes.
  Click(LSaveAviDlg::IDC_OVERWRITE);
  Click(LSaveAviDlg::IDC_INTERLACED);
  Click(LSaveAviDlg::IDC_PLAY_WHEN_DONE);
  EXPECT_TRUE(m_dialog->Overwrite());
  EXPECT_TRUE(m_dialog->Interlaced());
  EXPECT_FALSE(m_dialog->UpperFieldFirst());
  EXPECT_TRUE(m_dialog->PlayWhenDone());

  // Minimising hands the foreground to the main window, which shows the progress then.
  SendMessageA(Dialog(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  Pump();
  EXPECT_TRUE(IsIconic(Dialog()));
  EXPECT_EQ(GetForegroundWindow(), m_owner.m_hWnd);

  // Abort while idle: no question; the window comes back from the task bar.
  SendMessageA(Dialog(), WM_COMMAND, IDCANCEL, 0);
  EXPECT_TRUE(m_dialog->AbortRequested());
  EXPECT_FALSE(IsIconic(Dialog()));
  EXPECT_TRUE(message_box_take_log().empty());
  // Starting a run drops the abort request made while idle, so the checks that follow begin
  // without one.
  m_dialog->SetRunning("Write AVI");
  EXPECT_FALSE(m_dialog->AbortRequested());
  // The answers are used in order: the first click on Abort gets No and changes nothing, the
  // second gets Yes and leaves the window disabled with the request set.
  message_box_preset_answers({ IDNO, IDYES });
  Click(IDCANCEL);
  EXPECT_FALSE(m_dialog->AbortRequested());
  EXPECT_TRUE(IsWindowEnabled(Dialog()));
  Click(IDCANCEL);
  EXPECT_TRUE(m_dialog->AbortRequested());
  EXPECT_FALSE(IsWindowEnabled(Dialog()));
  EXPECT_TRUE(IsWindowVisible(Dialog())) << "the flow ends the window, never the window itself";
  const std::vector<MessageBoxRecord> boxes = message_box_take_log();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "Do you really want to abort?");
  EXPECT_EQ(boxes[0].caption, "Write AVI");
  // No is the default button, so pressing Enter in the question does not abort a run. The caption
  // is the text given to SetRunning.
  EXPECT_EQ(boxes[0].type, UINT(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
}

TEST_F(LSaveAviDlgTest, TheSoundSectionIsUsableOnlyWithTheShowsSound)
{
  Open();
  EXPECT_FALSE(Enabled(LSaveAviDlg::IDC_FORMAT_TAG));
  EXPECT_EQ(SendMessageA(Item(LSaveAviDlg::IDC_FORMAT_TAG), CB_GETCOUNT, 0, 0), 0);
  EXPECT_TRUE(m_dialog->SelectedFormat().IsNull());

  WAVEFORMATEX pcm;
  WaveFormatSetPcm(&pcm, 44100, 2, 16);
  m_dialog->SetSourceFormat(&pcm, 1411200);
  EXPECT_TRUE(Enabled(LSaveAviDlg::IDC_FORMAT_TAG));
  EXPECT_TRUE(Enabled(LSaveAviDlg::IDC_FORMAT));
  EXPECT_GT(SendMessageA(Item(LSaveAviDlg::IDC_FORMAT_TAG), CB_GETCOUNT, 0, 0), 0);
  ASSERT_FALSE(m_dialog->SelectedFormat().IsNull());
  EXPECT_NE(m_dialog->AcmDriverId(), nullptr);

  // Switching the sound off empties the lists and the selection even though the source format was
  // set before.
  m_dialog->SetAudioEnabled(false);
  EXPECT_FALSE(Enabled(LSaveAviDlg::IDC_FORMAT_TAG));
  EXPECT_EQ(SendMessageA(Item(LSaveAviDlg::IDC_FORMAT_TAG), CB_GETCOUNT, 0, 0), 0);
  EXPECT_TRUE(m_dialog->SelectedFormat().IsNull());
  EXPECT_EQ(m_dialog->AcmDriverId(), nullptr);
}

TEST_F(LSaveAviDlgTest, StatusAndProgressChangeOnlyWhenTheyDiffer)
{
  Open();
  m_dialog->SetStatusText("Done.");
  EXPECT_EQ(ItemText(LSaveAviDlg::IDC_STATUS), "Done.");
  // The text is changed behind the dialog's back. If "x" survives the next call, an unchanged
  // status was not written again; the call with true writes it regardless.
  SetWindowTextA(Item(LSaveAviDlg::IDC_STATUS), "x");
  m_dialog->SetStatusText("Done.");
  EXPECT_EQ(ItemText(LSaveAviDlg::IDC_STATUS), "x");
  m_dialog->SetStatusText("Done.", true);
  EXPECT_EQ(ItemText(LSaveAviDlg::IDC_STATUS), "Done.");
  m_dialog->SetStatusText(nullptr);
  EXPECT_EQ(ItemText(LSaveAviDlg::IDC_STATUS), "");

  const struct {
    float fraction;
    int position;
  } cases[] = { { 0.5f, 5000 }, { 0.33333f, 3333 }, { 0.99996f, 10000 }, { -1.0f, 0 }, { 7.0f, 10000 } };
  // The bar runs from 0 to 10000 and the position is rounded: 0.33333 gives 3333 and 0.99996 gives
  // 10000. Fractions outside 0 to 1 are brought to the nearer end.
  for (const auto& c : cases) {
    m_dialog->SetProgress(c.fraction);
    EXPECT_EQ(m_dialog->ProgressPos(), c.position) << c.fraction;
    EXPECT_EQ(SendMessageA(Item(LSaveAviDlg::IDC_PROGRESS), PBM_GETPOS, 0, 0), c.position) << c.fraction;
  }

  // The message a compressor's window is preceded by passes through the pump unnoticed.
  PostThreadMessageA(GetCurrentThreadId(), LSaveAviDlg::kWakeMessage, 0, 0);
  EXPECT_TRUE(m_dialog->PumpMessages(true, 100));
  EXPECT_TRUE(IsWindowVisible(Dialog()));

  // A quit message seen by the pump is posted again and ends the flow's wait.
  PostQuitMessage(3);
  // False tells the caller to stop waiting. The quit message must still be in the queue afterwards
  // with its exit code 3, so that an outer message loop can end as well.
  EXPECT_FALSE(m_dialog->PumpMessages(true, 100));
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 3u);
}

TEST(LAviSpeedEstimateTest, FirstMeasurementAsItIsThenHalfAndHalf)
{
  // Frames at the given ticks; the speed after each, in frames per tick.
  const struct {
    std::uint32_t tick;
    // -1 means that there is no estimate yet.
    double speed;
  } frames[] = {
    { 1000, -1.0 }, // starts the measurement
    { 1100, -1.0 }, { 1200, -1.0 }, { 1300, -1.0 }, { 1400, -1.0 }, { 1500, -1.0 },
    { 1600, -1.0 }, { 1700, -1.0 }, { 1800, -1.0 }, { 1900, -1.0 }, // 9 frames, 900 ticks
    { 1950, 10.0 / 950.0 },                                          // 10 frames: the first measurement
    { 1960, 10.0 / 950.0 }, { 1970, 10.0 / 950.0 }, { 1980, 10.0 / 950.0 }, { 1990, 10.0 / 950.0 },
    { 2000, 10.0 / 950.0 }, { 2010, 10.0 / 950.0 }, { 2020, 10.0 / 950.0 }, { 2030, 10.0 / 950.0 },
    { 2040, 10.0 / 950.0 }, { 2050, 10.0 / 950.0 }, // 10 frames, only 100 ticks
    { 2450, 0.5 * (11.0 / 500.0) + 0.5 * (10.0 / 950.0) },
  };
  LAviSpeedEstimate estimate;
  // Ten frames alone do not complete a measurement: at tick 2050 ten have come since 1950, but in
  // only 100 ticks, so the old speed stays. At 2450 there are 11 frames in 500 ticks, and 0.022 is
  // averaged with the earlier 0.010526 to about 0.016263.
  for (const auto& f : frames) {
    estimate.Frame(f.tick);
    EXPECT_DOUBLE_EQ(estimate.Speed(), f.speed) << f.tick;
  }
  // Ticks that wrap around are counted across the wrap.
  LAviSpeedEstimate wrapped;
  // The start is 256 ticks before the 32-bit counter wraps. The fourth frame comes at 0xFFFFFFF0
  // and the fifth at 44. Unsigned subtraction still gives 600 ticks for the ten frames.
  wrapped.Frame(0xFFFFFF00u);
  for (int i = 1; i <= 10; ++i)
    wrapped.Frame(0xFFFFFF00u + std::uint32_t(i) * 60u);
  EXPECT_DOUBLE_EQ(wrapped.Speed(), 10.0 / 600.0);
}

} // namespace
