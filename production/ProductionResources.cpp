#include "production/ProductionResources.h"

#include <iterator>
#include <mutex>

#include "platform/ui/MessageBox.h"
#include "platform/ui/UiResources.h"
#include "platform/ui/WinCtrl.h"
#include "production/CRecordNzqDlg.h"

namespace {

constexpr WORD kNoId = 0xFFFF;
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kLabel = kChild | SS_LEFT;
constexpr DWORD kValue = kChild | SS_RIGHT;
constexpr DWORD kLine = kChild | SS_LEFT | SS_CENTERIMAGE;
constexpr DWORD kButton = kChild | WS_TABSTOP | BS_PUSHBUTTON;

// Rectangles in dialog units. The lost-image count and its label exist but stay hidden.
const UiDialogItem kRecordItems[] = {
  { WC_STATICA, "Destination:", kNoId, kLabel, 0, 10, 10, 38, 8 },
  { WC_STATICA, "", CRecordNzqDlg::IDC_DESTINATION, kLine, 0, 55, 10, 255, 12 },
  { WC_STATICA, "Timecode:", kNoId, kLabel, 0, 10, 27, 34, 8 },
  { WC_STATICA, "", CRecordNzqDlg::IDC_TIMECODE, kValue, 0, 55, 25, 45, 12 },
  { WC_STATICA, "Channels:", kNoId, kLabel, 0, 115, 27, 32, 8 },
  { WC_STATICA, "", CRecordNzqDlg::IDC_CHANNELS, kValue, 0, 155, 25, 45, 12 },
  { WC_STATICA, "Skipped", kNoId, WS_CHILD | SS_LEFT, 0, 230, 27, 27, 8 },
  { WC_STATICA, "", CRecordNzqDlg::IDC_SKIPPED, WS_CHILD | SS_RIGHT, 0, 265, 25, 45, 12 },
  { WC_STATICA, "Images:", kNoId, kLabel, 0, 10, 42, 26, 8 },
  { WC_STATICA, "", CRecordNzqDlg::IDC_IMAGES, kValue, 0, 55, 40, 45, 12 },
  { WC_STATICA, "Size:", kNoId, kLabel, 0, 115, 42, 16, 8 },
  { WC_STATICA, "", CRecordNzqDlg::IDC_SIZE, kValue, 0, 155, 40, 45, 12 },
  { WC_STATICA, "", CRecordNzqDlg::IDC_STATUS, kLine, 0, 10, 65, 300, 12 },
  { PROGRESS_CLASSA, "", CRecordNzqDlg::IDC_PROGRESS, kChild | PBS_SMOOTH, 0, 10, 80, 300, 12 },
  { WC_BUTTONA, "&Stop", IDOK, kButton, 0, 10, 100, 50, 14 },
  { WC_BUTTONA, "A&uto", CRecordNzqDlg::IDC_AUTO, kButton, 0, 70, 100, 50, 14 },
  { WC_BUTTONA, "Show &output while recording", CRecordNzqDlg::IDC_SHOW_OUTPUT,
    kChild | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 135, 105, 105, 10 },
  { WC_BUTTONA, "&Abort", CRecordNzqDlg::IDC_ABORT, kButton, 0, 260, 100, 50, 14 },
  { WC_BUTTONA, "Cancel", IDCANCEL, WS_CHILD | WS_TABSTOP | BS_PUSHBUTTON, 0, 280, 45, 20, 15 },
};

const UiDialogTemplate kRecordDialog = [] {
  UiDialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_SETFONT;
  t.cx = 322;
  t.cy = 126;
  t.caption = "Record Nzq File";
  t.fontFace = "MS Sans Serif";
  t.fontPoints = 8;
  t.items = kRecordItems;
  t.itemCount = int(std::size(kRecordItems));
  return t;
}();

} // namespace

void register_production_resources()
{
  static std::once_flag once;
  std::call_once(once, [] { ui_register_resource(UiResourceType::Dialog, IDD_RECORD_NZQ, &kRecordDialog); });
}
