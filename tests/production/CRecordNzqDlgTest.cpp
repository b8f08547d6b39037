/*
 * Drives the recording status window without a display, on a virtual clock that moves only when a
 * test advances it. The fixture creates the real dialog from its template for each test. Progress
 * is reported from other threads and reaches the controls through a posted message, so a test
 * reports first, then pumps or dispatches, and then reads the texts and the bar. Buttons are
 * pressed by posted commands or keys and leave flags to be read, with message box answers set
 * beforehand. The message pump is also tested on windows of its own, and the last tests compare
 * the layout and the composed pixels.
 */
#include "production/CRecordNzqDlg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/base/CodePage1252.h"
#include "platform/ui/backend/headless/HeadlessBackend.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/core/UiCompose.h"
#include "platform/ui/core/UiInput.h"
#include "platform/ui/core/UiScale.h"
#include "platform/ui/core/WinCtrl.h"
#include "production/DialogMessagePump.h"
#include "production/ProductionResources.h"

namespace {

constexpr UINT kProgressMessage = CRecordNzqDlg::WM_RECORD_PROGRESS;

// A window whose WM_USER handler moves the virtual clock by 50 ms, for the pump's time limit.
LRESULT SlowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == WM_USER) {
    // The cost of handling the message is booked on the virtual clock, so the time limit can be
    // tested exactly and without waiting.
    clock_advance_us(50'000);
    return 0;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

// The composed pixels of a child window's rectangle.
std::vector<std::uint32_t> PixelsOf(HWND child)
{
  // Only the top-level window is composed, so the child's pixels are cut out of its picture. The
  // result is empty when composing fails.
  HWND top = GetAncestor(child, GA_ROOT);
  std::vector<std::uint32_t> all, part;
  int width = 0, height = 0;
  if (!ui_compose_window(top, all, width, height))
    return part;
  RECT window, item;
  GetWindowRect(top, &window);
  GetWindowRect(child, &item);
  // Both rectangles are in screen coordinates; taking off the window's origin gives positions in
  // the composed picture. The loops then clamp to its size, so a child that reaches outside is cut
  // and nothing is read beyond the buffer.
  OffsetRect(&item, -window.left, -window.top);
  for (int y = std::max<int>(item.top, 0); y < std::min<int>(item.bottom, height); ++y)
    for (int x = std::max<int>(item.left, 0); x < std::min<int>(item.right, width); ++x)
      part.push_back(all[std::size_t(y) * std::size_t(width) + std::size_t(x)]);
  return part;
}

// The composed window, as a binary PPM picture.
void WritePpm(const std::string& path, HWND window)
{
  std::vector<std::uint32_t> pixels;
  int width = 0, height = 0;
  if (!ui_compose_window(window, pixels, width, height))
    return;
  // Opened as binary because the pixel bytes after the text header must not be changed by newline
  // translation.
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << width << " " << height << "\n255\n";
  // A pixel holds red in bits 16 to 23, then green, then blue; PPM wants them in that order as
  // single bytes, so the top byte is dropped.
  for (std::uint32_t p : pixels)
    out << char((p >> 16) & 0xFF) << char((p >> 8) & 0xFF) << char(p & 0xFF);
}

// SetUp has to choose the headless backend before it creates the window, and TearDown undoes what
// is shared between tests: the message queue, the preset answers and the clock.
class CRecordNzqDlgTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_NE(ui_use_headless(), nullptr);
    clock_set_virtual(clock_now_us() + 1'000'000);
    ui_input_reset();
    // Throws away what earlier tests logged, so that a test counts only its own questions.
    message_box_take_log();
    m_dialog = std::make_unique<CRecordNzqDlg>(nullptr);
    ASSERT_TRUE(m_dialog->Create(IDD_RECORD_NZQ, nullptr));
    m_dialog->ShowWindow(SW_SHOWNORMAL);
    Pump();
  }
  void TearDown() override
  {
    // The window goes first, then the loop empties the thread's queue, so that nothing posted
    // during this test reaches the next one.
    m_dialog.reset();
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
      DispatchMessageA(&msg);
    message_box_preset_answers({});
    clock_set_real();
  }

  HWND Dialog() const { return m_dialog->m_hWnd; }
  HWND Item(int id) const { return GetDlgItem(Dialog(), id); }
  std::string Text(int id) const
  {
    char buffer[256] = {};
    GetDlgItemTextA(Dialog(), id, buffer, int(sizeof(buffer)));
    return buffer;
  }
  // Everything waiting; the clock stands still, so the limit never ends it early.
  bool Pump() { return m_dialog->PumpMessages(true, 100); }
  // The bar is asked directly, so the checks see the position the control really has.
  int BarPos() const { return int(SendMessageA(Item(CRecordNzqDlg::IDC_PROGRESS), PBM_GETPOS, 0, 0)); }
  std::pair<int, int> BarRange() const
  {
    PBRANGE range;
    SendMessageA(Item(CRecordNzqDlg::IDC_PROGRESS), PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range));
    return { range.iLow, range.iHigh };
  }
  // A button pressed as the recording tasks cannot, but another thread of the user could:
  // by a posted command.
  void PressFromOtherThread(int id)
  {
    HWND dialog = Dialog();
    // Joined at once, so the command is already in the queue when the caller pumps.
    std::thread([dialog, id] { PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }).join();
  }
  // Removes the waiting progress messages of the window and returns how many there were.
  std::vector<MSG> TakeProgressMessages()
  {
    // The messages are taken off without being dispatched, so the caller decides when the window
    // handles them. The bound of 100 ends the loop even if messages kept coming.
    std::vector<MSG> out;
    MSG msg;
    while (out.size() < 100 && PeekMessageA(&msg, Dialog(), kProgressMessage, kProgressMessage, PM_REMOVE))
      out.push_back(msg);
    return out;
  }

  // Held by pointer so that a test can destroy the dialog and create a fresh one halfway through.
  std::unique_ptr<CRecordNzqDlg> m_dialog;
};

TEST_F(CRecordNzqDlgTest, ProgressFromManyTasksWaitsAsOneMessageWithTheLatestValues)
{
  // Nothing is pumped while the four tasks send 500 reports each, so all of them meet a window
  // that has not handled its first message yet.
  std::vector<std::thread> tasks;
  for (int t = 0; t < 4; ++t)
    tasks.emplace_back([this, t] {
      for (int i = 0; i < 500; ++i)
        m_dialog->OnRecordProgress(std::int64_t(i) * 40000, t + 1, i, t, i * 100, i);
    });
  for (std::thread& t : tasks)
    t.join();
  // Runs after the other tasks have been joined, which makes its values the latest for certain.
  // They are the ones the window must show.
  std::thread([this] { m_dialog->OnRecordProgress(3'723'040'000, 6, 1'234'567, 3, 1025, 4321); }).join();

  const std::vector<MSG> waiting = TakeProgressMessages();
  // 2001 reports have left a single message in the queue.
  ASSERT_EQ(waiting.size(), 1u);
  // wParam 0 asks for an ordinary refresh; the 1 sent further down forces a redraw.
  EXPECT_EQ(waiting[0].wParam, 0u);
  DispatchMessageA(&waiting[0]);
  // 3,723,040,000 microseconds are 1 hour, 2 minutes, 3 seconds and 40 ms. The last field counts
  // steps of 40 ms, so it reads 01.
  EXPECT_EQ(Text(CRecordNzqDlg::IDC_TIMECODE), " 1:02:03,01 ");
  EXPECT_EQ(Text(CRecordNzqDlg::IDC_CHANNELS), "6 ");
  EXPECT_EQ(Text(CRecordNzqDlg::IDC_IMAGES), "1,234,567 ");
  EXPECT_EQ(Text(CRecordNzqDlg::IDC_SKIPPED), "3 ");
  EXPECT_EQ(Text(CRecordNzqDlg::IDC_SIZE), "2K ");
  EXPECT_EQ(Text(CRecordNzqDlg::IDC_REFUSED), "4,321 ");

  // Progress after the message was handled posts the next one; the same values again do not
  // redraw, a forced refresh does.
  m_dialog->OnRecordProgress(3'723'040'000, 6, 1'234'567, 3, 1025, 4321);
  std::vector<MSG> next = TakeProgressMessages();
  ASSERT_EQ(next.size(), 1u);
  // A marker that any rewrite of the control would replace: it stays when the values are unchanged
  // and gives way to the forced refresh.
  SetDlgItemTextA(Dialog(), CRecordNzqDlg::IDC_CHANNELS, "x");
  DispatchMessageA(&next[0]);
  EXPECT_EQ(Text(CRecordNzqDlg::IDC_CHANNELS), "x");
  SendMessageA(Dialog(), kProgressMessage, 1, 0);
  EXPECT_EQ(Text(CRecordNzqDlg::IDC_CHANNELS), "6 ");
}

TEST_F(CRecordNzqDlgTest, DisplayTexts)
{
  // One report and the text that a single control must show for it; the values not named here are
  // reported as 0, except the channel count.
  struct Case {
    std::int64_t time;
    std::int32_t images;
    std::int32_t size;
    int control;
    const char* text;
  };
  // Sizes are bytes rounded up to whole K, so 1025 gives 2K. The largest 32-bit size is there
  // because adding 1023 before the division would overflow 32 bits. A time of -1 means that there
  // is none, 39,999 microseconds are still in step 00, and hours below ten are padded with a
  // space.
  const Case cases[] = {
    { 0, 0, 0, CRecordNzqDlg::IDC_SIZE, "0K " },
    { 0, 0, 1, CRecordNzqDlg::IDC_SIZE, "1K " },
    { 0, 0, 1024, CRecordNzqDlg::IDC_SIZE, "1K " },
    { 0, 0, 1025, CRecordNzqDlg::IDC_SIZE, "2K " },
    { 0, 0, 2147483647, CRecordNzqDlg::IDC_SIZE, "2,097,152K " },
    { 0, 1234567, 0, CRecordNzqDlg::IDC_IMAGES, "1,234,567 " },
    { -1, 0, 0, CRecordNzqDlg::IDC_TIMECODE, "--:--:--,-- " },
    { 39999, 0, 0, CRecordNzqDlg::IDC_TIMECODE, " 0:00:00,00 " },
    { 3'723'040'000, 0, 0, CRecordNzqDlg::IDC_TIMECODE, " 1:02:03,01 " },
    { 36'000'000'000, 0, 0, CRecordNzqDlg::IDC_TIMECODE, "10:00:00,00 " },
  };
  int slots = 0;
  for (const Case& c : cases) {
    m_dialog->OnRecordProgress(c.time, ++slots, c.images, 0, c.size, 0);
    Pump();
    EXPECT_EQ(Text(c.control), c.text) << c.time << " " << c.images << " " << c.size;
    // The channel count is different in each case, so this shows that the window has taken this
    // report and not kept an earlier one.
    EXPECT_EQ(Text(CRecordNzqDlg::IDC_CHANNELS), std::to_string(slots) + " ");
  }
}

TEST_F(CRecordNzqDlgTest, TheNoticeLineWarnsFromNinetyPercentOfTheLimitAndTellsWhereAndWhyTheRecordingEnded)
{
  // Without a limit nothing is said, however large the file.
  m_dialog->OnRecordProgress(0, 1, 1, 0, 2'000'000'000, 0);
  Pump();
  EXPECT_EQ(Text(CRecordNzqDlg::IDC_NOTICE), "");

  // 10,240,000 bytes are the 10,000K of the text, and nine tenths of them are 9,216,000: the cases
  // below lie one byte under that mark, on it and above it.
  m_dialog->SetSizeLimit(10'240'000);
  const std::string warning = "Warning: the file is nearly full. The recording ends by itself at 10,000K.";
  struct Case {
    std::int32_t size;
    std::string notice;
  };
  const Case cases[] = { { 9'215'999, "" }, { 9'216'000, warning }, { 10'000'000, warning } };
  int images = 1;
  for (const Case& c : cases) {
    m_dialog->OnRecordProgress(0, 1, ++images, 0, c.size, 0);
    Pump();
    EXPECT_EQ(Text(CRecordNzqDlg::IDC_NOTICE), c.notice) << c.size;
  }

  // The end at the limit stays, whatever progress follows.
  m_dialog->ShowLimitReached(3'723'040'000);
  const std::string ended = "The file is full: the recording was ended at 1:02:03,01.";
  EXPECT_EQ(Text(CRecordNzqDlg::IDC_NOTICE), ended);
  m_dialog->OnRecordProgress(3'723'080'000, 1, ++images, 0, 10'100'000, 0);
  Pump();
  EXPECT_EQ(Text(CRecordNzqDlg::IDC_NOTICE), ended);
  // The notice is frozen but the other fields go on: 10,100,000 bytes are a little over 9,863K and
  // round up.
  EXPECT_EQ(Text(CRecordNzqDlg::IDC_SIZE), "9,864K ");

  // An end where the file could not take more: the disk full, or the system's reason.
  m_dialog->ShowWriteFailure(3'723'040'000, true, "No space left on device");
  // A write failure replaces the earlier notice. When the disk is full the system's reason is left
  // out; otherwise it is quoted in brackets.
  EXPECT_EQ(Text(CRecordNzqDlg::IDC_NOTICE), "The disk is full: the recording was ended at 1:02:03,01.");
  m_dialog->ShowWriteFailure(40'000, false, "File too large");
  EXPECT_EQ(Text(CRecordNzqDlg::IDC_NOTICE), "Writing failed (File too large): the recording was ended at 0:00:00,01.");
}

TEST_F(CRecordNzqDlgTest, TheBarFillsOnceAMinuteFollowsARangeAndThenOnlyTheCompressPass)
{
  // Without a range the bar counts hundredths of a second up to one minute and then starts over:
  // 61 seconds are 6100, which leaves 100.
  EXPECT_EQ(BarRange(), std::make_pair(0, 6000));
  m_dialog->OnRecordProgress(61'000'000, 1, 1, 0, 1, 0);
  Pump();
  EXPECT_EQ(BarPos(), 100);

  m_dialog->SetProgressRange(500, 30000);
  EXPECT_EQ(BarRange(), std::make_pair(500, 30000));
  // A new range puts the bar at its lower end until the next report moves it.
  EXPECT_EQ(BarPos(), 500);
  m_dialog->OnRecordProgress(62'000'000, 1, 2, 0, 1, 0);
  Pump();
  // In a given range the bar does not wrap each minute: 62 seconds stand at 6200.
  EXPECT_EQ(BarPos(), 6200);
  // A range of 0 to 0 brings back the bar that fills once a minute.
  m_dialog->SetProgressRange(0, 0);
  EXPECT_EQ(BarRange(), std::make_pair(0, 6000));
  EXPECT_EQ(BarPos(), 0);

  // The first compress report takes the bar over.
  EXPECT_TRUE(m_dialog->OnCompressProgress("Compressing...", 0.25f));
  EXPECT_EQ(Text(CRecordNzqDlg::IDC_STATUS), "Compressing...");
  // The compress pass has its own scale of 10,000 steps, so a fraction of 0.25 stands at 2500.
  EXPECT_EQ(BarRange(), std::make_pair(0, 10000));
  EXPECT_EQ(BarPos(), 2500);
  m_dialog->OnRecordProgress(90'000'000, 1, 3, 0, 1, 0);
  Pump();
  EXPECT_EQ(Text(CRecordNzqDlg::IDC_TIMECODE), " 0:01:30,00 ");
  // Recording progress still updates the time but no longer moves the bar.
  EXPECT_EQ(BarPos(), 2500);
  m_dialog->SetProgressRange(0, 100);
  // The range set on the line above is ignored, because the compress pass owns the bar by now.
  EXPECT_EQ(BarRange(), std::make_pair(0, 10000));
  // Fractions are clamped; no text clears the line.
  EXPECT_TRUE(m_dialog->OnCompressProgress(nullptr, 7.0f));
  EXPECT_EQ(Text(CRecordNzqDlg::IDC_STATUS), "");
  EXPECT_EQ(BarPos(), 10000);
  EXPECT_TRUE(m_dialog->OnCompressProgress("Done", -3.0f));
  EXPECT_EQ(BarPos(), 0);
}

TEST_F(CRecordNzqDlgTest, ButtonsOnlySetFlagsAndAskOnceArmed)
{
  HWND stop = Item(IDOK), autoButton = Item(CRecordNzqDlg::IDC_AUTO), cancel = Item(IDCANCEL);
  PressFromOtherThread(CRecordNzqDlg::IDC_AUTO);
  Pump();
  EXPECT_TRUE(m_dialog->AutoRequested());
  // The button stays disabled while its request is pending; EnableAuto clears the flag and enables
  // it again.
  EXPECT_FALSE(IsWindowEnabled(autoButton));
  m_dialog->EnableAuto();
  EXPECT_FALSE(m_dialog->AutoRequested());
  EXPECT_TRUE(IsWindowEnabled(autoButton));

  SendMessageA(Item(CRecordNzqDlg::IDC_SHOW_OUTPUT), BM_CLICK, 0, 0);
  EXPECT_TRUE(m_dialog->ShowOutput());

  // Armed: Stop asks, and No changes nothing.
  m_dialog->SetConfirmation(true, "Record Nzq");
  // The answer must be waiting before the button is pressed, since the question is asked while the
  // command is handled and no user is there to reply.
  message_box_preset_answers({ IDNO });
  PressFromOtherThread(IDOK);
  Pump();
  std::vector<MessageBoxRecord> asked = message_box_take_log();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text, "Done with recording?\n\n(Make sure the show has finished.)");
  EXPECT_EQ(asked[0].caption, "Record Nzq");
  EXPECT_EQ(asked[0].type, UINT(MB_YESNO | MB_ICONQUESTION));
  EXPECT_FALSE(m_dialog->StopRequested());
  EXPECT_TRUE(IsWindowEnabled(stop));

  message_box_preset_answers({ IDYES });
  PressFromOtherThread(IDOK);
  Pump();
  EXPECT_TRUE(m_dialog->StopRequested());
  // Stop does not imply Abort, so what was recorded is kept; Abort on the other hand sets both
  // flags, as the next test shows.
  EXPECT_FALSE(m_dialog->AbortRequested());
  EXPECT_FALSE(IsWindowEnabled(stop));
  EXPECT_FALSE(IsWindowEnabled(autoButton));
  EXPECT_TRUE(IsWindowEnabled(Item(CRecordNzqDlg::IDC_ABORT)));
  // Stop has just been disabled and cannot keep the focus, so it moves to the cancel button.
  EXPECT_EQ(GetFocus(), cancel);
  // Drops the record of the answered Stop question, so that the count after Escape is that of the
  // abort question alone.
  message_box_take_log();

  // Escape means Abort and asks; closing the window too. The window stays.
  message_box_preset_answers({ IDNO });
  ui_input_key(VK_ESCAPE, true);
  ui_input_key(VK_ESCAPE, false);
  Pump();
  asked = message_box_take_log();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text, "Do you really want to abort?\n\nRecorded data will be discarded!\n");
  // MB_DEFBUTTON2 makes No the default, so a stray Enter does not discard the recording.
  EXPECT_EQ(asked[0].type, UINT(MB_YESNO | MB_ICONERROR | MB_DEFBUTTON2));
  EXPECT_FALSE(m_dialog->AbortRequested());
  message_box_preset_answers({ IDYES });
  SendMessageA(Dialog(), WM_CLOSE, 0, 0);
  Pump();
  EXPECT_EQ(message_box_take_log().size(), 1u);
  EXPECT_TRUE(m_dialog->AbortRequested());
  // Closing only sets the flag; destroying the window is left to the dialog's owner.
  EXPECT_TRUE(IsWindow(Dialog()));
}

// Without SetConfirmation no question is asked, and an abort also counts as a stop.
TEST_F(CRecordNzqDlgTest, AbortBeforeArmingActsAtOnce)
{
  PressFromOtherThread(CRecordNzqDlg::IDC_ABORT);
  Pump();
  EXPECT_TRUE(message_box_take_log().empty());
  EXPECT_TRUE(m_dialog->AbortRequested());
  EXPECT_TRUE(m_dialog->StopRequested());
  EXPECT_FALSE(IsWindowEnabled(Item(IDOK)));
}

TEST_F(CRecordNzqDlgTest, TheCompressPassStopsOnAbortAndOnQuit)
{
  EXPECT_TRUE(m_dialog->OnCompressProgress("Compressing...", 0.1f));
  PressFromOtherThread(CRecordNzqDlg::IDC_ABORT);
  // Nothing is pumped by the test in between: the report itself handles the waiting command and
  // returns false to end the pass.
  EXPECT_FALSE(m_dialog->OnCompressProgress("Compressing...", 0.2f));
  EXPECT_TRUE(m_dialog->AbortRequested());

  // A quit met in the pass is posted again and refuses the pass.
  m_dialog.reset();
  // A fresh dialog is needed because the abort flag of the old one would refuse the pass by itself
  // and hide the effect of the quit.
  m_dialog = std::make_unique<CRecordNzqDlg>(nullptr);
  ASSERT_TRUE(m_dialog->Create(IDD_RECORD_NZQ, nullptr));
  PostQuitMessage(5);
  EXPECT_FALSE(m_dialog->OnCompressProgress("Compressing...", 0.5f));
  MSG msg;
  // The quit has to be found again with its exit code, so that the outer message loop can still
  // end. Taking it off here lets the last report succeed and shows that the refusal does not
  // stick.
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 5u);
  EXPECT_TRUE(m_dialog->OnCompressProgress("Compressing...", 0.5f));
}

TEST_F(CRecordNzqDlgTest, ProgressBeforeTheWindowIsIgnored)
{
  // Never created, so it has no window handle: the compress pass is refused, while recording
  // progress is dropped without posting anything.
  CRecordNzqDlg unborn(nullptr);
  EXPECT_FALSE(unborn.OnCompressProgress("Compressing...", 0.5f));
  unborn.OnRecordProgress(1, 1, 1, 1, 1, 1);
  MSG msg;
  // The null window in the filter covers the whole thread, so a message posted without a window
  // would be found too.
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, kProgressMessage, kProgressMessage, PM_NOREMOVE));
  EXPECT_TRUE(unborn.PumpMessages(true, 100));
}

// Uses two plain windows instead of the dialog, because the time limit needs a handler with a
// known cost and the filter needs a second window with messages waiting.
TEST(DialogMessagePump, TakesOnlyTheWindowsMessagesWhenAskedAndStopsAtItsTimeLimit)
{
  ASSERT_NE(ui_use_headless(), nullptr);
  clock_set_virtual(clock_now_us() + 1'000'000);
  WNDCLASSA wc {};
  wc.lpfnWndProc = &SlowProc;
  wc.lpszClassName = "ProductionPumpTest";
  RegisterClassA(&wc);
  HWND slow = CreateWindowExA(0, "ProductionPumpTest", "slow", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  HWND other = CreateWindowExA(0, "ProductionPumpTest", "other", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(slow && other);

  // Posted first, so the pump has to pass over an older message to get to its own window's.
  PostMessageA(other, WM_NULL, 0, 0);
  PostMessageA(slow, WM_NULL, 0, 0);
  EXPECT_TRUE(pump_dialog_messages(slow, false, 100));
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)); // the other window's is still there
  EXPECT_EQ(msg.hwnd, other);

  // Each message takes 5 ticks: a limit of 10 ends the pump after the second.
  for (int i = 0; i < 6; ++i)
    PostMessageA(slow, WM_USER, 0, 0);
  EXPECT_TRUE(pump_dialog_messages(slow, true, 10));
  int left = 0;
  while (PeekMessageA(&msg, slow, WM_USER, WM_USER, PM_REMOVE))
    ++left;
  // The clock stands at 5 ticks after the first message and at 10 after the second, which reaches
  // the limit; four of the six stay queued.
  EXPECT_EQ(left, 4);

  // No window: nothing is taken.
  PostMessageA(other, WM_NULL, 0, 0);
  // PeekMessageA takes a null window to mean any window, so the pump has to treat this case apart,
  // or it would take the other window's message.
  EXPECT_TRUE(pump_dialog_messages(nullptr, true, 100));
  EXPECT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  DestroyWindow(slow);
  DestroyWindow(other);
  clock_set_real();
}

// The window as the user sees it while recording, with the controls where the template puts
// them: the protection line, room for three lines, between the notice and the status line. With
// NZQ_SCREENSHOT_DIR set, the composed pixels are written there (PPM).
TEST_F(CRecordNzqDlgTest, LooksLikeARecordStatusWindow)
{
  char caption[64] = {};
  GetWindowTextA(Dialog(), caption, int(sizeof(caption)));
  EXPECT_STREQ(caption, "Record Nzq File");
  // The size is given in dialog units and converted by MapDialogRect, so the expected pixels
  // follow the dialog's font and scale.
  RECT client, expected { 0, 0, 322, 154 };
  GetClientRect(Dialog(), &client);
  MapDialogRect(Dialog(), &expected);
  EXPECT_EQ(client.right, expected.right);
  EXPECT_EQ(client.bottom, expected.bottom);
  // These two controls exist in the template but are hidden from the user.
  for (int id : { int(CRecordNzqDlg::IDC_SKIPPED), int(IDCANCEL) })
    EXPECT_FALSE(IsWindowVisible(Item(id))) << id;
  struct Place {
    int id;
    RECT units;
  };
  for (const Place& place : { Place { CRecordNzqDlg::IDC_NOTICE, { 10, 52, 310, 64 } },
                              Place { CRecordNzqDlg::IDC_PROTECTION, { 10, 66, 310, 92 } },
                              Place { CRecordNzqDlg::IDC_STATUS, { 10, 93, 310, 105 } },
                              Place { CRecordNzqDlg::IDC_PROGRESS, { 10, 108, 310, 120 } },
                              Place { IDOK, { 10, 128, 60, 142 } } }) {
    RECT want = place.units, now;
    MapDialogRect(Dialog(), &want);
    GetWindowRect(Item(place.id), &now);
    // ScreenToClient converts one point, so the rectangle is converted as two: its upper left
    // corner here and its lower right corner on the next line.
    ScreenToClient(Dialog(), reinterpret_cast<POINT*>(&now));
    ScreenToClient(Dialog(), reinterpret_cast<POINT*>(&now) + 1);
    EXPECT_EQ(now.left, want.left) << place.id;
    EXPECT_EQ(now.top, want.top) << place.id;
    EXPECT_EQ(now.right, want.right) << place.id;
    EXPECT_EQ(now.bottom, want.bottom) << place.id;
  }

  m_dialog->SetDestination("/home/show/Shows/Gala 2024.nzq");
  m_dialog->SetStatus("Recording...");
  m_dialog->DisableAuto();
  m_dialog->SetSizeLimit(6'000'000);
  // 5,400,000 bytes are exactly nine tenths of the limit set above, so the picture includes the
  // warning in the notice line.
  m_dialog->OnRecordProgress(3'723'040'000, 2, 93'076, 0, 5'400'000, 12);
  // Long enough to need more than one line, so that the picture shows how the text wraps in the
  // protection field.
  m_dialog->SetProtection("A crash would lose what was recorded after 1:02:00,00: its recovery notes cannot be "
                          "written in '/home/show/.local/share/Quorvane/Nzq Creator/Work Files' (No space left on "
                          "device).");
  Pump();

  std::vector<std::uint32_t> pixels;
  int width = 0, height = 0;
  ASSERT_TRUE(ui_compose_window(Dialog(), pixels, width, height));
  EXPECT_GT(width, 0);
  if (const char* dir = std::getenv("NZQ_SCREENSHOT_DIR"))
    WritePpm(std::string(dir) + "/record_nzq_file.ppm", Dialog());
}

// A destination too long for its line keeps its end in sight: under a home named with 60
// Cyrillic letters, the line shows as much of the path's start as fits, "..." and "/live.nzq",
// and never a part of a letter, at 96 and at 192 dpi. NZQ_SCREENSHOT_DIR=<folder> also writes
// the window at both (PPM).
TEST_F(CRecordNzqDlgTest, ALongDestinationKeepsItsNameInSight)
{
  std::string home = "/home/";
  // Runs through 32 successive letters from U+0410 and starts over. Each is carried as 7 bytes in
  // the string, which is what the cutting below counts on.
  for (int i = 0; i < 60; ++i)
    cp1252_append_carried(home, char32_t(0x410 + i % 32));
  std::string video = "/";
  for (char32_t letter : { 0x412, 0x438, 0x434, 0x435, 0x43E }) // "Видео"
    cp1252_append_carried(video, letter);
  const std::string path = home + video + "/live.nzq";
  // The text scale is shared by the whole program. The destructor puts it back even when an ASSERT
  // leaves the test early.
  struct ScaleBack {
    ~ScaleBack() { ui_set_text_scale(1.0); }
  } scaleBack;
  for (const int scale : { 1, 2 }) {
    SCOPED_TRACE(scale);
    // Set before the dialog is created, so that the whole window is laid out at this scale.
    ui_set_text_scale(scale);
    CRecordNzqDlg dialog(nullptr);
    ASSERT_TRUE(dialog.Create(IDD_RECORD_NZQ, nullptr));
    dialog.ShowWindow(SW_SHOWNORMAL);
    HWND line = GetDlgItem(dialog.m_hWnd, CRecordNzqDlg::IDC_DESTINATION);
    // The longest start of the home, in whole letters, that leaves room for the rest.
    RECT client;
    GetClientRect(line, &client);
    HDC dc = GetDC(line);
    // The widths must be measured in the font the line is drawn with, or the longest fitting text
    // would come out wrong.
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(line, WM_GETFONT, 0, 0)));
    const auto width = [&](const std::string& s) {
      SIZE size {};
      GetTextExtentPoint32A(dc, s.c_str(), int(s.size()), &size);
      return int(size.cx);
    };
    std::string shown;
    for (std::size_t letters = 0; letters <= 60; ++letters) {
      // Cuts the home after the 6 bytes of "/home/" and a whole number of 7-byte letters, so no
      // candidate holds part of one. Candidates grow with each round, and the first that is too
      // wide ends the search.
      const std::string candidate = home.substr(0, 6 + 7 * letters) + ".../live.nzq";
      if (width(candidate) > client.right)
        break;
      shown = candidate;
    }
    // The old font goes back into the device context before it is released.
    SelectObject(dc, old);
    ReleaseDC(line, dc);
    // The length includes the 12 bytes of ".../live.nzq", so more than 146 bytes means at least 19
    // letters of the home.
    ASSERT_GT(shown.size(), 6u + 7 * 20) << "a good part of the home is in sight";

    dialog.SetDestination(path.c_str());
    dialog.PumpMessages(true, 100);
    const std::vector<std::uint32_t> drawn = PixelsOf(line);
    if (const char* dir = std::getenv("NZQ_SCREENSHOT_DIR"))
      WritePpm(std::string(dir) + "/record_long_destination_" + std::to_string(96 * scale) + "dpi.ppm", dialog.m_hWnd);
    // The expected text already fits and needs no shortening. Drawing it in the same control gives
    // the reference picture, and equal pixels show that the long path was shortened to exactly
    // this text.
    dialog.SetDestination(shown.c_str());
    dialog.PumpMessages(true, 100);
    EXPECT_EQ(drawn, PixelsOf(line));
    // Destroyed before the next round changes the scale.
    dialog.DestroyWindow();
  }
}

} // namespace
