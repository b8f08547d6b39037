/*
 * Gives controls, dialogs and their callers one vocabulary: a window is created by class name,
 * driven by messages, and reports to its parent through notification codes or records. Many
 * message numbers are offsets from WM_USER that repeat from control to control, so a number has
 * meaning only together with the class of the window it is sent to. Several records travel as
 * pointers in a message's lParam, so sender and receiver must agree on their layout.
 */
#pragma once
// The standard controls and dialogs of the window interface: window class names, styles,
// messages and notifications of buttons, statics, edits, list boxes, combo boxes, scroll bars,
// track bars, progress bars, up-down controls, tool tips and tool bars; owner drawing; dialog
// templates, the dialog manager (modal and modeless dialogs, IsDialogMessage keyboard handling)
// and the scroll bars of windows. The numbers are the platform's, since code written against it
// sends them. UI thread only.

#include "platform/ui/AfxMsgMap.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/UiResources.h"
#include "platform/ui/WinUser.h"

using ULONG_PTR = std::uintptr_t;
using LPINT = int*;
using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

// ---- window classes
#define WC_BUTTONA "Button"
#define WC_STATICA "Static"
#define WC_EDITA "Edit"
#define WC_LISTBOXA "ListBox"
#define WC_COMBOBOXA "ComboBox"
#define WC_SCROLLBARA "ScrollBar"
#define TRACKBAR_CLASSA "msctls_trackbar32"
#define PROGRESS_CLASSA "msctls_progress32"
#define UPDOWN_CLASSA "msctls_updown32"
#define TOOLTIPS_CLASSA "tooltips_class32"
#define TOOLBARCLASSNAMEA "ToolbarWindow32"
#define WC_DIALOGA "#32770"

// ---- messages shared by the controls
enum : UINT {
  WM_NEXTDLGCTL = 0x0028,
  WM_CHANGEUISTATE = 0x0127,
  // These share numbers with control messages: DM_GETDEFID equals TBM_GETPOS, so sending it to a
  // track bar asks for the slider position instead.
  DM_GETDEFID = WM_USER + 0,
  DM_SETDEFID = WM_USER + 1,
  DM_REPOSITION = WM_USER + 2,
};
// Stands in the high word of the DM_GETDEFID answer, with the button id in the low word: id 1
// gives 0x534B0001. Without the mark, an answer of 0 means there is no default button.
constexpr WORD DC_HASDEFID = 0x534B;
// Byte offsets into the dialog's extra window data. They are 8 apart so that each slot holds a
// 64-bit result or pointer; code that steps by 4 would overlap two slots.
enum : int { DWLP_MSGRESULT = 0, DWLP_DLGPROC = 8, DWLP_USER = 16 };

// Answers of WM_GETDLGCODE.
enum : UINT {
  DLGC_WANTARROWS = 0x0001,
  DLGC_WANTTAB = 0x0002,
  // The same bit as DLGC_WANTMESSAGE, so a receiver cannot tell the two names apart.
  DLGC_WANTALLKEYS = 0x0004,
  DLGC_WANTMESSAGE = 0x0004,
  DLGC_HASSETSEL = 0x0008,
  // Answered together with DLGC_BUTTON, so a default push button gives 0x2010. Test the bits
  // rather than comparing the whole answer.
  DLGC_DEFPUSHBUTTON = 0x0010,
  DLGC_UNDEFPUSHBUTTON = 0x0020,
  DLGC_RADIOBUTTON = 0x0040,
  DLGC_WANTCHARS = 0x0080,
  DLGC_STATIC = 0x0100,
  DLGC_BUTTON = 0x2000,
};

// Dialog styles.
enum : DWORD {
  // Dialog styles use the low 16 bits and can be combined with WS_ styles in the high bits. The
  // low bits belong to the window class: 0x80 is DS_MODALFRAME on a dialog but BS_BITMAP on a
  // button.
  DS_ABSALIGN = 0x01,
  DS_SYSMODAL = 0x02,
  DS_3DLOOK = 0x04,
  DS_FIXEDSYS = 0x08,
  DS_NOFAILCREATE = 0x10,
  DS_LOCALEDIT = 0x20,
  DS_SETFONT = 0x40,
  DS_MODALFRAME = 0x80,
  DS_NOIDLEMSG = 0x100,
  DS_SETFOREGROUND = 0x200,
  DS_CONTROL = 0x0400,
  DS_CENTER = 0x0800,
  DS_CENTERMOUSE = 0x1000,
  DS_CONTEXTHELP = 0x2000,
};

// ---- owner drawing
enum : UINT { ODT_MENU = 1, ODT_LISTBOX = 2, ODT_COMBOBOX = 3, ODT_BUTTON = 4, ODT_STATIC = 5 };
enum : UINT { ODA_DRAWENTIRE = 1, ODA_SELECT = 2, ODA_FOCUS = 4 };
// These bits describe the item's whole state, not what changed: a selected item with the focus has
// 0x0011.
enum : UINT {
  ODS_SELECTED = 0x0001,
  ODS_GRAYED = 0x0002,
  ODS_DISABLED = 0x0004,
  ODS_CHECKED = 0x0008,
  ODS_FOCUS = 0x0010,
  ODS_DEFAULT = 0x0020,
  ODS_HOTLIGHT = 0x0040,
  ODS_NOACCEL = 0x0100,
  ODS_NOFOCUSRECT = 0x0200,
  ODS_COMBOBOXEDIT = 0x1000,
};
// Filled in by the control and sent to its owner by pointer with WM_DRAWITEM. The record and its
// hDC are valid only while that message is handled.
struct DRAWITEMSTRUCT {
  UINT CtlType { 0 };
  UINT CtlID { 0 };
  // An index for list and combo boxes, a command id for menus. An empty list box can send -1,
  // which reads as 0xFFFFFFFF in this unsigned field, so check it before using it as an index.
  UINT itemID { 0 };
  UINT itemAction { 0 };
  UINT itemState { 0 };
  HWND hwndItem { nullptr };
  HDC hDC { nullptr };
  RECT rcItem {};
  ULONG_PTR itemData { 0 };
};
using LPDRAWITEMSTRUCT = DRAWITEMSTRUCT*;
// Works the other way round from DRAWITEMSTRUCT: the owner writes the sizes into it. A control can
// send WM_MEASUREITEM while it is being created, so in a dialog it may come before WM_INITDIALOG.
struct MEASUREITEMSTRUCT {
  UINT CtlType { 0 };
  UINT CtlID { 0 };
  UINT itemID { 0 };
  UINT itemWidth { 0 };
  UINT itemHeight { 0 };
  ULONG_PTR itemData { 0 };
};
using LPMEASUREITEMSTRUCT = MEASUREITEMSTRUCT*;

// ---- buttons
enum : DWORD {
  // The types up to 0xF are numbers, not flags. Mask with BS_TYPEMASK and compare:
  // BS_AUTORADIOBUTTON (0x9) contains the bit of BS_DEFPUSHBUTTON (0x1), so a bit test would
  // mistake one for the other.
  BS_PUSHBUTTON = 0x0,
  BS_DEFPUSHBUTTON = 0x1,
  BS_CHECKBOX = 0x2,
  BS_AUTOCHECKBOX = 0x3,
  BS_RADIOBUTTON = 0x4,
  BS_3STATE = 0x5,
  BS_AUTO3STATE = 0x6,
  BS_GROUPBOX = 0x7,
  BS_USERBUTTON = 0x8,
  BS_AUTORADIOBUTTON = 0x9,
  BS_PUSHBOX = 0xA,
  BS_OWNERDRAW = 0xB,
  BS_TYPEMASK = 0xF,
  BS_LEFTTEXT = 0x20,
  BS_ICON = 0x40,
  BS_BITMAP = 0x80,
  BS_LEFT = 0x100,
  BS_RIGHT = 0x200,
  // Equal to BS_LEFT and BS_RIGHT together, as BS_VCENTER is to BS_TOP and BS_BOTTOM. Mask with
  // the centre value first, then compare.
  BS_CENTER = 0x300,
  BS_TOP = 0x400,
  BS_BOTTOM = 0x800,
  BS_VCENTER = 0xC00,
  BS_PUSHLIKE = 0x1000,
  BS_MULTILINE = 0x2000,
  BS_NOTIFY = 0x4000,
  BS_FLAT = 0x8000,
};
enum : UINT { BM_GETCHECK = 0xF0, BM_SETCHECK = 0xF1, BM_GETSTATE = 0xF2, BM_SETSTATE = 0xF3, BM_SETSTYLE = 0xF4, BM_CLICK = 0xF5, BM_GETIMAGE = 0xF6, BM_SETIMAGE = 0xF7 };
// The check state is a number in the low two bits; pushed and focus are flags above it. A checked,
// pressed button with the focus reports 13, and 13 & 3 gives back BST_CHECKED.
enum : UINT { BST_UNCHECKED = 0, BST_CHECKED = 1, BST_INDETERMINATE = 2, BST_PUSHED = 4, BST_FOCUS = 8 };
// Sent in the high word of WM_COMMAND's wParam. As BN_CLICKED is 0, a click looks like a menu
// command with the same id, except that lParam holds the button's window.
enum : WORD { BN_CLICKED = 0, BN_PAINT = 1, BN_HILITE = 2, BN_UNHILITE = 3, BN_DISABLE = 4, BN_DOUBLECLICKED = 5, BN_SETFOCUS = 6, BN_KILLFOCUS = 7 };
enum : UINT { IMAGE_BITMAP = 0, IMAGE_ICON = 1, IMAGE_CURSOR = 2 };

// ---- statics
enum : DWORD {
  // Numbers under SS_TYPEMASK, not flags: SS_ICON (0x3) would pass a bit test for both SS_CENTER
  // and SS_RIGHT.
  SS_LEFT = 0x0,
  SS_CENTER = 0x1,
  SS_RIGHT = 0x2,
  SS_ICON = 0x3,
  SS_BLACKRECT = 0x4,
  SS_GRAYRECT = 0x5,
  SS_WHITERECT = 0x6,
  SS_BLACKFRAME = 0x7,
  SS_GRAYFRAME = 0x8,
  SS_WHITEFRAME = 0x9,
  SS_SIMPLE = 0xB,
  SS_LEFTNOWORDWRAP = 0xC,
  SS_OWNERDRAW = 0xD,
  SS_BITMAP = 0xE,
  SS_ETCHEDHORZ = 0x10,
  SS_ETCHEDVERT = 0x11,
  SS_ETCHEDFRAME = 0x12,
  SS_TYPEMASK = 0x1F,
  SS_NOPREFIX = 0x80,
  SS_NOTIFY = 0x100,
  SS_CENTERIMAGE = 0x200,
  SS_RIGHTJUST = 0x400,
  SS_REALSIZEIMAGE = 0x800,
  SS_SUNKEN = 0x1000,
  SS_ENDELLIPSIS = 0x4000,
  SS_PATHELLIPSIS = 0x8000,
};
enum : UINT { STM_SETICON = 0x170, STM_GETICON = 0x171, STM_SETIMAGE = 0x172, STM_GETIMAGE = 0x173 };
enum : WORD { STN_CLICKED = 0, STN_DBLCLK = 1 };

// ---- edits
enum : DWORD {
  ES_LEFT = 0x0,
  ES_CENTER = 0x1,
  ES_RIGHT = 0x2,
  ES_MULTILINE = 0x4,
  ES_UPPERCASE = 0x8,
  ES_LOWERCASE = 0x10,
  ES_PASSWORD = 0x20,
  ES_AUTOVSCROLL = 0x40,
  ES_AUTOHSCROLL = 0x80,
  ES_NOHIDESEL = 0x100,
  ES_READONLY = 0x800,
  ES_WANTRETURN = 0x1000,
  ES_NUMBER = 0x2000,
};
enum : UINT {
  EM_GETSEL = 0xB0,
  EM_SETSEL = 0xB1,
  EM_GETRECT = 0xB2,
  EM_SCROLL = 0xB5,
  EM_LINESCROLL = 0xB6,
  EM_SCROLLCARET = 0xB7,
  EM_GETMODIFY = 0xB8,
  EM_SETMODIFY = 0xB9,
  EM_GETLINECOUNT = 0xBA,
  EM_LINEINDEX = 0xBB,
  EM_LINELENGTH = 0xC1,
  EM_REPLACESEL = 0xC2,
  EM_GETLINE = 0xC4,
  EM_LIMITTEXT = 0xC5,
  // A second name for EM_LIMITTEXT. A switch can hold only one of the two, or the duplicate case
  // value does not compile.
  EM_SETLIMITTEXT = 0xC5,
  EM_CANUNDO = 0xC6,
  EM_UNDO = 0xC7,
  EM_LINEFROMCHAR = 0xC9,
  EM_GETFIRSTVISIBLELINE = 0xCE,
  EM_SETREADONLY = 0xCF,
  EM_GETLIMITTEXT = 0xD5,
};
// The numbers do not follow the order of events: while the user types, EN_UPDATE (0x400) comes
// before the new text is drawn and EN_CHANGE (0x300) after.
enum : WORD { EN_SETFOCUS = 0x100, EN_KILLFOCUS = 0x200, EN_CHANGE = 0x300, EN_UPDATE = 0x400, EN_ERRSPACE = 0x500, EN_MAXTEXT = 0x501, EN_HSCROLL = 0x601, EN_VSCROLL = 0x602 };

// ---- list boxes
enum : DWORD {
  LBS_NOTIFY = 0x1,
  LBS_SORT = 0x2,
  LBS_NOREDRAW = 0x4,
  LBS_MULTIPLESEL = 0x8,
  LBS_OWNERDRAWFIXED = 0x10,
  LBS_OWNERDRAWVARIABLE = 0x20,
  LBS_HASSTRINGS = 0x40,
  LBS_USETABSTOPS = 0x80,
  LBS_NOINTEGRALHEIGHT = 0x100,
  LBS_MULTICOLUMN = 0x200,
  LBS_WANTKEYBOARDINPUT = 0x400,
  LBS_EXTENDEDSEL = 0x800,
  LBS_DISABLENOSCROLL = 0x1000,
  LBS_NOSEL = 0x4000,
  // Brings window styles along with the list's own: the value is 0x00A00003, so the list also gets
  // a border and a vertical scroll bar. With LBS_SORT in it, an added string may land anywhere;
  // use the index LB_ADDSTRING returns.
  LBS_STANDARD = LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_BORDER,
};
enum : UINT {
  LB_ADDSTRING = 0x180,
  LB_INSERTSTRING = 0x181,
  LB_DELETESTRING = 0x182,
  LB_RESETCONTENT = 0x184,
  LB_SETSEL = 0x185,
  LB_SETCURSEL = 0x186,
  LB_GETSEL = 0x187,
  LB_GETCURSEL = 0x188,
  LB_GETTEXT = 0x189,
  LB_GETTEXTLEN = 0x18A,
  LB_GETCOUNT = 0x18B,
  LB_SELECTSTRING = 0x18C,
  LB_GETTOPINDEX = 0x18E,
  LB_FINDSTRING = 0x18F,
  LB_GETSELCOUNT = 0x190,
  LB_GETSELITEMS = 0x191,
  LB_SETTOPINDEX = 0x197,
  LB_GETITEMRECT = 0x198,
  LB_GETITEMDATA = 0x199,
  LB_SETITEMDATA = 0x19A,
  LB_SELITEMRANGE = 0x19B,
  LB_SETCARETINDEX = 0x19E,
  LB_GETCARETINDEX = 0x19F,
  LB_SETITEMHEIGHT = 0x1A0,
  LB_GETITEMHEIGHT = 0x1A1,
  LB_FINDSTRINGEXACT = 0x1A2,
  LB_ITEMFROMPOINT = 0x1A9,
};
constexpr int LB_OKAY = 0;
// Also the answer of LB_GETCURSEL when nothing is selected. Keep results signed, and do not store
// -1 as item data, since LB_GETITEMDATA could then not be told from a failure.
constexpr int LB_ERR = -1;
constexpr int LB_ERRSPACE = -2;
// A list box sends these only with LBS_NOTIFY. Selecting by LB_SETCURSEL sends no LBN_SELCHANGE,
// so the caller must update whatever depends on the selection.
enum : WORD { LBN_SELCHANGE = 1, LBN_DBLCLK = 2, LBN_SELCANCEL = 3, LBN_SETFOCUS = 4, LBN_KILLFOCUS = 5 };

// ---- combo boxes
enum : DWORD {
  CBS_SIMPLE = 0x1,
  CBS_DROPDOWN = 0x2,
  // The kinds are numbers in the low two bits: this one contains both CBS_SIMPLE and CBS_DROPDOWN,
  // so compare the masked value.
  CBS_DROPDOWNLIST = 0x3,
  CBS_OWNERDRAWFIXED = 0x10,
  CBS_OWNERDRAWVARIABLE = 0x20,
  CBS_AUTOHSCROLL = 0x40,
  CBS_OEMCONVERT = 0x80,
  CBS_SORT = 0x100,
  CBS_HASSTRINGS = 0x200,
  CBS_NOINTEGRALHEIGHT = 0x400,
  CBS_DISABLENOSCROLL = 0x800,
  CBS_UPPERCASE = 0x2000,
  CBS_LOWERCASE = 0x4000,
};
enum : UINT {
  CB_GETEDITSEL = 0x140,
  CB_LIMITTEXT = 0x141,
  CB_SETEDITSEL = 0x142,
  CB_ADDSTRING = 0x143,
  CB_DELETESTRING = 0x144,
  CB_GETCOUNT = 0x146,
  CB_GETCURSEL = 0x147,
  CB_GETLBTEXT = 0x148,
  CB_GETLBTEXTLEN = 0x149,
  CB_INSERTSTRING = 0x14A,
  CB_RESETCONTENT = 0x14B,
  CB_FINDSTRING = 0x14C,
  CB_SELECTSTRING = 0x14D,
  CB_SETCURSEL = 0x14E,
  CB_SHOWDROPDOWN = 0x14F,
  CB_GETITEMDATA = 0x150,
  CB_SETITEMDATA = 0x151,
  CB_GETDROPPEDCONTROLRECT = 0x152,
  CB_SETITEMHEIGHT = 0x153,
  CB_GETITEMHEIGHT = 0x154,
  CB_GETDROPPEDSTATE = 0x157,
  CB_FINDSTRINGEXACT = 0x158,
};
constexpr int CB_OKAY = 0;
constexpr int CB_ERR = -1;
constexpr int CB_ERRSPACE = -2;
// Close to the list-box codes but not equal: 3 is CBN_SETFOCUS here and LBN_SELCANCEL there. A
// list's notification must be translated by name before it is passed on as the combo box's.
enum : WORD {
  CBN_SELCHANGE = 1,
  CBN_DBLCLK = 2,
  CBN_SETFOCUS = 3,
  CBN_KILLFOCUS = 4,
  CBN_EDITCHANGE = 5,
  CBN_EDITUPDATE = 6,
  CBN_DROPDOWN = 7,
  CBN_CLOSEUP = 8,
  CBN_SELENDOK = 9,
  CBN_SELENDCANCEL = 10,
};
// The id of a combo box's own edit and list.
constexpr int kComboEditId = 1001;
// Child ids need to be unique only among the children of one parent, so these do not clash with a
// dialog's own controls 1000 and 1001.
constexpr int kComboListId = 1000;

// ---- scroll bars
enum : DWORD { SBS_HORZ = 0x0, SBS_VERT = 0x1 };
enum : int { SB_HORZ = 0, SB_VERT = 1, SB_CTL = 2, SB_BOTH = 3 };
// The horizontal and vertical names share numbers, so one handler can serve both WM_HSCROLL and
// WM_VSCROLL, with 0 meaning one line up or left.
enum : WORD {
  SB_LINEUP = 0,
  SB_LINELEFT = 0,
  SB_LINEDOWN = 1,
  SB_LINERIGHT = 1,
  SB_PAGEUP = 2,
  SB_PAGELEFT = 2,
  SB_PAGEDOWN = 3,
  SB_PAGERIGHT = 3,
  // For this code and SB_THUMBTRACK the message carries only 16 bits of position. For longer
  // ranges read nTrackPos through GetScrollInfo.
  SB_THUMBPOSITION = 4,
  SB_THUMBTRACK = 5,
  SB_TOP = 6,
  SB_LEFT = 6,
  SB_BOTTOM = 7,
  SB_RIGHT = 7,
  SB_ENDSCROLL = 8,
};
// SIF_ALL is 0x1 + 0x2 + 0x4 + 0x10. It leaves out SIF_DISABLENOSCROLL (0x8), which is an option
// for setting and not a field to copy.
enum : UINT { SIF_RANGE = 0x1, SIF_PAGE = 0x2, SIF_POS = 0x4, SIF_DISABLENOSCROLL = 0x8, SIF_TRACKPOS = 0x10, SIF_ALL = 0x17 };
enum : UINT { SBM_SETPOS = 0xE0, SBM_GETPOS = 0xE1, SBM_SETRANGE = 0xE2, SBM_GETRANGE = 0xE3, SBM_ENABLE_ARROWS = 0xE4, SBM_SETRANGEREDRAW = 0xE6, SBM_SETSCROLLINFO = 0xE9, SBM_GETSCROLLINFO = 0xEA };
enum : UINT { ESB_ENABLE_BOTH = 0, ESB_DISABLE_BOTH = 3 };
enum : int { HTHSCROLL = 6, HTVSCROLL = 7 };
// A fresh record has its size filled in but an empty mask, which selects no field: set fMask
// before passing it, for reading as well as for setting.
struct SCROLLINFO {
  UINT cbSize { sizeof(SCROLLINFO) };
  UINT fMask { 0 };
  int nMin { 0 };
  int nMax { 0 };
  // In units of the range, whose ends both count. The page limits the position to nMax - nPage +
  // 1: with 0 to 99 and a page of 10 the last position is 90.
  UINT nPage { 0 };
  int nPos { 0 };
  // The thumb's position during a drag; it is only read, and setting ignores it.
  int nTrackPos { 0 };
};
using LPSCROLLINFO = SCROLLINFO*;
using LPCSCROLLINFO = const SCROLLINFO*;

// ---- track bars
enum : DWORD {
  // TBS_HORZ, TBS_BOTTOM and TBS_RIGHT are 0 and cannot be tested as bits; they hold when the
  // opposite bit is missing. TBS_TOP and TBS_LEFT are one bit, read according to TBS_VERT.
  TBS_AUTOTICKS = 0x1,
  TBS_VERT = 0x2,
  TBS_HORZ = 0x0,
  TBS_TOP = 0x4,
  TBS_BOTTOM = 0x0,
  TBS_LEFT = 0x4,
  TBS_RIGHT = 0x0,
  TBS_BOTH = 0x8,
  TBS_NOTICKS = 0x10,
  TBS_ENABLESELRANGE = 0x20,
  TBS_FIXEDLENGTH = 0x40,
  TBS_NOTHUMB = 0x80,
};
enum : UINT {
  TBM_GETPOS = WM_USER,
  TBM_GETRANGEMIN = WM_USER + 1,
  TBM_GETRANGEMAX = WM_USER + 2,
  TBM_SETPOS = WM_USER + 5,
  // Packs both ends into one lParam, 16 bits each. Wider ranges need TBM_SETRANGEMIN and
  // TBM_SETRANGEMAX.
  TBM_SETRANGE = WM_USER + 6,
  TBM_SETRANGEMIN = WM_USER + 7,
  TBM_SETRANGEMAX = WM_USER + 8,
  TBM_SETTICFREQ = WM_USER + 20,
  TBM_SETPAGESIZE = WM_USER + 21,
  TBM_GETPAGESIZE = WM_USER + 22,
  TBM_SETLINESIZE = WM_USER + 23,
  TBM_GETLINESIZE = WM_USER + 24,
  TBM_GETTHUMBRECT = WM_USER + 25,
  TBM_GETCHANNELRECT = WM_USER + 26,
};
// Codes a track bar sends with WM_HSCROLL or WM_VSCROLL, numbered like the matching SB_ codes.
// Despite the prefix they have nothing to do with the tool-bar messages below.
enum : WORD { TB_LINEUP = 0, TB_LINEDOWN = 1, TB_PAGEUP = 2, TB_PAGEDOWN = 3, TB_THUMBPOSITION = 4, TB_THUMBTRACK = 5, TB_TOP = 6, TB_BOTTOM = 7, TB_ENDTRACK = 8 };

// ---- progress bars
enum : DWORD { PBS_SMOOTH = 0x1, PBS_VERTICAL = 0x4 };
enum : UINT {
  PBM_SETRANGE = WM_USER + 1,
  PBM_SETPOS = WM_USER + 2,
  PBM_DELTAPOS = WM_USER + 3,
  PBM_SETSTEP = WM_USER + 4,
  PBM_STEPIT = WM_USER + 5,
  // Takes the low end in wParam and the high end in lParam, where PBM_SETRANGE squeezes both into
  // 16-bit halves.
  PBM_SETRANGE32 = WM_USER + 6,
  PBM_GETRANGE = WM_USER + 7,
  PBM_GETPOS = WM_USER + 8,
  PBM_SETBARCOLOR = WM_USER + 9,
  // Lies outside the WM_USER run, so a range check over the other messages misses it.
  PBM_SETBKCOLOR = 0x2001,
};

// ---- common control notifications
enum : UINT { NM_CLICK = UINT(-2), NM_DBLCLK = UINT(-3), NM_RCLICK = UINT(-5) };

// ---- up-down controls
enum : DWORD {
  UDS_WRAP = 0x1,
  UDS_SETBUDDYINT = 0x2,
  UDS_ALIGNRIGHT = 0x4,
  UDS_ALIGNLEFT = 0x8,
  UDS_AUTOBUDDY = 0x10,
  UDS_ARROWKEYS = 0x20,
  UDS_HORZ = 0x40,
  UDS_NOTHOUSANDS = 0x80,
};
enum : UINT {
  UDM_SETRANGE = WM_USER + 101,
  UDM_GETRANGE = WM_USER + 102,
  UDM_SETPOS = WM_USER + 103,
  UDM_GETPOS = WM_USER + 104,
  UDM_SETBUDDY = WM_USER + 105,
  UDM_GETBUDDY = WM_USER + 106,
  UDM_SETBASE = WM_USER + 109,
  UDM_GETBASE = WM_USER + 110,
  UDM_SETRANGE32 = WM_USER + 111,
  UDM_GETRANGE32 = WM_USER + 112,
  UDM_SETPOS32 = WM_USER + 113,
  UDM_GETPOS32 = WM_USER + 114,
};
// Notification codes are negative numbers held unsigned: -722 becomes 0xFFFFFD2E. Compare as UINT,
// as a signed 64-bit -722 would not match.
constexpr UINT UDN_DELTAPOS = UINT(-722);
// The header comes first, so a WM_NOTIFY handler can check the code through an NMHDR pointer and
// then cast to this type. It is sent before the position changes: iPos 5 with iDelta 1 proposes 6,
// and a nonzero answer refuses the step.
struct NMUPDOWN {
  NMHDR hdr;
  int iPos { 0 };
  int iDelta { 0 };
};

// ---- tool tips
enum : DWORD { TTS_ALWAYSTIP = 0x1, TTS_NOPREFIX = 0x2 };
enum : UINT { TTF_IDISHWND = 0x1, TTF_CENTERTIP = 0x2, TTF_SUBCLASS = 0x10, TTF_TRACK = 0x20, TTF_ABSOLUTE = 0x80, TTF_TRANSPARENT = 0x100 };
enum : UINT {
  TTM_ACTIVATE = WM_USER + 1,
  TTM_SETDELAYTIME = WM_USER + 3,
  TTM_ADDTOOLA = WM_USER + 4,
  TTM_DELTOOLA = WM_USER + 5,
  TTM_NEWTOOLRECTA = WM_USER + 6,
  TTM_RELAYEVENT = WM_USER + 7,
  TTM_GETTOOLINFOA = WM_USER + 8,
  TTM_SETTOOLINFOA = WM_USER + 9,
  TTM_GETTEXTA = WM_USER + 11,
  TTM_UPDATETIPTEXTA = WM_USER + 12,
  TTM_GETTOOLCOUNT = WM_USER + 13,
  TTM_SETMAXTIPWIDTH = WM_USER + 24,
  TTM_POP = WM_USER + 28,
};
enum : DWORD { TTDT_AUTOMATIC = 0, TTDT_RESHOW = 1, TTDT_AUTOPOP = 2, TTDT_INITIAL = 3 };
constexpr UINT TTN_GETDISPINFOA = UINT(-520);
constexpr UINT TTN_GETDISPINFOW = UINT(-530);
constexpr UINT TTN_SHOW = UINT(-521);
constexpr UINT TTN_POP = UINT(-522);
constexpr UINT TTN_GETDISPINFO = TTN_GETDISPINFOA;
// A marker, not an address: compare with it but never read through it. A tool with this text has
// its parent asked through TTN_GETDISPINFO each time the text is needed.
inline LPSTR const LPSTR_TEXTCALLBACKA = reinterpret_cast<LPSTR>(std::intptr_t(-1));
struct TOOLINFOA {
  UINT cbSize { sizeof(TOOLINFOA) };
  UINT uFlags { 0 };
  HWND hwnd { nullptr };
  // Together with hwnd this identifies the tool, so later messages must repeat the same pair. With
  // TTF_IDISHWND it holds a window handle instead of a number.
  UINT_PTR uId { 0 };
  RECT rect {};
  HINSTANCE hinst { nullptr };
  LPSTR lpszText { nullptr };
  LPARAM lParam { 0 };
};
using TOOLINFO = TOOLINFOA;
struct NMTTDISPINFOA {
  NMHDR hdr;
  LPSTR lpszText { nullptr };
  // Room for 79 characters and the NUL. For longer text point lpszText at a buffer that outlives
  // the handler.
  char szText[80] {};
  HINSTANCE hinst { nullptr };
  UINT uFlags { 0 };
  LPARAM lParam { 0 };
};
struct NMTTDISPINFOW {
  NMHDR hdr;
  // char16_t keeps the text in two-byte units, where wchar_t has four bytes on Linux.
  char16_t* lpszText { nullptr };
  char16_t szText[80] {};
  HINSTANCE hinst { nullptr };
  UINT uFlags { 0 };
  LPARAM lParam { 0 };
};
using TOOLTIPTEXTA = NMTTDISPINFOA;
using TOOLTIPTEXTW = NMTTDISPINFOW;

// ---- tool bars
enum : DWORD { TBSTYLE_BUTTON = 0x0, TBSTYLE_SEP = 0x1, TBSTYLE_CHECK = 0x2, TBSTYLE_TOOLTIPS = 0x100, TBSTYLE_FLAT = 0x800 };
// Enabled is a bit that must be set: a TBBUTTON left with fsState 0 shows a disabled button.
enum : BYTE { TBSTATE_CHECKED = 0x1, TBSTATE_PRESSED = 0x2, TBSTATE_ENABLED = 0x4, TBSTATE_HIDDEN = 0x8 };
enum : DWORD { CCS_TOP = 0x1, CCS_NORESIZE = 0x4, CCS_NOPARENTALIGN = 0x8, CCS_NODIVIDER = 0x40 };
enum : UINT {
  TB_ENABLEBUTTON = WM_USER + 1,
  TB_CHECKBUTTON = WM_USER + 2,
  TB_PRESSBUTTON = WM_USER + 3,
  TB_HIDEBUTTON = WM_USER + 4,
  TB_ISBUTTONENABLED = WM_USER + 9,
  TB_ISBUTTONCHECKED = WM_USER + 10,
  TB_SETSTATE = WM_USER + 17,
  TB_GETSTATE = WM_USER + 18,
  TB_ADDBUTTONSA = WM_USER + 20,
  TB_DELETEBUTTON = WM_USER + 22,
  TB_GETBUTTON = WM_USER + 23,
  TB_BUTTONCOUNT = WM_USER + 24,
  // Turns a command id into an index. Needed because TB_GETBUTTON, TB_DELETEBUTTON and
  // TB_GETITEMRECT take an index, while the enable, check, press, hide and state messages take the
  // command id.
  TB_COMMANDTOINDEX = WM_USER + 25,
  TB_GETITEMRECT = WM_USER + 29,
  TB_BUTTONSTRUCTSIZE = WM_USER + 30,
  TB_SETBUTTONSIZE = WM_USER + 31,
  TB_SETBITMAPSIZE = WM_USER + 32,
  TB_AUTOSIZE = WM_USER + 33,
  TB_GETTOOLTIPS = WM_USER + 35,
  TB_SETTOOLTIPS = WM_USER + 36,
  // Our own: the tool bar's image list is a 32-bit bitmap of buttons side by side (wParam the
  // button width, lParam the HBITMAP, which the tool bar copies).
  TB_SETIMAGESTRIP = WM_USER + 200,
};
struct TBBUTTON {
  int iBitmap { 0 };
  int idCommand { 0 };
  BYTE fsState { 0 };
  // One byte, so only the button styles fit; TBSTYLE_TOOLTIPS (0x100) and TBSTYLE_FLAT (0x800)
  // belong in the bar's window style.
  BYTE fsStyle { 0 };
  // Fills the record up to 16 bytes, which puts dwData on an 8-byte boundary.
  BYTE bReserved[6] {};
  ULONG_PTR dwData { 0 };
  INT_PTR iString { 0 };
};

// ---- dialog templates and the dialog manager
// Creates a modeless dialog from a template (UiResources.h): the dialog's class is WC_DIALOGA
// unless the template's item class says otherwise, its controls are created in template
// order (which is the tab order), its font is the template's (DS_SETFONT), and WM_INITDIALOG
// reaches proc with param. Coordinates are dialog units of that font.
HWND CreateDialogIndirectParamA(HINSTANCE instance, const UiDialogTemplate* tmpl, HWND parent, DLGPROC proc, LPARAM param);
HWND CreateDialogParamA(HINSTANCE instance, LPCSTR name, HWND parent, DLGPROC proc, LPARAM param);
// Runs a dialog modally: the owner is disabled, a message loop runs until EndDialog, the owner
// is enabled again; the result is what EndDialog was given, -1 when the dialog cannot be made.
INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, const UiDialogTemplate* tmpl, HWND owner, DLGPROC proc, LPARAM param);
INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param);
// For modal dialogs: it records the result and lets the loop finish, and the window goes only
// after the dialog procedure returns. A modeless dialog is closed with DestroyWindow.
BOOL EndDialog(HWND dialog, INT_PTR result);
// The default procedure of dialogs: default button, focus, WM_CLOSE as IDCANCEL.
LRESULT DefDlgProcA(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The dialog keyboard: Tab and Shift+Tab, arrows within a group, Enter to the default button,
// Escape to IDCANCEL, as the focused control's WM_GETDLGCODE allows. True when msg was handled.
BOOL IsDialogMessageA(HWND dialog, LPMSG msg);
// Call it in the message loop before translating and dispatching, and skip both when it returns
// true, or the key is handled twice.
inline BOOL IsDialogMessage(HWND dialog, LPMSG msg) { return IsDialogMessageA(dialog, msg); }
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);
// Converts in place, horizontally by a quarter and vertically by an eighth of the base units: with
// a base of 6 by 13, 50 by 16 units become 75 by 26 pixels.
BOOL MapDialogRect(HWND dialog, LPRECT rect);
// The base units of a dialog font in pixels (x: average character width, y: line height).
SIZE ui_dialog_base_units(HFONT font);
// The font of a template ("MS Sans Serif" 8 when it names none); a shared object never deleted.
HFONT ui_dialog_font(LPCSTR face, WORD points);
LONG GetDialogBaseUnits();
LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
// The size counts the terminating NUL, so a buffer of 10 receives at most 9 characters.
UINT GetDlgItemTextA(HWND dialog, int id, LPSTR text, int size);
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
// A result of 0 may be the number or a failure; only translated tells which.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
// The range includes both ends, and every other button in it is cleared, so a group's ids must be
// consecutive and hold no foreign control.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check);

// ---- scroll bars of windows (WS_HSCROLL, WS_VSCROLL) and of scroll-bar controls (SB_CTL)
int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw);
BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info);
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw);
int GetScrollPos(HWND hwnd, int bar);
BOOL SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw);
BOOL GetScrollRange(HWND hwnd, int bar, LPINT min, LPINT max);
BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show);
// The last argument says what to disable: ESB_ENABLE_BOTH is 0 and turns both arrows on,
// ESB_DISABLE_BOTH turns both off.
BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows);

// ---- icons
BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, UINT step, HBRUSH flicker, UINT flags);
inline BOOL DrawIcon(HDC dc, int x, int y, HICON icon) { return DrawIconEx(dc, x, y, icon, 0, 0, 0, nullptr, 0); }
