// The Convert command of the visualisation window: the convert dialog on the show the window
// plays, run as a user runs it from the dialog's idle turns, and the converted show playing in
// the window afterwards; the window's rendering hold as the run uses it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "beamscape/window/LBeamscapeRenderGuard.h"
#include "platform/fs/NativeNames.h"
#include "platform/ui/framework/CWinApp.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/core/UiInput.h"
#include "production/SaveNzqOptsDlg.h"
#include "tests/beamscape/window/PlaybackTestSupport.h"
#include "tests/system/fs/TempTree.h"
#include "values/messages/LValueModifyMsgToReceiver.h"

using namespace playtest;

namespace {

std::string FileBytes(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ItemText(HWND dialog, int id)
{
  char text[512] = {};
  GetDlgItemTextA(dialog, id, text, int(sizeof(text)));
  return text;
}

class ConvertTest : public PlaybackTest {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(m_tree.Ok());
    std::filesystem::create_directories(m_tree.Path("tmp"));
    setenv("TMP", m_tree.Path("tmp").c_str(), 1);
    PlaybackTest::SetUp();
    // The dialog's owner is the main window, whose idle turns run the script.
    m_app = std::make_unique<CWinApp>("ConvertTest");
    m_app->m_pMainWnd = &m_parent;
  }
  void TearDown() override
  {
    m_app->m_pMainWnd = nullptr;
    m_app.reset();
    PlaybackTest::TearDown();
    EXPECT_TRUE(std::filesystem::is_empty(m_tree.Path("tmp"))) << "temporary files left";
    unsetenv("TMP");
  }
  TempTree m_tree;
  std::unique_ptr<CWinApp> m_app;
};

} // namespace

TEST_F(ConvertTest, TheDialogConvertsThePlayingShowAndTheResultPlays)
{
  const std::string ogg = m_tree.Path("tone.ogg");
  EncodeTone(ogg, 22050, 1, 1.0);
  const std::string source = m_tree.Path("show.nzq");
  WriteShow(source, 2 * kSecond, ogg);
  const std::string sourceBytes = FileBytes(source);
  const std::string destination = m_tree.Path("converted.nzq");
  ASSERT_TRUE(W().OpenFile(source.c_str(), XAString<char>(), -1, nullptr, true));
  ASSERT_EQ(W().currentPath, XAString<char>(source.c_str()));

  // The dialog on the playing show: a destination beside it, Save, and Close once done.
  std::string shownSource;
  std::string status;
  bool busyWhileOpen = false;
  m_parent.script = [&](HWND dlg) {
    busyWhileOpen = W().busy;
    shownSource = ItemText(dlg, SaveNzqOptsDlg::IDC_SOURCE);
    auto* dialog = dynamic_cast<SaveNzqOptsDlg*>(CWnd::FromHandlePermanent(dlg));
    ASSERT_NE(dialog, nullptr);
    LValueModifyMsgToReceiver(dialog->Handler(SaveNzqOptsDlg::Value::DestinationFile).AsReceiver())
      .SetTextSz(SaveNzqOptsDlg::kChangeFlags, destination.c_str(), VALUE_ATTR_VALUE);
    SendMessageA(dlg, WM_COMMAND, IDOK, 0);
    status = ItemText(dlg, SaveNzqOptsDlg::IDC_STATUS);
    SendMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
  };
  EXPECT_TRUE(W().OnConvert());
  EXPECT_TRUE(busyWhileOpen);
  EXPECT_EQ(shownSource, source);
  EXPECT_EQ(status.rfind("Done!   File size ", 0), 0u) << status;
  EXPECT_NE(status.find("  (audio size "), std::string::npos) << status;

  // The window plays the result; the source is as it was.
  EXPECT_EQ(W().currentPath, XAString<char>(destination.c_str()));
  EXPECT_FALSE(W().busy);
  EXPECT_FALSE(W().renderHeld);
  EXPECT_EQ(FileBytes(source), sourceBytes);
  LQuillonStream result;
  ASSERT_TRUE(result.Open(destination.c_str()));
  EXPECT_GT(result.AudioLength(), 0);
  result.Close(false);

  // Busy with another flow: no dialog.
  const int dialogs = m_parent.dialogs;
  W().busy = true;
  EXPECT_FALSE(W().OnConvert());
  W().busy = false;
  EXPECT_EQ(m_parent.dialogs, dialogs);
}

TEST_F(ConvertTest, AShowDroppedWhileTheRunGoesOnIsNotOpened)
{
  const std::string source = m_tree.Path("show.nzq");
  WriteShow(source, 2 * kSecond);
  const std::string dropped = m_tree.Path("dropped.nzq");
  WriteShow(dropped, 2 * kSecond);
  ASSERT_TRUE(W().OpenFile(source.c_str(), XAString<char>(), -1, nullptr, true));

  // The drop arrives as the run begins; the run's own pump hands it to the window, and then the
  // abort, so that no result is opened over whatever the drop did.
  std::string status;
  m_parent.script = [&](HWND dlg) {
    auto* dialog = dynamic_cast<SaveNzqOptsDlg*>(CWnd::FromHandlePermanent(dlg));
    ASSERT_NE(dialog, nullptr);
    LValueModifyMsgToReceiver(dialog->Handler(SaveNzqOptsDlg::Value::DestinationFile).AsReceiver())
      .SetTextSz(SaveNzqOptsDlg::kChangeFlags, m_tree.Path("converted.nzq").c_str(), VALUE_ATTR_VALUE);
    // The desktop delivers drops to enabled windows only; this one it delivered just before,
    // on the window beside the dialog.
    SetWindowPos(dlg, nullptr, 600, 400, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    EnableWindow(m_parent.m_hWnd, TRUE);
    const POINT middle { ScriptedParent::kLeft + 80, ScriptedParent::kTop + 60 };
    ASSERT_EQ(ui_input_drop_files(m_parent.m_hWnd, middle, { dropped }), W().m_hWnd);
    EnableWindow(m_parent.m_hWnd, FALSE);
    message_box_preset_answers({ IDYES, IDOK });
    PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
    SendMessageA(dlg, WM_COMMAND, IDOK, 0);
    status = ItemText(dlg, SaveNzqOptsDlg::IDC_STATUS);
    SendMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
  };
  EXPECT_TRUE(W().OnConvert());
  const std::vector<MessageBoxRecord> boxes = message_box_take_log();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, "Conversion failed!\n" + source + "\n\nAborted by user!");
  EXPECT_EQ(status, "Conversion failed.");

  MSG pending;
  EXPECT_FALSE(PeekMessageA(&pending, nullptr, WM_DROPFILES, WM_DROPFILES, PM_NOREMOVE)) << "the drop was handled";
  EXPECT_EQ(W().playlist.GetSize(), 0) << "the run closed the show, and the drop opened none";
  EXPECT_FALSE(W().IsShowOpen());
  EXPECT_FALSE(std::filesystem::exists(m_tree.Path("converted.nzq")));
}

TEST_F(ConvertTest, RenderingHoldsNestWithTheWindowsOwnGuard)
{
  LConvertPreviewWindow& preview = W();
  {
    LBeamscapeRenderGuard guard(&W());
    {
      LConvertRenderHold hold(&preview);
      EXPECT_TRUE(W().renderHeld);
    }
    EXPECT_TRUE(W().renderHeld) << "the outer guard still holds";
  }
  EXPECT_FALSE(W().renderHeld);
  {
    LConvertRenderHold hold(&preview);
    EXPECT_TRUE(W().renderHeld);
  }
  EXPECT_FALSE(W().renderHeld);
}

// Two shows whose names differ only in letters the code page lacks (both show as "???.nzq"):
// each named on the command line plays itself, and a conversion to one of them makes that one
// and leaves the other byte for byte as it was. (An existing destination takes the user's
// confirmation through the file dialog; replacing is the file layer's rename, tested there.)
TEST_F(ConvertTest, ShowsNamedApartOnlyByLettersTheCodePageLacks)
{
  const std::string fonDisk = m_tree.Path("\xD1\x84\xD0\xBE\xD0\xBD.nzq");  // фон.nzq
  const std::string shouDisk = m_tree.Path("\xD1\x88\xD0\xBE\xD1\x83.nzq"); // шоу.nzq
  // The names as the command line and the file dialog give them to the program.
  const std::string fon = fs_ansi_from_utf8(fonDisk.c_str()), shou = fs_ansi_from_utf8(shouDisk.c_str());
  WriteShow(fon, 1 * kSecond);
  WriteShow(shou, 3 * kSecond);
  const std::string fonBytes = FileBytes(fonDisk);
  ASSERT_FALSE(fonBytes.empty());
  for (const std::string& name : { fon, shou }) {
    ASSERT_TRUE(W().OpenPaths(name.c_str(), true));
    EXPECT_EQ(W().currentPath, XAString<char>(name.c_str()));
    const std::int64_t length = W().stream.EndTime() - W().stream.StartTime();
    EXPECT_EQ(length > 2 * kSecond, name == shou) << length;
  }

  W().CloseAll(false);
  ASSERT_TRUE(DeleteFileA(shou.c_str()));

  const std::string ogg = m_tree.Path("tone.ogg");
  EncodeTone(ogg, 22050, 1, 1.0);
  const std::string source = m_tree.Path("show.nzq");
  WriteShow(source, 2 * kSecond, ogg);
  ASSERT_TRUE(W().OpenFile(source.c_str(), XAString<char>(), -1, nullptr, true));
  m_parent.script = [&](HWND dlg) {
    auto* dialog = dynamic_cast<SaveNzqOptsDlg*>(CWnd::FromHandlePermanent(dlg));
    ASSERT_NE(dialog, nullptr);
    LValueModifyMsgToReceiver(dialog->Handler(SaveNzqOptsDlg::Value::DestinationFile).AsReceiver())
      .SetTextSz(SaveNzqOptsDlg::kChangeFlags, shou.c_str(), VALUE_ATTR_VALUE);
    SendMessageA(dlg, WM_COMMAND, IDOK, 0);
    SendMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
  };
  EXPECT_TRUE(W().OnConvert());
  EXPECT_EQ(W().currentPath, XAString<char>(shou.c_str()));
  EXPECT_EQ(FileBytes(fonDisk), fonBytes);
  LQuillonStream result;
  ASSERT_TRUE(result.Open(shou.c_str()));
  EXPECT_GT(result.AudioLength(), 0) << "the converted show has the name given";
  result.Close(false);
}
