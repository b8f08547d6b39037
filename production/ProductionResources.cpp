/*
 * Lays out the three production dialogs as constant tables and registers them with the UI resource
 * registry under their dialog ids. Style constants are combined into rows of controls, each table
 * is wrapped in a template with frame style, size, caption and font, and the registration function
 * passes the templates' addresses on. The rows are tied to the dialog classes through control ids
 * alone; what a control does is decided there. Registration has to come before a dialog is created
 * from its id.
 */
#include "production/ProductionResources.h"

#include <iterator>
#include <mutex>

#include "platform/ui/core/MessageBox.h"
#include "platform/ui/core/UiResources.h"
#include "platform/ui/core/WinCtrl.h"
#include "production/CRecordNzqDlg.h"
#include "production/LSaveAviDlg.h"
#include "production/SaveNzqOptsDlg.h"

namespace {

// The 16-bit form of -1, the customary id for controls that code never looks up. Many rows share
// it, so a control that must be found, filled or disabled needs an id of its own.
constexpr WORD kNoId = 0xFFFF;
// Rows that start hidden spell out WS_CHILD themselves instead of using this, because WS_VISIBLE
// cannot be taken away by adding further flags.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
// SS_LEFT wraps at the width of the rectangle, so a taller row can show several lines. An '&'
// marks the access key, which moves the focus to the next control able to take it; each such label
// therefore stands directly before its field.
constexpr DWORD kLabel = kChild | SS_LEFT;
constexpr DWORD kValue = kChild | SS_RIGHT;
// SS_CENTERIMAGE centres one line vertically and turns wrapping off, so text that may need a
// second line has to use kLabel.
constexpr DWORD kLine = kChild | SS_LEFT | SS_CENTERIMAGE;
// A path on one line: too long, it is shortened in its middle so that its name stays in sight;
// an '&' in a name is a letter.
constexpr DWORD kPathLine = kLine | SS_PATHELLIPSIS | SS_NOPREFIX;
constexpr DWORD kButton = kChild | WS_TABSTOP | BS_PUSHBUTTON;
// Enter presses this button while the focus is on a control that is not itself a push button, so a
// dialog should have no more than one.
constexpr DWORD kDefaultButton = kChild | WS_TABSTOP | BS_DEFPUSHBUTTON;
// The box toggles itself before its click notification is sent, so a handler reads the new state
// and must not toggle it again.
constexpr DWORD kCheck = kChild | WS_TABSTOP | BS_AUTOCHECKBOX;
// Just a frame: the controls drawn inside it are its siblings, not its children, so moving or
// hiding the group leaves them where they are.
constexpr DWORD kGroup = kChild | BS_GROUPBOX;
// ES_AUTOHSCROLL lets text run past the width of the box; without it typing stops at the edge.
// ES_NUMBER is not set, so number fields also accept other characters and their readers must cope
// with them.
constexpr DWORD kEdit = kChild | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
// Keeps its tab stop, so a long path can still be scrolled, selected and copied although the user
// cannot type in it.
constexpr DWORD kReadOnlyEdit = kEdit | ES_READONLY;
// Bound spin buttons draw themselves and take no focus of their own.
constexpr DWORD kSpin = kChild | BS_OWNERDRAW;
// The text may be typed as well as picked, so it need not match an entry. A row's height covers
// the dropped list too: 80 units is not the height of the closed box. Where CBS_SORT is added the
// order is that of text, so "100" comes before "25", and an index must not be taken for the order
// of insertion.
constexpr DWORD kComboEdit = kChild | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL;
// Only listed entries can be chosen. Without CBS_SORT they stay in the order they were added,
// which matters for the codec and sound lists that LSaveAviLists sorts itself.
constexpr DWORD kComboList = kChild | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
constexpr DWORD kSlider = kChild | WS_TABSTOP | TBS_HORZ | TBS_NOTICKS;

// Rectangles in dialog units. The lost-image count and its label exist but stay hidden.
const UiDialogItem kRecordItems[] = {
  { WC_STATICA, "Destination:", kNoId, kLabel, 0, 10, 10, 38, 8 },
  { WC_STATICA, "", CRecordNzqDlg::IDC_DESTINATION, kPathLine, 0, 55, 10, 255, 12 },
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
  { WC_STATICA, "Refused:", kNoId, kLabel, 0, 230, 42, 30, 8 },
  { WC_STATICA, "", CRecordNzqDlg::IDC_REFUSED, kValue, 0, 265, 40, 45, 12 },
  { WC_STATICA, "", CRecordNzqDlg::IDC_NOTICE, kLine, 0, 10, 52, 300, 12 },
  // Up to three lines: the reason names a folder.
  { WC_STATICA, "", CRecordNzqDlg::IDC_PROTECTION, kLabel | SS_NOPREFIX, 0, 10, 66, 300, 26 },
  { WC_STATICA, "", CRecordNzqDlg::IDC_STATUS, kLine, 0, 10, 93, 300, 12 },
  { PROGRESS_CLASSA, "", CRecordNzqDlg::IDC_PROGRESS, kChild | PBS_SMOOTH, 0, 10, 108, 300, 12 },
  { WC_BUTTONA, "&Stop", IDOK, kButton, 0, 10, 128, 50, 14 },
  { WC_BUTTONA, "A&uto", CRecordNzqDlg::IDC_AUTO, kButton, 0, 70, 128, 50, 14 },
  { WC_BUTTONA, "Show &output while recording", CRecordNzqDlg::IDC_SHOW_OUTPUT,
    kChild | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 135, 133, 105, 10 },
  { WC_BUTTONA, "&Abort", CRecordNzqDlg::IDC_ABORT, kButton, 0, 260, 128, 50, 14 },
  { WC_BUTTONA, "Cancel", IDCANCEL, WS_CHILD | WS_TABSTOP | BS_PUSHBUTTON, 0, 280, 45, 20, 15 },
};

// Built once during static initialisation by a lambda called on the spot. It keeps a pointer to
// the rows, not a copy, so the table must have static lifetime and stand above it.
const UiDialogTemplate kRecordDialog = [] {
  UiDialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_SETFONT;
  t.cx = 322;
  t.cy = 154;
  t.caption = "Record Nzq File";
  t.fontFace = "MS Sans Serif";
  // Dialog units follow the font: a quarter of its average character width across, an eighth of
  // its height down. At 6 by 13 pixels a 50 by 14 button becomes 75 by about 23 pixels, so another
  // font or size rescales the whole dialog.
  t.fontPoints = 8;
  t.items = kRecordItems;
  // Counted from the array, so added or removed rows need no change here.
  t.itemCount = int(std::size(kRecordItems));
  return t;
}();

// "Convert Nzq File": the show and its destination with the image options, the sound options,
// the status of a run, then the audio presets beside Save and Close. Rectangles in dialog
// units. The image quality has a hidden edit and spin besides its combo box.
using Convert = SaveNzqOptsDlg;
// Each spin button starts where its edit ends: 141 + 28 = 169 and 244 + 64 = 308, so the two must
// be moved together. The hidden quality edit and spin, 35 + 10 units wide, cover exactly the 45
// units of the quality combo box; showing both sets at once would make them overlap.
const UiDialogItem kConvertItems[] = {
  { WC_BUTTONA, "Nzq", kNoId, kGroup, 0, 5, 4, 320, 88 },
  { WC_STATICA, "Source:", kNoId, kLabel, 0, 12, 17, 40, 8 },
  { WC_EDITA, "", Convert::IDC_SOURCE, kReadOnlyEdit, 0, 55, 15, 210, 12 },
  { WC_BUTTONA, "Browse", Convert::IDC_BROWSE_SOURCE, kButton, 0, 270, 15, 48, 12 },
  { WC_STATICA, "Destination:", kNoId, kLabel, 0, 12, 32, 40, 8 },
  { WC_EDITA, "", Convert::IDC_DESTINATION, kReadOnlyEdit, 0, 55, 30, 210, 12 },
  { WC_BUTTONA, "Browse", Convert::IDC_BROWSE_DESTINATION, kButton, 0, 270, 30, 48, 12 },
  { WC_STATICA, "Quality", kNoId, kLabel, 0, 12, 49, 40, 8 },
  { WC_COMBOBOXA, "", Convert::IDC_QUALITY, kComboEdit, 0, 55, 47, 45, 80 },
  { WC_EDITA, "", Convert::IDC_QUALITY_EDIT, WS_CHILD | WS_BORDER | ES_AUTOHSCROLL, 0, 55, 47, 35, 12 },
  { WC_BUTTONA, "", Convert::IDC_QUALITY_SPIN, WS_CHILD | BS_OWNERDRAW, 0, 90, 47, 10, 12 },
  { WC_BUTTONA, "Limit Fps:", Convert::IDC_LIMIT_FPS, kCheck, 0, 118, 48, 48, 10 },
  { WC_COMBOBOXA, "", Convert::IDC_FPS, kComboEdit | CBS_SORT, 0, 168, 47, 45, 90 },
  { WC_BUTTONA, "Embed current display parameters", Convert::IDC_EMBED_PARAMS, kCheck, 0, 12, 63, 130, 10 },
  { WC_BUTTONA, "Update background bitmaps", Convert::IDC_UPDATE_BITMAPS, kCheck, 0, 12, 76, 110, 10 },
  { WC_STATICA, "", Convert::IDC_SOURCE_INFO, kValue, 0, 128, 77, 190, 8 },
  { WC_BUTTONA, "", kNoId, kGroup, 0, 5, 95, 320, 76 },
  { WC_BUTTONA, "Edit Audio", Convert::IDC_EDIT_AUDIO, kCheck, 0, 12, 105, 55, 10 },
  { WC_BUTTONA, "Replace:", Convert::IDC_REPLACE_AUDIO, kCheck, 0, 12, 120, 45, 10 },
  { WC_EDITA, "", Convert::IDC_AUDIO_FILE, kReadOnlyEdit, 0, 60, 119, 205, 12 },
  { WC_BUTTONA, "Browse", Convert::IDC_BROWSE_AUDIO, kButton, 0, 270, 119, 48, 12 },
  { WC_BUTTONA, "Resample", Convert::IDC_RESAMPLE, kCheck, 0, 12, 137, 45, 10 },
  { WC_COMBOBOXA, "", Convert::IDC_SAMPLE_RATE, kComboEdit, 0, 60, 135, 45, 90 },
  { WC_STATICA, "Quality", kNoId, kLabel, 0, 114, 137, 26, 8 },
  { WC_EDITA, "", Convert::IDC_AUDIO_QUALITY, kEdit, 0, 141, 135, 28, 12 },
  { WC_BUTTONA, "", Convert::IDC_AUDIO_QUALITY_SPIN, kSpin, 0, 169, 135, 10, 12 },
  { WC_BUTTONA, "Mono", Convert::IDC_MONO, kCheck, 0, 188, 137, 32, 10 },
  { WC_STATICA, "bps", kNoId, kLabel, 0, 228, 137, 14, 8 },
  { WC_EDITA, "", Convert::IDC_AUDIO_BPS, kEdit, 0, 244, 135, 64, 12 },
  { WC_BUTTONA, "", Convert::IDC_AUDIO_BPS_SPIN, kSpin, 0, 308, 135, 10, 12 },
  { WC_BUTTONA, "Adjust Length of Nzq file by Audio", Convert::IDC_ADJUST_LENGTH, kCheck, 0, 12, 154, 135, 10 },
  { WC_STATICA, "", Convert::IDC_AUDIO_ESTIMATE, kValue, 0, 150, 155, 168, 8 },
  { WC_BUTTONA, "", kNoId, kGroup, 0, 5, 175, 320, 41 },
  { WC_STATICA, "", Convert::IDC_STATUS, kLine, 0, 12, 185, 306, 12 },
  { PROGRESS_CLASSA, "", Convert::IDC_PROGRESS, kChild, 0, 12, 200, 306, 10 },
  { WC_STATICA, "Preset:", kNoId, kLabel, 0, 8, 225, 26, 8 },
  { TRACKBAR_CLASSA, "", Convert::IDC_PRESET, kSlider, 0, 36, 221, 80, 15 },
  { WC_STATICA, "0", Convert::IDC_PRESET_NUMBER, kLabel, 0, 120, 225, 12, 8 },
  { WC_BUTTONA, "&Save", IDOK, kDefaultButton, 0, 215, 221, 50, 14 },
  { WC_BUTTONA, "&Close", IDCANCEL, kButton, 0, 275, 221, 50, 14 },
};

const UiDialogTemplate kConvertDialog = [] {
  UiDialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  t.cx = 330;
  // The lowest buttons end at 221 + 14 = 235, which leaves a margin of 6 units; rows added below
  // need a larger height.
  t.cy = 241;
  t.caption = "Convert Nzq File";
  t.fontFace = "MS Sans Serif";
  t.fontPoints = 8;
  t.items = kConvertItems;
  t.itemCount = int(std::size(kConvertItems));
  return t;
}();

// "Save AVI": its buttons first, then the parts from "General" down to "Status"; the collapsed
// layout scrolls everything above "Status" out of the window. Three labels are a little wider
// than their space in the original font so that the wider fonts found here do not clip them.
using Avi = LSaveAviDlg;
// The buttons lead the tab order although they sit at the bottom, inside the "Status" frame.
// LSaveAviLists looks up its controls by its own numbers, such as 2330 for the codec list and 2339
// for the format tags, so the ids used in these rows must have the same values.
const UiDialogItem kSaveAviItems[] = {
  { WC_BUTTONA, "&Save", IDOK, kDefaultButton, 0, 10, 260, 50, 14 },
  { WC_BUTTONA, "&Overwrite", Avi::IDC_OVERWRITE, kCheck, 0, 70, 265, 46, 10 },
  { WC_BUTTONA, "&Play AVI when done", Avi::IDC_PLAY_WHEN_DONE, kCheck, 0, 125, 265, 80, 10 },
  { WC_BUTTONA, "Details", Avi::IDC_DETAILS, kCheck, 0, 215, 265, 37, 10 },
  { WC_BUTTONA, "&Abort", IDCANCEL, kButton, 0, 270, 260, 50, 14 },
  { WC_BUTTONA, "General", Avi::IDC_GENERAL_GROUP, kGroup, 0, 5, 5, 320, 60 },
  { WC_STATICA, "&Nzq:", kNoId, kLabel, 0, 15, 17, 15, 8 },
  { WC_EDITA, "", Avi::IDC_SOURCE, kReadOnlyEdit, 0, 35, 15, 230, 12 },
  { WC_BUTTONA, "Browse", Avi::IDC_BROWSE_SOURCE, kButton, 0, 270, 15, 50, 12 },
  { WC_STATICA, "A&vi:", kNoId, kLabel, 0, 15, 30, 13, 8 },
  { WC_EDITA, "", Avi::IDC_DESTINATION, kReadOnlyEdit, 0, 35, 30, 230, 12 },
  { WC_BUTTONA, "Browse", Avi::IDC_BROWSE_DESTINATION, kButton, 0, 270, 30, 50, 12 },
  { WC_BUTTONA, "Suppress Infos while creating AVI", Avi::IDC_SUPPRESS_INFOS, kCheck, 0, 35, 50, 121, 10 },
  { WC_BUTTONA, "Video Options", kNoId, kGroup, 0, 5, 70, 320, 85 },
  { WC_STATICA, "&Fps:", kNoId, kLabel, 0, 15, 85, 14, 8 },
  { WC_COMBOBOXA, "", Avi::IDC_FRAME_RATE, kComboEdit | CBS_SORT, 0, 45, 83, 55, 141 },
  { WC_BUTTONA, "&Interlaced", Avi::IDC_INTERLACED, kCheck, 0, 110, 84, 47, 10 },
  { WC_BUTTONA, "Upper fields first (DV is lower field first)", Avi::IDC_UPPER_FIELD_FIRST, kCheck, 0, 170, 84, 150, 10 },
  { WC_STATICA, "&Codec:", Avi::IDC_CODEC_LABEL, kLabel, 0, 15, 102, 24, 8 },
  { WC_COMBOBOXA, "", Avi::IDC_CODEC, kComboList, 0, 45, 100, 220, 150 },
  { WC_BUTTONA, "Confi&gure", Avi::IDC_CONFIGURE, kButton, 0, 270, 100, 50, 13 },
  { WC_BUTTONA, "A&bout", Avi::IDC_ABOUT, kButton, 0, 270, 116, 50, 12 },
  { WC_BUTTONA, "&Keyframe every ", Avi::IDC_KEYFRAMES, kCheck, 0, 15, 122, 67, 10 },
  { WC_EDITA, "", Avi::IDC_KEYFRAME_EDIT, kEdit, 0, 85, 121, 40, 12 },
  { WC_STATICA, "Frames", Avi::IDC_FRAMES_LABEL, kLabel, 0, 130, 123, 34, 8 },
  { WC_BUTTONA, "&Datarate", Avi::IDC_DATARATE, kCheck, 0, 15, 137, 43, 10 },
  { WC_EDITA, "", Avi::IDC_DATARATE_EDIT, kEdit, 0, 85, 136, 40, 12 },
  { WC_STATICA, "KBits/Sec", Avi::IDC_KBITS_LABEL, kLabel, 0, 130, 138, 33, 8 },
  { WC_STATICA, "&Quality", Avi::IDC_QUALITY_LABEL, kLabel, 0, 170, 123, 28, 8 },
  { WC_EDITA, "", Avi::IDC_QUALITY_EDIT, kEdit, 0, 200, 121, 40, 12 },
  { TRACKBAR_CLASSA, "", Avi::IDC_QUALITY_SLIDER, kSlider, 0, 165, 136, 155, 15 },
  { WC_BUTTONA, "Audio Options", Avi::IDC_AUDIO_GROUP, kGroup, 0, 5, 160, 320, 50 },
  { WC_STATICA, "&Format:", Avi::IDC_FORMAT_LABEL, kLabel, 0, 15, 177, 24, 8 },
  { WC_COMBOBOXA, "", Avi::IDC_FORMAT_TAG, kComboList, 0, 45, 175, 275, 150 },
  { WC_STATICA, "&Variant:", Avi::IDC_VARIANT_LABEL, kLabel, 0, 15, 192, 25, 8 },
  { WC_COMBOBOXA, "", Avi::IDC_FORMAT, kComboList, 0, 45, 189, 275, 150 },
  { WC_BUTTONA, "Status", Avi::IDC_STATUS_GROUP, kGroup, 0, 5, 215, 320, 65 },
  { WC_STATICA, "", Avi::IDC_STATUS, kLine, 0, 10, 225, 310, 12 },
  { PROGRESS_CLASSA, "", Avi::IDC_PROGRESS, kChild | PBS_SMOOTH, 0, 10, 239, 310, 12 },
};

const UiDialogTemplate kSaveAviDialog = [] {
  UiDialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME | DS_SETFONT;
  t.cx = 332;
  // The height with all parts in view. "Status" begins at 215, so about 71 units are left for the
  // collapsed layout.
  t.cy = 286;
  t.caption = "Save AVI";
  t.fontFace = "MS Sans Serif";
  t.fontPoints = 8;
  t.items = kSaveAviItems;
  t.itemCount = int(std::size(kSaveAviItems));
  return t;
}();

} // namespace

// Call it before opening one of these dialogs, but not from another file's static initialiser,
// where the templates may not be filled in yet. Repeated calls do nothing more.
void register_production_resources()
{
  // Threads that arrive during the first call wait until it has finished. If a registration
  // throws, the flag stays unset and the next call runs all three again.
  static std::once_flag once;
  std::call_once(once, [] {
    // The templates are local to this file, so a new dialog can be reached by its id only once it
    // has a line here.
    ui_register_resource(UiResourceType::Dialog, IDD_RECORD_NZQ, &kRecordDialog);
    ui_register_resource(UiResourceType::Dialog, IDD_CONVERT_NZQ, &kConvertDialog);
    ui_register_resource(UiResourceType::Dialog, IDD_SAVE_AVI, &kSaveAviDialog);
  });
}
