// The compression-options dialog (AVISaveOptions) and a compressor's configuration window
// (ICM_CONFIGURE) driven headless: the owner's idle notices script the user.

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/GlobalMemory.h"
#include "platform/ui/core/WinCtrl.h"
#include "platform/video/LVideoCodecState.h"
#include "platform/video/Vfw.h"
#include "platform/video/dialogs/CVideoCompressionDlg.h"
#include "platform/video/dialogs/CVideoConfigureDlg.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace {

// Handlers the tests look for in the dialog's list: the first two name compressors that are opened
// with ICOpen, while kDib is never opened and appears just as the expected answer for the
// uncompressed entry.
constexpr FOURCC kMpeg4 = make_fourcc('F', 'M', 'P', '4');
constexpr FOURCC kMjpeg = make_fourcc('M', 'J', 'P', 'G');
constexpr FOURCC kDib = make_fourcc('D', 'I', 'B', ' ');

// The buffer starts zeroed, so a window without text gives an empty string; text longer than 255
// characters is cut, as the size passed includes the terminator.
std::string Text(HWND hwnd)
{
  char text[256] = {};
  GetWindowTextA(hwnd, text, sizeof text);
  return text;
}

// Reads the selected entry from the list itself. Without a selection CB_GETCURSEL gives CB_ERR, no
// entry is copied and the zeroed buffer gives an empty string. CB_GETLBTEXT is told no buffer
// size, so an entry has to fit in 255 characters.
std::string ComboText(HWND combo)
{
  char text[256] = {};
  SendMessageA(combo, CB_GETLBTEXT, WPARAM(SendMessageA(combo, CB_GETCURSEL, 0, 0)), reinterpret_cast<LPARAM>(text));
  return text;
}

// The compressor's own name, which the tests expect to find as its entry in the dialog's list. It
// is empty when the handler cannot be opened, so a test that asserts a non-empty name also asserts
// that the compressor is there.
std::string Description(FOURCC handler)
{
  HIC hic = ICOpen(ICTYPE_VIDEO, handler, ICMODE_QUERY);
  if (!hic)
    return {};
  ICINFO info;
  ICGetInfo(hic, &info, sizeof info);
  ICClose(hic);
  std::string out;
  // Each UTF-16 unit is narrowed by a plain cast, which keeps ASCII names intact.
  for (const char16_t* c = info.szDescription; *c; ++c)
    out.push_back(char(*c));
  return out;
}

// A modal dialog tells its owner with WM_ENTERIDLE that its queue has run empty. The owner made
// here answers by running m_script on the same thread, inside the dialog's loop, so a script's
// checks and key presses are done before the call that opened the dialog returns. A test sets
// m_script first and then opens the dialog.
class VideoDialogsTest : public UiTest {
protected:
  void SetUp() override
  {
    UiTest::SetUp();
    m_owner = Make(WS_OVERLAPPED | WS_VISIBLE, 50, 50, 600, 400, nullptr, "UiTestWnd",
      [this](HWND, UINT message, WPARAM, LPARAM lParam, LRESULT&) {
        if (message != WM_ENTERIDLE)
          return false;
        // WM_ENTERIDLE carries the handle of the idle dialog in lParam.
        HWND dlg = reinterpret_cast<HWND>(lParam);
        // A script that does not end the dialog must not hang the test: each idle step posts a
        // message, so the loop keeps going until the bound ends the dialog.
        if (++m_step > 40) {
          EndDialog(dlg, IDABORT);
        } else {
          if (m_script)
            m_script(dlg, m_step);
          PostMessageA(dlg, WM_NULL, 0, 0);
        }
        return true;
      });
    ASSERT_NE(m_owner, nullptr);
    // Counted before a dialog can allocate anything, so that a test can compare after
    // AVISaveOptionsFree and notice a parameter block that was not given back.
    m_blocksBefore = global_memory_block_count();
  }

  void TearDown() override
  {
    // The responder a test sets captures that test's locals by reference. They are gone by now, so
    // it must not stay registered for a later test.
    ic_set_configure_responder(nullptr);
    UiTest::TearDown();
  }

  // The key goes to whatever has the focus, so a caller sets the focus first. Nothing is pumped
  // here: the key waits until Keys pumps or the dialog's loop goes on.
  static void Key(int vk)
  {
    ui_input_key(vk, true);
    ui_input_key(vk, false);
  }
  // Focuses a control of the dialog and presses keys on it; pumped so that the next check sees
  // the result. Enter and Escape are left to the dialog's own loop.
  static void Keys(HWND dlg, int id, const std::vector<int>& keys)
  {
    SetFocus(GetDlgItem(dlg, id));
    for (int vk : keys)
      Key(vk);
    Pump();
  }
  // Works for digits only, because the characters '0' to '9' have the same values as their virtual
  // key codes.
  static void TypeInto(HWND dlg, int id, const std::string& digits)
  {
    HWND edit = GetDlgItem(dlg, id);
    SetFocus(edit);
    // Selects the whole text so that the first digit replaces it: typing 10 over 25 gives 10 and
    // not a mix of both.
    SendMessageA(edit, EM_SETSEL, 0, -1);
    for (char c : digits)
      Key(c);
    Pump();
  }
  // Steps the compressor list with the arrow keys until it shows the name.
  static bool SelectCompressor(HWND dlg, const std::string& name)
  {
    HWND list = GetDlgItem(dlg, CVideoCompressionDlg::CompressorList);
    // Starting from the first entry makes the walk independent of the current selection. The loop
    // below compares at most 32 entries and returns false when none of them has the name.
    Keys(dlg, CVideoCompressionDlg::CompressorList, { VK_HOME });
    for (int i = 0; i < 32; ++i) {
      if (ComboText(list) == name)
        return true;
      Keys(dlg, CVideoCompressionDlg::CompressorList, { VK_DOWN });
    }
    return false;
  }
  static bool Enabled(HWND dlg, int id) { return IsWindowEnabled(GetDlgItem(dlg, id)) != FALSE; }

  // Blocks until the script or the step bound ends the dialog. The one stream is a made-up
  // non-null pointer, so nothing on this path may read through it.
  INT_PTR RunOptions(AVICOMPRESSOPTIONS& options, UINT flags = ICMF_CHOOSE_KEYFRAME | ICMF_CHOOSE_DATARATE)
  {
    AVICOMPRESSOPTIONS* list[] = { &options };
    PAVISTREAM streams[] = { reinterpret_cast<PAVISTREAM>(std::uintptr_t(1)) };
    return AVISaveOptions(m_owner, flags, 1, streams, list);
  }

  HWND m_owner { nullptr };
  // Counts idle notices from 1 and is not reset by a new dialog. A test that opens a second one
  // sets it back to 0, or the script would never see step 1 again.
  int m_step { 0 };
  std::function<void(HWND, int)> m_script;
  std::size_t m_blocksBefore { 0 };
};

TEST_F(VideoDialogsTest, OptionsDialogChoosesACompressorWithItsOptions)
{
  const std::string mpeg4 = Description(kMpeg4);
  ASSERT_FALSE(mpeg4.empty());
  AVICOMPRESSOPTIONS options;
  // A failing ASSERT leaves just this lambda, before Enter is pressed; the dialog then stays open
  // until the owner's step bound ends it.
  m_script = [&](HWND dlg, int step) {
    if (step == 1) {
      EXPECT_EQ(Text(dlg), "Video Compression");
      // Nothing chosen before: the uncompressed entry, which has no options.
      EXPECT_EQ(ComboText(GetDlgItem(dlg, CVideoCompressionDlg::CompressorList)), CVideoCompressionDlg::kUncompressedName);
      for (int id : { CVideoCompressionDlg::QualitySlider, CVideoCompressionDlg::KeyFrameCheck,
                      CVideoCompressionDlg::DataRateCheck, CVideoCompressionDlg::Configure })
        EXPECT_FALSE(Enabled(dlg, id)) << id;
      ASSERT_TRUE(SelectCompressor(dlg, mpeg4));
      // The compressor's defaults; the forced key frames and the data rate start off.
      EXPECT_EQ(Text(GetDlgItem(dlg, CVideoCompressionDlg::QualityValue)), "75");
      EXPECT_EQ(Text(GetDlgItem(dlg, CVideoCompressionDlg::KeyFrameEdit)), "25");
      EXPECT_TRUE(Enabled(dlg, CVideoCompressionDlg::KeyFrameCheck));
      EXPECT_FALSE(Enabled(dlg, CVideoCompressionDlg::KeyFrameEdit));
      EXPECT_TRUE(Enabled(dlg, CVideoCompressionDlg::Configure));
      // One arrow key moves the slider by one percent, from the default 75 to the 76 that comes
      // back below as 7600.
      Keys(dlg, CVideoCompressionDlg::QualitySlider, { VK_RIGHT });
      EXPECT_EQ(Text(GetDlgItem(dlg, CVideoCompressionDlg::QualityValue)), "76");
      Keys(dlg, CVideoCompressionDlg::KeyFrameCheck, { VK_SPACE });
      EXPECT_TRUE(Enabled(dlg, CVideoCompressionDlg::KeyFrameEdit));
      TypeInto(dlg, CVideoCompressionDlg::KeyFrameEdit, "10");
      Keys(dlg, CVideoCompressionDlg::DataRateCheck, { VK_SPACE });
      TypeInto(dlg, CVideoCompressionDlg::DataRateEdit, "200");
      // Away and back: what was set for the compressor stays.
      Keys(dlg, CVideoCompressionDlg::CompressorList, { VK_HOME });
      ASSERT_TRUE(SelectCompressor(dlg, mpeg4));
      EXPECT_EQ(Text(GetDlgItem(dlg, CVideoCompressionDlg::KeyFrameEdit)), "10");
      EXPECT_EQ(SendMessageA(GetDlgItem(dlg, CVideoCompressionDlg::DataRateCheck), BM_GETCHECK, 0, 0), BST_CHECKED);
      Key(VK_RETURN);
    }
  };
  ASSERT_EQ(RunOptions(options), TRUE);
  EXPECT_EQ(options.fccType, streamtypeVIDEO);
  EXPECT_EQ(options.fccHandler, kMpeg4);
  // The two ticked boxes each add their flag to AVICOMPRESSF_VALID.
  EXPECT_EQ(options.dwFlags, AVICOMPRESSF_VALID | AVICOMPRESSF_KEYFRAMES | AVICOMPRESSF_DATARATE);
  // The dialog shows whole percents while dwQuality counts hundredths of a percent: 76 becomes
  // 7600.
  EXPECT_EQ(options.dwQuality, 7600u);
  EXPECT_EQ(options.dwKeyFrameEvery, 10u);
  // The data rate is typed in units of 1024 bytes a second.
  EXPECT_EQ(options.dwBytesPerSecond, 200u * 1024u);
  // The compressor's state travels in a fixed global block for AVISaveOptionsFree.
  ASSERT_NE(options.lpParms, nullptr);
  EXPECT_TRUE(global_memory_is_block(options.lpParms));
  LVideoCodecState state;
  EXPECT_TRUE(state.Parse(static_cast<const std::uint8_t*>(options.lpParms), options.cbParms, kMpeg4));
  AVICOMPRESSOPTIONS* list[] = { &options };
  AVISaveOptionsFree(1, list);
  // The count is back where SetUp found it, so the parameter block was the only one left over by
  // the dialog and it has been freed.
  EXPECT_EQ(global_memory_block_count(), m_blocksBefore);
}

// Runs three dialogs over the same options: one cancelled, one accepted untouched and one switched
// to uncompressed.
TEST_F(VideoDialogsTest, OptionsDialogStartsFromValidOptionsAndCancelChangesNothing)
{
  const std::string mjpeg = Description(kMjpeg);
  AVICOMPRESSOPTIONS options;
  options.fccType = streamtypeVIDEO;
  options.fccHandler = kMjpeg;
  // Deliberately not a whole percent. The dialog shows it rounded as 51, so a value read back from
  // the slider would be 5100 and could be told from the kept 5050.
  options.dwQuality = 5050;
  options.dwFlags = AVICOMPRESSF_VALID;
  options.dwInterleaveEvery = 7;
  AVICOMPRESSOPTIONS before = options;
  m_script = [&](HWND dlg, int step) {
    if (step != 1)
      return;
    EXPECT_EQ(ComboText(GetDlgItem(dlg, CVideoCompressionDlg::CompressorList)), mjpeg);
    EXPECT_EQ(Text(GetDlgItem(dlg, CVideoCompressionDlg::QualityValue)), "51");
    // Motion JPEG has no key frames to force and no data rate.
    EXPECT_FALSE(Enabled(dlg, CVideoCompressionDlg::KeyFrameCheck));
    EXPECT_FALSE(Enabled(dlg, CVideoCompressionDlg::DataRateCheck));
    EXPECT_EQ(Text(GetDlgItem(dlg, CVideoCompressionDlg::KeyFrameEdit)), "");
    // Moves the slider so that Escape has a change to throw away.
    Keys(dlg, CVideoCompressionDlg::QualitySlider, { VK_END });
    Key(VK_ESCAPE);
  };
  EXPECT_EQ(RunOptions(options), FALSE);
  // Compares the whole structure, so a parameter block left behind in lpParms would show as well.
  EXPECT_EQ(std::memcmp(&options, &before, sizeof options), 0);

  // Accepting untouched options keeps their exact values; the caller's interleave stays.
  m_step = 0;
  m_script = [](HWND, int step) {
    if (step == 1)
      Key(VK_RETURN);
  };
  ASSERT_EQ(RunOptions(options), TRUE);
  EXPECT_EQ(options.fccHandler, kMjpeg);
  EXPECT_EQ(options.dwQuality, 5050u);
  EXPECT_EQ(options.dwInterleaveEvery, 7u);
  AVICOMPRESSOPTIONS* list[] = { &options };
  // Gives back the block of the accepted run before options is used again; the block count at the
  // end covers both runs.
  AVISaveOptionsFree(1, list);

  // Uncompressed: no options and no parameter block.
  m_step = 0;
  m_script = [](HWND dlg, int step) {
    if (step == 1) {
      Keys(dlg, CVideoCompressionDlg::CompressorList, { VK_HOME });
      Key(VK_RETURN);
    }
  };
  ASSERT_EQ(RunOptions(options), TRUE);
  EXPECT_EQ(options.fccHandler, kDib);
  EXPECT_EQ(options.dwFlags, AVICOMPRESSF_VALID);
  EXPECT_EQ(options.lpParms, nullptr);
  EXPECT_EQ(global_memory_block_count(), m_blocksBefore);
}

TEST_F(VideoDialogsTest, OptionsDialogConfigureButtonTakesTheCompressorsAnswer)
{
  const std::string mpeg4 = Description(kMpeg4);
  int configured = 0;
  // Takes the place of the configuration window: it gets the compressor's state as a serialized
  // record, changes it in place and returns true for OK.
  ic_set_configure_responder([&](FOURCC handler, std::uint8_t* record, int size) {
    ++configured;
    LVideoCodecState s;
    EXPECT_TRUE(s.Parse(record, size, handler));
    // The default 75 raised by five arrow keys is 80 percent, or 8000.
    EXPECT_EQ(s.quality, 8000u) << "the window starts from the dialog's quality";
    s.quality = 4321;
    s.speed = LVideoCodecState::Speed::Slow;
    s.Serialize(record);
    return true;
  });
  AVICOMPRESSOPTIONS options;
  m_script = [&](HWND dlg, int step) {
    if (step == 1) {
      ASSERT_TRUE(SelectCompressor(dlg, mpeg4));
      for (int i = 0; i < 5; ++i)
        Keys(dlg, CVideoCompressionDlg::QualitySlider, { VK_RIGHT });
      Keys(dlg, CVideoCompressionDlg::Configure, { VK_SPACE });
      EXPECT_EQ(Text(GetDlgItem(dlg, CVideoCompressionDlg::QualityValue)), "43");
      // Enter on a focused push button would press it again: OK from the list.
      SetFocus(GetDlgItem(dlg, CVideoCompressionDlg::CompressorList));
      Key(VK_RETURN);
    }
  };
  ASSERT_EQ(RunOptions(options, ICMF_CHOOSE_KEYFRAME), TRUE);
  // One call also shows that the closing Enter did not press the Configure button a second time.
  EXPECT_EQ(configured, 1);
  // The exact answer survives although the dialog shows it as 43; a value taken from the slider
  // would be 4300.
  EXPECT_EQ(options.dwQuality, 4321u);
  EXPECT_EQ(options.dwFlags, AVICOMPRESSF_VALID) << "no data rate without ICMF_CHOOSE_DATARATE";
  LVideoCodecState state;
  ASSERT_TRUE(state.Parse(static_cast<const std::uint8_t*>(options.lpParms), options.cbParms, kMpeg4));
  // The options have no field for the speed, so it can come back only in the parameter block.
  EXPECT_EQ(state.speed, LVideoCodecState::Speed::Slow);
  AVICOMPRESSOPTIONS* list[] = { &options };
  AVISaveOptionsFree(1, list);
}

TEST_F(VideoDialogsTest, ConfigureWindowEditsTheCompressorState)
{
  HIC hic = ICOpen(ICTYPE_VIDEO, kMpeg4, ICMODE_QUERY);
  ASSERT_NE(hic, nullptr);
  LVideoCodecState start;
  start.handler = kMpeg4;
  // Quality and bit rate are picked to be rounded on display: 7550 shows as 76 and 1234567 as 1235
  // thousands, so a field that is wrongly read back changes the state visibly.
  start.quality = 7550;
  start.keyFrameInterval = 25;
  start.bitRate = 1234567;
  std::uint8_t record[LVideoCodecState::kRecordBytes];
  start.Serialize(record);
  // The answer is the number of bytes the compressor took, so this checks that the whole record
  // was accepted.
  ASSERT_EQ(ICSendMessage(hic, ICM_SETSTATE, DWORD_PTR(record), sizeof record), LRESULT(sizeof record));
  // Asks the compressor itself, so the checks see what it holds after the window has closed and
  // not what the window showed.
  auto stateNow = [&] {
    std::uint8_t bytes[LVideoCodecState::kRecordBytes];
    ICSendMessage(hic, ICM_GETSTATE, DWORD_PTR(bytes), sizeof bytes);
    LVideoCodecState s;
    EXPECT_TRUE(s.Parse(bytes, sizeof bytes, kMpeg4));
    return s;
  };

  // Cancel keeps the state, whatever was changed.
  m_script = [&](HWND dlg, int step) {
    if (step != 1)
      return;
    EXPECT_EQ(Text(dlg), Description(kMpeg4));
    EXPECT_EQ(Text(GetDlgItem(dlg, CVideoConfigureDlg::QualityValue)), "76");
    EXPECT_EQ(Text(GetDlgItem(dlg, CVideoConfigureDlg::KeyFrameEdit)), "25");
    EXPECT_EQ(Text(GetDlgItem(dlg, CVideoConfigureDlg::BitRateEdit)), "1235");
    EXPECT_FALSE(Enabled(dlg, CVideoConfigureDlg::SpeedList)) << "only H.264 takes a speed";
    TypeInto(dlg, CVideoConfigureDlg::KeyFrameEdit, "99");
    Key(VK_ESCAPE);
  };
  // m_owner is passed as the parent because its idle handler is what runs the script.
  EXPECT_EQ(ICSendMessage(hic, ICM_CONFIGURE, DWORD_PTR(m_owner), 0), ICERR_ABORT);
  EXPECT_EQ(stateNow().keyFrameInterval, 25u);

  // OK takes the edits; an untouched field keeps its exact value; a bad number keeps the old one.
  m_step = 0;
  m_script = [&](HWND dlg, int step) {
    if (step != 1)
      return;
    Keys(dlg, CVideoConfigureDlg::QualitySlider, { VK_END });
    EXPECT_EQ(Text(GetDlgItem(dlg, CVideoConfigureDlg::QualityValue)), "100");
    TypeInto(dlg, CVideoConfigureDlg::KeyFrameEdit, "50");
    Key(VK_RETURN);
  };
  EXPECT_EQ(ICSendMessage(hic, ICM_CONFIGURE, DWORD_PTR(m_owner), 0), ICERR_OK);
  LVideoCodecState after = stateNow();
  EXPECT_EQ(after.quality, 10000u);
  EXPECT_EQ(after.keyFrameInterval, 50u);
  // Reading the shown 1235 back would have given 1235000.
  EXPECT_EQ(after.bitRate, 1234567u);

  m_step = 0;
  m_script = [&](HWND dlg, int step) {
    if (step != 1)
      return;
    // An empty field is the bad number here; the interval of 50 accepted by the previous window
    // has to survive it.
    SetDlgItemTextA(dlg, CVideoConfigureDlg::KeyFrameEdit, "");
    TypeInto(dlg, CVideoConfigureDlg::BitRateEdit, "0");
    Key(VK_RETURN);
  };
  EXPECT_EQ(ICSendMessage(hic, ICM_CONFIGURE, DWORD_PTR(m_owner), 0), ICERR_OK);
  after = stateNow();
  EXPECT_EQ(after.keyFrameInterval, 50u);
  EXPECT_EQ(after.bitRate, 0u) << "0: quality decides";
  ICClose(hic);
}

} // namespace
