// A dialog with every kind of standard control, rendered headless and compared with a stored
// grey-level image. NZQ_UPDATE_GOLDEN=1 rewrites the image from the current output.

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ui/core/UiCompose.h"
#include "platform/ui/core/WinCtrl.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace {

// Starting at 10 keeps these clear of IDCANCEL, which the Push button uses. The two radio ids must
// stay adjacent, as CheckRadioButton takes a range.
enum : WORD { kRadio1 = 10, kRadio2, kCheck, kEdit, kList, kCombo, kMultiEdit, kTrack, kUpDown, kScroll, kProgress, kIcon, kDefault };

// Positions and sizes are in dialog units, and a change to any of them needs a new golden image.
// WS_GROUP on the first radio button opens its group and WS_GROUP on the check box closes it. The
// combo box's height of 60 includes its drop-down list: it would reach down to 98, yet the
// multi-line edit starts at 53, because only the closed field is drawn.
const UiDialogItem kItems[] = {
  { WC_BUTTONA, "Group", 0xFFFF, WS_VISIBLE | BS_GROUPBOX, 0, 4, 2, 72, 50 },
  { WC_BUTTONA, "Radio &1", kRadio1, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 0, 10, 13, 60, 10 },
  { WC_BUTTONA, "Radio 2", kRadio2, WS_VISIBLE | BS_AUTORADIOBUTTON, 0, 10, 25, 60, 10 },
  { WC_BUTTONA, "&Check", kCheck, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX, 0, 10, 37, 60, 10 },
  { WC_STATICA, "Label:", 0xFFFF, WS_VISIBLE | SS_LEFT, 0, 6, 57, 30, 8 },
  { WC_EDITA, "Edit", kEdit, WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0, 36, 55, 40, 12 },
  { WC_BUTTONA, "Default", kDefault, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 6, 71, 34, 14 },
  { WC_BUTTONA, "Push", IDCANCEL, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 42, 71, 34, 14 },
  { WC_STATICA, "", 0xFFFF, WS_VISIBLE | SS_ETCHEDHORZ, 0, 6, 89, 70, 1 },
  { PROGRESS_CLASSA, "", kProgress, WS_VISIBLE, 0, 6, 93, 70, 8 },
  { WC_LISTBOXA, "", kList, WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, 0, 82, 4, 64, 30 },
  { WC_COMBOBOXA, "", kCombo, WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, 82, 38, 64, 60 },
  { WC_EDITA, "Read-only text\r\non several\r\nlines of a\r\nmulti-line edit", kMultiEdit,
    WS_VISIBLE | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY, 0, 82, 53, 64, 22 },
  { TRACKBAR_CLASSA, "", kTrack, WS_VISIBLE | WS_TABSTOP | TBS_AUTOTICKS, 0, 80, 78, 52, 14 },
  { UPDOWN_CLASSA, "", kUpDown, WS_VISIBLE, 0, 134, 78, 12, 14 },
  { WC_SCROLLBARA, "", kScroll, WS_VISIBLE | SBS_HORZ, 0, 82, 94, 64, 8 },
  { WC_STATICA, "", kIcon, WS_VISIBLE | SS_ICON, 0, 152, 4, 20, 20 },
  { WC_STATICA, "", 0xFFFF, WS_VISIBLE | SS_SUNKEN, 0, 152, 30, 20, 20 },
  { WC_STATICA, "", 0xFFFF, WS_VISIBLE | SS_ETCHEDVERT, 0, 162, 56, 1, 44 },
};

const UiDialogTemplate kDialog = TestDialog(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | DS_MODALFRAME | DS_SETFONT, 178, 104, "Every control", kItems);

// A file that cannot be opened gives an empty string, which the test then reports as a size
// mismatch.
std::string ReadFile(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(UiTest, DialogWithEveryControlMatchesTheGoldenImage)
{
  HWND dlg = CreateDialogIndirectParamA(nullptr, &kDialog, nullptr, &QuietProc, 0);
  ASSERT_NE(dlg, nullptr);
  // The dialog was not created through Make, so it is registered here for TearDown to destroy.
  m_created.push_back(dlg);
  CheckRadioButton(dlg, kRadio1, kRadio2, kRadio1);
  CheckDlgButton(dlg, kCheck, BST_CHECKED);
  for (const char* s : { "First", "Second", "Third", "Fourth" })
    SendDlgItemMessageA(dlg, kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  SendDlgItemMessageA(dlg, kList, LB_SETCURSEL, 1, 0);
  for (const char* s : { "Item 1", "Item 2" })
    SendDlgItemMessageA(dlg, kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  SendDlgItemMessageA(dlg, kCombo, CB_SETCURSEL, 1, 0);
  SendDlgItemMessageA(dlg, kTrack, TBM_SETRANGE, TRUE, MAKELPARAM(0, 10));
  SendDlgItemMessageA(dlg, kTrack, TBM_SETPOS, TRUE, 3);
  SendDlgItemMessageA(dlg, kProgress, PBM_SETPOS, 60, 0);
  SCROLLINFO si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  // With a page of 20 the highest position is 99 - 20 + 1 = 80, so 40 is not clamped.
  si.nMax = 99;
  si.nPage = 20;
  si.nPos = 40;
  SetScrollInfo(GetDlgItem(dlg, kScroll), SB_CTL, &si, TRUE);
  SendDlgItemMessageA(dlg, kIcon, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconA(nullptr, MAKEINTRESOURCEA(IDI_INFORMATION_ID))), 0);
  SetFocus(GetDlgItem(dlg, kDefault)); // no caret in the picture
  // Lets pending paint and focus messages run before the picture is taken.
  Pump();

  std::vector<std::uint32_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(ui_compose_window(dlg, px, w, h));
  std::string grey;
  // The weights add up to 100, so white stays 255 and the result fits a byte; pure red gives 255 *
  // 30 / 100 = 76. The top byte of the pixel is ignored.
  for (std::uint32_t p : px)
    grey.push_back(char((((p >> 16) & 0xFF) * 30 + ((p >> 8) & 0xFF) * 59 + (p & 0xFF) * 11) / 100));
  // Binary PGM with one byte per pixel, so the file is exactly the header plus w * h bytes.
  const std::string header = "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  const std::string path = std::string(NZQ_GOLDEN_DIR) + "/dialog_controls.pgm";
  // The temporary stream closes at the end of this statement, so the read below sees the whole
  // file. An updating run therefore compares the image with itself.
  if (std::getenv("NZQ_UPDATE_GOLDEN"))
    std::ofstream(path, std::ios::binary) << header << grey;
  const std::string golden = ReadFile(path);
  // Must stop the test on a mismatch, because the loop below indexes the golden image by the size
  // of the new one.
  ASSERT_EQ(golden.size(), header.size() + grey.size()) << "missing or resized golden " << path << " (NZQ_UPDATE_GOLDEN=1 writes it)";
  // Equal sizes do not prove equal shapes: 200 by 100 and 100 by 200 have the same byte count.
  ASSERT_EQ(golden.substr(0, header.size()), header);
  // Antialiased text may differ between FreeType builds: small differences anywhere, large ones
  // on a few edge pixels only (a scroll bar that comes or goes is more than that).
  int far = 0;
  long total = 0;
  for (std::size_t i = 0; i < grey.size(); ++i) {
    // Plain char may be signed, and a grey of 200 would then read as -56, so both sides go through
    // unsigned char.
    const int d = std::abs(int(static_cast<unsigned char>(grey[i])) - int(static_cast<unsigned char>(golden[header.size() + i])));
    total += d;
    if (d > 64)
      ++far;
  }
  // At most one pixel in 200 may be off by more than 64 levels; an image of 60000 pixels allows
  // 300.
  EXPECT_LE(far, int(grey.size()) / 200);
  // The integer division drops the fraction, so any average below 5 levels passes.
  EXPECT_LE(total / long(grey.size()), 4);
}

} // namespace
