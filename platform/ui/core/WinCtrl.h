/*
 * Gives dialog and control code the numbers, structures and calls it shares with the controls. A
 * dialog starts as a template, which the create calls turn into a window with its controls;
 * DialogBox then runs its own loop until EndDialog, while a modeless dialog relies on the caller's
 * loop passing messages through IsDialogMessage. Commands and settings go to a control as
 * messages, and news comes back to its parent as notification codes. Many numbers repeat from one
 * control to the next, so a message or code has a meaning only together with the class of the
 * window it belongs to.
 */
#pragma once
// The standard controls and dialogs of the window interface: window class names, styles,
// messages and notifications of buttons, statics, edits, list boxes, combo boxes, scroll bars,
// track bars, progress bars, up-down controls, tool tips and tool bars; owner drawing; dialog
// templates, the dialog manager (modal and modeless dialogs, IsDialogMessage keyboard handling)
// and the scroll bars of windows. The numbers are the platform's, since code written against it
// sends them. UI thread only.

#include <cstdint>

#include "platform/ui/core/MessageBox.h"
#include "platform/ui/core/UiResources.h"
#include "platform/ui/core/WinUser.h"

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
// A # followed by a decimal number is the platform's way to write a class known by its atom, here
// 32770.
#define WC_DIALOGA "#32770"

// ---- messages shared by the controls
constexpr UINT WM_NEXTDLGCTL = 0x0028;
// This and the next three carry an _ID suffix that the platform's names lack; the numbers are the
// same.
constexpr UINT WM_COMPAREITEM_ID = 0x0039;
constexpr UINT WM_VKEYTOITEM_ID = 0x002E;
constexpr UINT WM_CHARTOITEM_ID = 0x002F;
constexpr UINT WM_QUERYDRAGICON_ID = 0x0037;
constexpr UINT WM_CHANGEUISTATE = 0x0127;
// DM_ messages start at WM_USER like those of several controls: WM_USER + 1 is DM_SETDEFID to a
// dialog, TBM_GETRANGEMIN to a track bar and TB_ENABLEBUTTON to a tool bar. Send them to dialogs
// only.
constexpr UINT DM_GETDEFID = WM_USER + 0;
constexpr UINT DM_SETDEFID = WM_USER + 1;
constexpr UINT DM_REPOSITION = WM_USER + 2;
// Stands in the high word of the answer to DM_GETDEFID when the low word holds a default button's
// id; an answer of 0 means there is none.
constexpr WORD DC_HASDEFID = 0x534B;
constexpr int DWLP_MSGRESULT = 0;
// The offsets are in bytes and leave 8 for each slot, enough for a 64-bit result or procedure
// pointer: 0, 8, 16. They would be wrong for 32-bit pointers.
constexpr int DWLP_DLGPROC = 8;
constexpr int DWLP_USER = 16;

// Answers of WM_GETDLGCODE.
constexpr UINT DLGC_WANTARROWS = 0x0001;
constexpr UINT DLGC_WANTTAB = 0x0002;
constexpr UINT DLGC_WANTALLKEYS = 0x0004;
// The same bit as DLGC_WANTALLKEYS, so an answer cannot tell the two apart, and a switch cannot
// have a case for each.
constexpr UINT DLGC_WANTMESSAGE = 0x0004;
// Marks a control that understands EM_SETSEL, so that its text can be selected when the keyboard
// moves the focus to it.
constexpr UINT DLGC_HASSETSEL = 0x0008;
constexpr UINT DLGC_DEFPUSHBUTTON = 0x0010;
// This and DLGC_DEFPUSHBUTTON tell a push button that is the default now from one that could
// become it, which is what is needed to move the default from button to button.
constexpr UINT DLGC_UNDEFPUSHBUTTON = 0x0020;
constexpr UINT DLGC_RADIOBUTTON = 0x0040;
constexpr UINT DLGC_WANTCHARS = 0x0080;
constexpr UINT DLGC_STATIC = 0x0100;
constexpr UINT DLGC_BUTTON = 0x2000;

// Dialog styles.
constexpr DWORD DS_ABSALIGN = 0x01;
constexpr DWORD DS_SYSMODAL = 0x02;
constexpr DWORD DS_3DLOOK = 0x04;
constexpr DWORD DS_FIXEDSYS = 0x08;
constexpr DWORD DS_NOFAILCREATE = 0x10;
constexpr DWORD DS_LOCALEDIT = 0x20;
// Says that the template names a font. The font also fixes the size of the dialog units, so it
// changes the layout and not just the lettering.
constexpr DWORD DS_SETFONT = 0x40;
constexpr DWORD DS_MODALFRAME = 0x80;
constexpr DWORD DS_NOIDLEMSG = 0x100;
constexpr DWORD DS_SETFOREGROUND = 0x200;
// For a dialog used as a child inside another one, so that the keyboard treats its controls as
// part of the outer dialog.
constexpr DWORD DS_CONTROL = 0x0400;
constexpr DWORD DS_CENTER = 0x0800;
constexpr DWORD DS_CENTERMOUSE = 0x1000;
constexpr DWORD DS_CONTEXTHELP = 0x2000;

// ---- owner drawing
constexpr UINT ODT_MENU = 1;
constexpr UINT ODT_LISTBOX = 2;
constexpr UINT ODT_COMBOBOX = 3;
constexpr UINT ODT_BUTTON = 4;
constexpr UINT ODT_STATIC = 5;
// The ODA_ values are bits saying why the item is drawn, the ODS_ values bits saying how it looks
// now; test both with &, not ==.
constexpr UINT ODA_DRAWENTIRE = 1;
constexpr UINT ODA_SELECT = 2;
constexpr UINT ODA_FOCUS = 4;
constexpr UINT ODS_SELECTED = 0x0001;
constexpr UINT ODS_GRAYED = 0x0002;
constexpr UINT ODS_DISABLED = 0x0004;
constexpr UINT ODS_CHECKED = 0x0008;
constexpr UINT ODS_FOCUS = 0x0010;
constexpr UINT ODS_DEFAULT = 0x0020;
constexpr UINT ODS_HOTLIGHT = 0x0040;
constexpr UINT ODS_NOACCEL = 0x0100;
constexpr UINT ODS_NOFOCUSRECT = 0x0200;
// The item is drawn in the selection field of a combo box and not in its list.
constexpr UINT ODS_COMBOBOXEDIT = 0x1000;
// What the owner receives with WM_DRAWITEM. rcItem is in the coordinates of hDC, and the DC is
// lent for the call: the owner must leave its selected objects as it found them and not delete it.
struct DRAWITEMSTRUCT {
  UINT CtlType { 0 };
  UINT CtlID { 0 };
  // An index for lists and combo boxes, a command id for menus. An empty list can ask for its
  // focus with UINT(-1), so check before using it as an index.
  UINT itemID { 0 };
  UINT itemAction { 0 };
  UINT itemState { 0 };
  HWND hwndItem { nullptr };
  HDC hDC { nullptr };
  RECT rcItem {};
  ULONG_PTR itemData { 0 };
};
using LPDRAWITEMSTRUCT = DRAWITEMSTRUCT*;
// Travels both ways: the control fills in the type, the ids and itemData, and the owner answers by
// writing the size fields.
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
constexpr DWORD BS_PUSHBUTTON = 0x0;
constexpr DWORD BS_DEFPUSHBUTTON = 0x1;
constexpr DWORD BS_CHECKBOX = 0x2;
constexpr DWORD BS_AUTOCHECKBOX = 0x3;
constexpr DWORD BS_RADIOBUTTON = 0x4;
constexpr DWORD BS_3STATE = 0x5;
constexpr DWORD BS_AUTO3STATE = 0x6;
constexpr DWORD BS_GROUPBOX = 0x7;
constexpr DWORD BS_USERBUTTON = 0x8;
constexpr DWORD BS_AUTORADIOBUTTON = 0x9;
constexpr DWORD BS_PUSHBOX = 0xA;
constexpr DWORD BS_OWNERDRAW = 0xB;
// The low four bits are one number, not flags: BS_AUTOCHECKBOX (3) contains the bits of
// BS_CHECKBOX (2). Mask first, then compare: 0x4003 & 0xF is 3, an automatic check box with
// BS_NOTIFY.
constexpr DWORD BS_TYPEMASK = 0xF;
constexpr DWORD BS_LEFTTEXT = 0x20;
constexpr DWORD BS_ICON = 0x40;
constexpr DWORD BS_BITMAP = 0x80;
constexpr DWORD BS_LEFT = 0x100;
constexpr DWORD BS_RIGHT = 0x200;
// BS_LEFT and BS_RIGHT together, so testing for BS_LEFT alone also matches centred text.
// BS_VCENTER is made of BS_TOP and BS_BOTTOM in the same way.
constexpr DWORD BS_CENTER = 0x300;
constexpr DWORD BS_TOP = 0x400;
constexpr DWORD BS_BOTTOM = 0x800;
constexpr DWORD BS_VCENTER = 0xC00;
constexpr DWORD BS_PUSHLIKE = 0x1000;
constexpr DWORD BS_MULTILINE = 0x2000;
// Asks for the focus and double-click notifications; BN_CLICKED comes without it.
constexpr DWORD BS_NOTIFY = 0x4000;
constexpr DWORD BS_FLAT = 0x8000;
constexpr UINT BM_GETCHECK = 0xF0;
constexpr UINT BM_SETCHECK = 0xF1;
constexpr UINT BM_GETSTATE = 0xF2;
constexpr UINT BM_SETSTATE = 0xF3;
constexpr UINT BM_SETSTYLE = 0xF4;
constexpr UINT BM_CLICK = 0xF5;
constexpr UINT BM_GETIMAGE = 0xF6;
constexpr UINT BM_SETIMAGE = 0xF7;
constexpr UINT BST_UNCHECKED = 0;
constexpr UINT BST_CHECKED = 1;
constexpr UINT BST_INDETERMINATE = 2;
// In the answer to BM_GETSTATE the two low bits hold the check state as a number, 0 to 2, and this
// and BST_FOCUS are flags above them: 5 is checked and pushed.
constexpr UINT BST_PUSHED = 4;
constexpr UINT BST_FOCUS = 8;
constexpr WORD BN_CLICKED = 0;
constexpr WORD BN_PAINT = 1;
constexpr WORD BN_HILITE = 2;
constexpr WORD BN_UNHILITE = 3;
constexpr WORD BN_DISABLE = 4;
// Notification codes arrive in the high word of WM_COMMAND's wParam, with the control's id in the
// low word: code 5 from control 7 is 0x00050007.
constexpr WORD BN_DOUBLECLICKED = 5;
constexpr WORD BN_SETFOCUS = 6;
constexpr WORD BN_KILLFOCUS = 7;
constexpr UINT IMAGE_BITMAP = 0;
constexpr UINT IMAGE_ICON = 1;
constexpr UINT IMAGE_CURSOR = 2;

// ---- statics
constexpr DWORD SS_LEFT = 0x0;
constexpr DWORD SS_CENTER = 0x1;
constexpr DWORD SS_RIGHT = 0x2;
constexpr DWORD SS_ICON = 0x3;
constexpr DWORD SS_BLACKRECT = 0x4;
constexpr DWORD SS_GRAYRECT = 0x5;
constexpr DWORD SS_WHITERECT = 0x6;
constexpr DWORD SS_BLACKFRAME = 0x7;
constexpr DWORD SS_GRAYFRAME = 0x8;
constexpr DWORD SS_WHITEFRAME = 0x9;
constexpr DWORD SS_SIMPLE = 0xB;
constexpr DWORD SS_LEFTNOWORDWRAP = 0xC;
constexpr DWORD SS_OWNERDRAW = 0xD;
constexpr DWORD SS_BITMAP = 0xE;
constexpr DWORD SS_ETCHEDHORZ = 0x10;
constexpr DWORD SS_ETCHEDVERT = 0x11;
constexpr DWORD SS_ETCHEDFRAME = 0x12;
// Five bits here, one more than for buttons, since the etched types start at 0x10. 0x212 & 0x1F is
// 0x12, an etched frame with SS_CENTERIMAGE.
constexpr DWORD SS_TYPEMASK = 0x1F;
// Shows & as it stands instead of underlining the letter after it; wanted for texts such as file
// names.
constexpr DWORD SS_NOPREFIX = 0x80;
// Without this style a static does not report clicks, so the STN_ codes stay away.
constexpr DWORD SS_NOTIFY = 0x100;
constexpr DWORD SS_CENTERIMAGE = 0x200;
constexpr DWORD SS_RIGHTJUST = 0x400;
constexpr DWORD SS_REALSIZEIMAGE = 0x800;
constexpr DWORD SS_SUNKEN = 0x1000;
constexpr DWORD SS_ENDELLIPSIS = 0x4000;
constexpr DWORD SS_PATHELLIPSIS = 0x8000;
constexpr UINT STM_SETICON = 0x170;
constexpr UINT STM_GETICON = 0x171;
constexpr UINT STM_SETIMAGE = 0x172;
constexpr UINT STM_GETIMAGE = 0x173;
constexpr WORD STN_CLICKED = 0;
constexpr WORD STN_DBLCLK = 1;

// ---- edits
constexpr DWORD ES_LEFT = 0x0;
constexpr DWORD ES_CENTER = 0x1;
constexpr DWORD ES_RIGHT = 0x2;
constexpr DWORD ES_MULTILINE = 0x4;
constexpr DWORD ES_UPPERCASE = 0x8;
constexpr DWORD ES_LOWERCASE = 0x10;
constexpr DWORD ES_PASSWORD = 0x20;
constexpr DWORD ES_AUTOVSCROLL = 0x40;
constexpr DWORD ES_AUTOHSCROLL = 0x80;
constexpr DWORD ES_NOHIDESEL = 0x100;
constexpr DWORD ES_READONLY = 0x800;
// For multi-line edits in dialogs: Return starts a new line instead of pressing the default
// button.
constexpr DWORD ES_WANTRETURN = 0x1000;
constexpr DWORD ES_NUMBER = 0x2000;
// The answer packs start and end into 16 bits each; for longer texts pass pointers in wParam and
// lParam.
constexpr UINT EM_GETSEL = 0xB0;
constexpr UINT EM_SETSEL = 0xB1;
constexpr UINT EM_GETRECT = 0xB2;
constexpr UINT EM_SCROLL = 0xB5;
constexpr UINT EM_LINESCROLL = 0xB6;
constexpr UINT EM_SCROLLCARET = 0xB7;
constexpr UINT EM_GETMODIFY = 0xB8;
constexpr UINT EM_SETMODIFY = 0xB9;
constexpr UINT EM_GETLINECOUNT = 0xBA;
constexpr UINT EM_LINEINDEX = 0xBB;
constexpr UINT EM_LINELENGTH = 0xC1;
constexpr UINT EM_REPLACESEL = 0xC2;
// The first word of the buffer holds its size on entry, and the line comes back without a
// terminating zero.
constexpr UINT EM_GETLINE = 0xC4;
constexpr UINT EM_LIMITTEXT = 0xC5;
// A second name for EM_LIMITTEXT, the same number: a switch may name only one of them.
constexpr UINT EM_SETLIMITTEXT = 0xC5;
constexpr UINT EM_CANUNDO = 0xC6;
constexpr UINT EM_UNDO = 0xC7;
constexpr UINT EM_LINEFROMCHAR = 0xC9;
constexpr UINT EM_GETFIRSTVISIBLELINE = 0xCE;
constexpr UINT EM_SETREADONLY = 0xCF;
constexpr UINT EM_GETLIMITTEXT = 0xD5;
constexpr WORD EN_SETFOCUS = 0x100;
constexpr WORD EN_KILLFOCUS = 0x200;
constexpr WORD EN_CHANGE = 0x300;
// Sent before the changed text is shown, EN_CHANGE after it, although its number is the higher
// one.
constexpr WORD EN_UPDATE = 0x400;
constexpr WORD EN_ERRSPACE = 0x500;
constexpr WORD EN_MAXTEXT = 0x501;
constexpr WORD EN_HSCROLL = 0x601;
constexpr WORD EN_VSCROLL = 0x602;

// ---- list boxes
constexpr DWORD LBS_NOTIFY = 0x1;
constexpr DWORD LBS_SORT = 0x2;
constexpr DWORD LBS_NOREDRAW = 0x4;
constexpr DWORD LBS_MULTIPLESEL = 0x8;
constexpr DWORD LBS_OWNERDRAWFIXED = 0x10;
constexpr DWORD LBS_OWNERDRAWVARIABLE = 0x20;
// An owner-drawn list keeps its items' texts only with this style; without it the value given to
// LB_ADDSTRING is kept as the item's data. CBS_HASSTRINGS does the same for combo boxes.
constexpr DWORD LBS_HASSTRINGS = 0x40;
constexpr DWORD LBS_USETABSTOPS = 0x80;
constexpr DWORD LBS_NOINTEGRALHEIGHT = 0x100;
constexpr DWORD LBS_MULTICOLUMN = 0x200;
constexpr DWORD LBS_WANTKEYBOARDINPUT = 0x400;
constexpr DWORD LBS_EXTENDEDSEL = 0x800;
constexpr DWORD LBS_DISABLENOSCROLL = 0x1000;
constexpr DWORD LBS_NOSEL = 0x4000;
constexpr DWORD LBS_STANDARD = LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_BORDER;
constexpr UINT LB_ADDSTRING = 0x180;
// Puts the item at the given index, -1 meaning the end, and does not sort even with LBS_SORT;
// LB_ADDSTRING does.
constexpr UINT LB_INSERTSTRING = 0x181;
constexpr UINT LB_DELETESTRING = 0x182;
constexpr UINT LB_RESETCONTENT = 0x184;
// For lists with multiple selection, with the index in lParam; LB_SETCURSEL is for single
// selection and takes it in wParam.
constexpr UINT LB_SETSEL = 0x185;
constexpr UINT LB_SETCURSEL = 0x186;
constexpr UINT LB_GETSEL = 0x187;
constexpr UINT LB_GETCURSEL = 0x188;
constexpr UINT LB_GETTEXT = 0x189;
// The length leaves out the terminating zero, so a buffer for LB_GETTEXT needs one more.
constexpr UINT LB_GETTEXTLEN = 0x18A;
constexpr UINT LB_GETCOUNT = 0x18B;
constexpr UINT LB_SELECTSTRING = 0x18C;
constexpr UINT LB_GETTOPINDEX = 0x18E;
constexpr UINT LB_FINDSTRING = 0x18F;
constexpr UINT LB_GETSELCOUNT = 0x190;
constexpr UINT LB_GETSELITEMS = 0x191;
constexpr UINT LB_SETTOPINDEX = 0x197;
constexpr UINT LB_GETITEMRECT = 0x198;
constexpr UINT LB_GETITEMDATA = 0x199;
constexpr UINT LB_SETITEMDATA = 0x19A;
constexpr UINT LB_SELITEMRANGE = 0x19B;
constexpr UINT LB_SETCARETINDEX = 0x19E;
constexpr UINT LB_GETCARETINDEX = 0x19F;
constexpr UINT LB_SETITEMHEIGHT = 0x1A0;
constexpr UINT LB_GETITEMHEIGHT = 0x1A1;
constexpr UINT LB_FINDSTRINGEXACT = 0x1A2;
constexpr UINT LB_ITEMFROMPOINT = 0x1A9;
constexpr int LB_OKAY = 0;
// Also a possible item value: an answer of -1 to LB_GETITEMDATA may be data that was stored as -1.
constexpr int LB_ERR = -1;
constexpr int LB_ERRSPACE = -2;
constexpr WORD LBN_SELCHANGE = 1;
constexpr WORD LBN_DBLCLK = 2;
constexpr WORD LBN_SELCANCEL = 3;
constexpr WORD LBN_SETFOCUS = 4;
constexpr WORD LBN_KILLFOCUS = 5;

// ---- combo boxes
constexpr DWORD CBS_SIMPLE = 0x1;
constexpr DWORD CBS_DROPDOWN = 0x2;
// The kind is a number in the two low bits: 3 contains both CBS_SIMPLE and CBS_DROPDOWN, so
// compare style & 3 rather than testing one bit.
constexpr DWORD CBS_DROPDOWNLIST = 0x3;
constexpr DWORD CBS_OWNERDRAWFIXED = 0x10;
constexpr DWORD CBS_OWNERDRAWVARIABLE = 0x20;
constexpr DWORD CBS_AUTOHSCROLL = 0x40;
constexpr DWORD CBS_OEMCONVERT = 0x80;
constexpr DWORD CBS_SORT = 0x100;
constexpr DWORD CBS_HASSTRINGS = 0x200;
constexpr DWORD CBS_NOINTEGRALHEIGHT = 0x400;
constexpr DWORD CBS_DISABLENOSCROLL = 0x800;
constexpr DWORD CBS_UPPERCASE = 0x2000;
constexpr DWORD CBS_LOWERCASE = 0x4000;
constexpr UINT CB_GETEDITSEL = 0x140;
constexpr UINT CB_LIMITTEXT = 0x141;
constexpr UINT CB_SETEDITSEL = 0x142;
constexpr UINT CB_ADDSTRING = 0x143;
constexpr UINT CB_DELETESTRING = 0x144;
constexpr UINT CB_GETCOUNT = 0x146;
constexpr UINT CB_GETCURSEL = 0x147;
constexpr UINT CB_GETLBTEXT = 0x148;
constexpr UINT CB_GETLBTEXTLEN = 0x149;
constexpr UINT CB_INSERTSTRING = 0x14A;
constexpr UINT CB_RESETCONTENT = 0x14B;
constexpr UINT CB_FINDSTRING = 0x14C;
constexpr UINT CB_SELECTSTRING = 0x14D;
// Changes the selection without a CBN_SELCHANGE, which reports the user's choices only; -1 clears
// it.
constexpr UINT CB_SETCURSEL = 0x14E;
constexpr UINT CB_SHOWDROPDOWN = 0x14F;
constexpr UINT CB_GETITEMDATA = 0x150;
constexpr UINT CB_SETITEMDATA = 0x151;
constexpr UINT CB_GETDROPPEDCONTROLRECT = 0x152;
constexpr UINT CB_SETITEMHEIGHT = 0x153;
constexpr UINT CB_GETITEMHEIGHT = 0x154;
constexpr UINT CB_GETDROPPEDSTATE = 0x157;
constexpr UINT CB_FINDSTRINGEXACT = 0x158;
constexpr int CB_OKAY = 0;
constexpr int CB_ERR = -1;
constexpr int CB_ERRSPACE = -2;
constexpr WORD CBN_SELCHANGE = 1;
constexpr WORD CBN_DBLCLK = 2;
// The codes do not run parallel to those of list boxes: 4 is LBN_SETFOCUS there and CBN_KILLFOCUS
// here.
constexpr WORD CBN_SETFOCUS = 3;
constexpr WORD CBN_KILLFOCUS = 4;
constexpr WORD CBN_EDITCHANGE = 5;
constexpr WORD CBN_EDITUPDATE = 6;
constexpr WORD CBN_DROPDOWN = 7;
constexpr WORD CBN_CLOSEUP = 8;
constexpr WORD CBN_SELENDOK = 9;
constexpr WORD CBN_SELENDCANCEL = 10;
// The id of a combo box's own edit and list.
constexpr int kComboEditId = 1001;
constexpr int kComboListId = 1000;

// ---- scroll bars
constexpr DWORD SBS_HORZ = 0x0;
constexpr DWORD SBS_VERT = 0x1;
constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;
// The window passed is itself the scroll bar. SB_HORZ and SB_VERT mean the bars in a window's
// frame.
constexpr int SB_CTL = 2;
constexpr int SB_BOTH = 3;
constexpr WORD SB_LINEUP = 0;
// Each action has a vertical and a horizontal name with one number; which is meant follows from
// WM_VSCROLL or WM_HSCROLL.
constexpr WORD SB_LINELEFT = 0;
constexpr WORD SB_LINEDOWN = 1;
constexpr WORD SB_LINERIGHT = 1;
constexpr WORD SB_PAGEUP = 2;
constexpr WORD SB_PAGELEFT = 2;
constexpr WORD SB_PAGEDOWN = 3;
constexpr WORD SB_PAGERIGHT = 3;
constexpr WORD SB_THUMBPOSITION = 4;
// The position sent with this and SB_THUMBPOSITION has only 16 bits; for ranges beyond that, read
// nTrackPos with GetScrollInfo.
constexpr WORD SB_THUMBTRACK = 5;
constexpr WORD SB_TOP = 6;
constexpr WORD SB_LEFT = 6;
constexpr WORD SB_BOTTOM = 7;
constexpr WORD SB_RIGHT = 7;
constexpr WORD SB_ENDSCROLL = 8;
constexpr UINT SIF_RANGE = 0x1;
constexpr UINT SIF_PAGE = 0x2;
constexpr UINT SIF_POS = 0x4;
constexpr UINT SIF_DISABLENOSCROLL = 0x8;
constexpr UINT SIF_TRACKPOS = 0x10;
// Range, page, position and track position: 1 + 2 + 4 + 0x10. SIF_DISABLENOSCROLL (8) is an option
// rather than a field and is not included.
constexpr UINT SIF_ALL = 0x17;
constexpr UINT SBM_SETPOS = 0xE0;
constexpr UINT SBM_GETPOS = 0xE1;
constexpr UINT SBM_SETRANGE = 0xE2;
constexpr UINT SBM_GETRANGE = 0xE3;
constexpr UINT SBM_ENABLE_ARROWS = 0xE4;
constexpr UINT SBM_SETRANGEREDRAW = 0xE6;
constexpr UINT SBM_SETSCROLLINFO = 0xE9;
constexpr UINT SBM_GETSCROLLINFO = 0xEA;
constexpr UINT ESB_ENABLE_BOTH = 0;
constexpr UINT ESB_DISABLE_BOTH = 3;
constexpr int HTHSCROLL = 6;
constexpr int HTVSCROLL = 7;
// cbSize is filled in by itself, but fMask starts at 0, which selects no field: set it before
// reading as well as before writing.
struct SCROLLINFO {
  UINT cbSize { sizeof(SCROLLINFO) };
  UINT fMask { 0 };
  int nMin { 0 };
  int nMax { 0 };
  // The range includes both ends, and the page takes its share of it: with nMin 0, nMax 99 and
  // nPage 10 the highest position is 99 - 10 + 1 = 90.
  UINT nPage { 0 };
  int nPos { 0 };
  int nTrackPos { 0 };
};
using LPSCROLLINFO = SCROLLINFO*;
using LPCSCROLLINFO = const SCROLLINFO*;

// ---- track bars
constexpr DWORD TBS_AUTOTICKS = 0x1;
constexpr DWORD TBS_VERT = 0x2;
constexpr DWORD TBS_HORZ = 0x0;
constexpr DWORD TBS_TOP = 0x4;
constexpr DWORD TBS_BOTTOM = 0x0;
// Shares its bit with TBS_TOP; TBS_VERT decides which of the two is meant. The names with value 0
// are defaults and cannot be tested with &.
constexpr DWORD TBS_LEFT = 0x4;
constexpr DWORD TBS_RIGHT = 0x0;
constexpr DWORD TBS_BOTH = 0x8;
constexpr DWORD TBS_NOTICKS = 0x10;
constexpr DWORD TBS_ENABLESELRANGE = 0x20;
constexpr DWORD TBS_FIXEDLENGTH = 0x40;
constexpr DWORD TBS_NOTHUMB = 0x80;
constexpr UINT TBM_GETPOS = WM_USER;
constexpr UINT TBM_GETRANGEMIN = WM_USER + 1;
constexpr UINT TBM_GETRANGEMAX = WM_USER + 2;
constexpr UINT TBM_SETPOS = WM_USER + 5;
// Packs both ends into lParam as 16-bit words, the minimum in the low one: 0 to 100 is 0x00640000.
// Wider ranges need TBM_SETRANGEMIN and TBM_SETRANGEMAX.
constexpr UINT TBM_SETRANGE = WM_USER + 6;
constexpr UINT TBM_SETRANGEMIN = WM_USER + 7;
constexpr UINT TBM_SETRANGEMAX = WM_USER + 8;
constexpr UINT TBM_SETTICFREQ = WM_USER + 20;
constexpr UINT TBM_SETPAGESIZE = WM_USER + 21;
constexpr UINT TBM_GETPAGESIZE = WM_USER + 22;
constexpr UINT TBM_SETLINESIZE = WM_USER + 23;
constexpr UINT TBM_GETLINESIZE = WM_USER + 24;
constexpr UINT TBM_GETTHUMBRECT = WM_USER + 25;
constexpr UINT TBM_GETCHANNELRECT = WM_USER + 26;
// Equal to the SB_ codes of the same meaning, because a track bar reports through WM_HSCROLL and
// WM_VSCROLL as well. The TB_ messages of tool bars further down only share the prefix.
constexpr WORD TB_LINEUP = 0;
constexpr WORD TB_LINEDOWN = 1;
constexpr WORD TB_PAGEUP = 2;
constexpr WORD TB_PAGEDOWN = 3;
constexpr WORD TB_THUMBPOSITION = 4;
constexpr WORD TB_THUMBTRACK = 5;
constexpr WORD TB_TOP = 6;
constexpr WORD TB_BOTTOM = 7;
constexpr WORD TB_ENDTRACK = 8;

// ---- progress bars
constexpr DWORD PBS_SMOOTH = 0x1;
constexpr DWORD PBS_VERTICAL = 0x4;
constexpr UINT PBM_SETRANGE = WM_USER + 1;
// The position goes in wParam, unlike TBM_SETPOS, where wParam is the redraw flag and the position
// goes in lParam.
constexpr UINT PBM_SETPOS = WM_USER + 2;
constexpr UINT PBM_DELTAPOS = WM_USER + 3;
constexpr UINT PBM_SETSTEP = WM_USER + 4;
constexpr UINT PBM_STEPIT = WM_USER + 5;
// Takes the ends as full integers in wParam and lParam, where PBM_SETRANGE packs them into 16-bit
// words.
constexpr UINT PBM_SETRANGE32 = WM_USER + 6;
constexpr UINT PBM_GETRANGE = WM_USER + 7;
constexpr UINT PBM_GETPOS = WM_USER + 8;
constexpr UINT PBM_SETBARCOLOR = WM_USER + 9;
constexpr UINT PBM_SETBKCOLOR = 0x2001;
constexpr COLORREF CLR_DEFAULT = 0xFF000000; // the system colour of the part
struct PBRANGE {
  int iLow { 0 };
  int iHigh { 0 };
};

// ---- common control notifications
constexpr UINT NM_CLICK = UINT(-2);
// Codes sent with WM_NOTIFY are negative numbers kept as unsigned, here 0xFFFFFFFD, as the code
// field of NMHDR is unsigned; compare them with these names, not with a plain -3.
constexpr UINT NM_DBLCLK = UINT(-3);
constexpr UINT NM_RCLICK = UINT(-5);

// ---- up-down controls
constexpr DWORD UDS_WRAP = 0x1;
constexpr DWORD UDS_SETBUDDYINT = 0x2;
constexpr DWORD UDS_ALIGNRIGHT = 0x4;
constexpr DWORD UDS_ALIGNLEFT = 0x8;
// Takes the window just before it in the order of the siblings as its buddy, so in a template the
// edit must come right before the up-down control.
constexpr DWORD UDS_AUTOBUDDY = 0x10;
constexpr DWORD UDS_ARROWKEYS = 0x20;
constexpr DWORD UDS_HORZ = 0x40;
constexpr DWORD UDS_NOTHOUSANDS = 0x80;
// The words are the other way round than for TBM_SETRANGE, with the maximum in the low one: 0 to
// 100 is 0x00000064.
constexpr UINT UDM_SETRANGE = WM_USER + 101;
constexpr UINT UDM_GETRANGE = WM_USER + 102;
constexpr UINT UDM_SETPOS = WM_USER + 103;
constexpr UINT UDM_GETPOS = WM_USER + 104;
constexpr UINT UDM_SETBUDDY = WM_USER + 105;
constexpr UINT UDM_GETBUDDY = WM_USER + 106;
constexpr UINT UDM_SETBASE = WM_USER + 109;
constexpr UINT UDM_GETBASE = WM_USER + 110;
constexpr UINT UDM_SETRANGE32 = WM_USER + 111;
constexpr UINT UDM_GETRANGE32 = WM_USER + 112;
constexpr UINT UDM_SETPOS32 = WM_USER + 113;
constexpr UINT UDM_GETPOS32 = WM_USER + 114;
// Sent before the position changes; a non-zero answer stops the change.
constexpr UINT UDN_DELTAPOS = UINT(-722);
// hdr comes first, so the NMHDR pointer that WM_NOTIFY carries can be cast to this type; the tool
// tip structures below rely on the same. iPos is the position before the step: 5 with iDelta 1 is
// about to become 6.
struct NMUPDOWN {
  NMHDR hdr;
  int iPos { 0 };
  int iDelta { 0 };
};

// ---- tool tips
constexpr DWORD TTS_ALWAYSTIP = 0x1;
constexpr DWORD TTS_NOPREFIX = 0x2;
// uId is then a window handle and the whole window is the tool, so rect is not used.
constexpr UINT TTF_IDISHWND = 0x1;
constexpr UINT TTF_CENTERTIP = 0x2;
// The tool tip watches the tool's window for mouse messages by itself; without this flag the owner
// must pass them on with TTM_RELAYEVENT.
constexpr UINT TTF_SUBCLASS = 0x10;
constexpr UINT TTF_TRACK = 0x20;
constexpr UINT TTF_ABSOLUTE = 0x80;
constexpr UINT TTF_TRANSPARENT = 0x100;
constexpr UINT TTM_ACTIVATE = WM_USER + 1;
constexpr UINT TTM_SETDELAYTIME = WM_USER + 3;
constexpr UINT TTM_ADDTOOLA = WM_USER + 4;
constexpr UINT TTM_DELTOOLA = WM_USER + 5;
constexpr UINT TTM_NEWTOOLRECTA = WM_USER + 6;
constexpr UINT TTM_RELAYEVENT = WM_USER + 7;
constexpr UINT TTM_GETTOOLINFOA = WM_USER + 8;
constexpr UINT TTM_SETTOOLINFOA = WM_USER + 9;
constexpr UINT TTM_GETTEXTA = WM_USER + 11;
constexpr UINT TTM_UPDATETIPTEXTA = WM_USER + 12;
constexpr UINT TTM_GETTOOLCOUNT = WM_USER + 13;
constexpr UINT TTM_SETMAXTIPWIDTH = WM_USER + 24;
constexpr UINT TTM_POP = WM_USER + 28;
constexpr DWORD TTDT_AUTOMATIC = 0;
constexpr DWORD TTDT_RESHOW = 1;
constexpr DWORD TTDT_AUTOPOP = 2;
constexpr DWORD TTDT_INITIAL = 3;
constexpr UINT TTN_GETDISPINFOA = UINT(-520);
constexpr UINT TTN_GETDISPINFOW = UINT(-530);
constexpr UINT TTN_SHOW = UINT(-521);
constexpr UINT TTN_POP = UINT(-522);
constexpr UINT TTN_GETDISPINFO = TTN_GETDISPINFOA;
constexpr UINT TTN_NEEDTEXTA = TTN_GETDISPINFOA;
constexpr UINT TTN_NEEDTEXTW = TTN_GETDISPINFOW;
constexpr UINT TTN_NEEDTEXT = TTN_NEEDTEXTA;
// A marker and not an address: compare a text pointer with it before reading through it. It asks
// for the text by TTN_GETDISPINFO each time. It is a const variable because reinterpret_cast is
// not allowed in a constant expression.
inline LPSTR const LPSTR_TEXTCALLBACKA = reinterpret_cast<LPSTR>(std::intptr_t(-1));
// A tool is identified by hwnd and uId together, so both must be the same again in later calls
// that change or remove it.
struct TOOLINFOA {
  UINT cbSize { sizeof(TOOLINFOA) };
  UINT uFlags { 0 };
  HWND hwnd { nullptr };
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
  // For short texts, 79 characters and the terminating zero. For longer ones the handler points
  // lpszText at a string of its own, which must outlive the notification.
  char szText[80] {};
  HINSTANCE hinst { nullptr };
  UINT uFlags { 0 };
  LPARAM lParam { 0 };
};
// The wide form uses char16_t, which keeps the 16-bit units of the interface where wchar_t has 32
// bits.
struct NMTTDISPINFOW {
  NMHDR hdr;
  char16_t* lpszText { nullptr };
  char16_t szText[80] {};
  HINSTANCE hinst { nullptr };
  UINT uFlags { 0 };
  LPARAM lParam { 0 };
};
using TOOLTIPTEXTA = NMTTDISPINFOA;
using TOOLTIPTEXTW = NMTTDISPINFOW;

// ---- tool bars
constexpr DWORD TBSTYLE_BUTTON = 0x0;
constexpr DWORD TBSTYLE_SEP = 0x1;
constexpr DWORD TBSTYLE_CHECK = 0x2;
// This and TBSTYLE_FLAT are styles of the tool bar window. The three above belong to a button and
// go into fsStyle, a byte, where 0x100 would not fit.
constexpr DWORD TBSTYLE_TOOLTIPS = 0x100;
constexpr DWORD TBSTYLE_FLAT = 0x800;
constexpr BYTE TBSTATE_CHECKED = 0x1;
constexpr BYTE TBSTATE_PRESSED = 0x2;
// Must be set for a button to work: a TBBUTTON left at its default state of 0 is disabled.
constexpr BYTE TBSTATE_ENABLED = 0x4;
constexpr BYTE TBSTATE_HIDDEN = 0x8;
constexpr DWORD CCS_TOP = 0x1;
constexpr DWORD CCS_NORESIZE = 0x4;
constexpr DWORD CCS_NOPARENTALIGN = 0x8;
constexpr DWORD CCS_NODIVIDER = 0x40;
constexpr UINT TB_ENABLEBUTTON = WM_USER + 1;
constexpr UINT TB_CHECKBUTTON = WM_USER + 2;
constexpr UINT TB_PRESSBUTTON = WM_USER + 3;
constexpr UINT TB_HIDEBUTTON = WM_USER + 4;
constexpr UINT TB_ISBUTTONENABLED = WM_USER + 9;
constexpr UINT TB_ISBUTTONCHECKED = WM_USER + 10;
constexpr UINT TB_SETSTATE = WM_USER + 17;
constexpr UINT TB_GETSTATE = WM_USER + 18;
constexpr UINT TB_ADDBUTTONSA = WM_USER + 20;
constexpr UINT TB_DELETEBUTTON = WM_USER + 22;
// Takes an index, as TB_DELETEBUTTON does, while the enable, check, press and hide messages take a
// command id; TB_COMMANDTOINDEX leads from one to the other.
constexpr UINT TB_GETBUTTON = WM_USER + 23;
constexpr UINT TB_BUTTONCOUNT = WM_USER + 24;
constexpr UINT TB_COMMANDTOINDEX = WM_USER + 25;
constexpr UINT TB_GETITEMRECT = WM_USER + 29;
constexpr UINT TB_BUTTONSTRUCTSIZE = WM_USER + 30;
constexpr UINT TB_SETBUTTONSIZE = WM_USER + 31;
constexpr UINT TB_SETBITMAPSIZE = WM_USER + 32;
constexpr UINT TB_AUTOSIZE = WM_USER + 33;
constexpr UINT TB_GETTOOLTIPS = WM_USER + 35;
constexpr UINT TB_SETTOOLTIPS = WM_USER + 36;
// Our own: the tool bar's image list is a 32-bit bitmap of buttons side by side (wParam the
// button width, lParam the HBITMAP, which the tool bar copies).
constexpr UINT TB_SETIMAGESTRIP = WM_USER + 200;
struct TBBUTTON {
  int iBitmap { 0 };
  int idCommand { 0 };
  BYTE fsState { 0 };
  BYTE fsStyle { 0 };
  // Fills the gap after the two bytes: 4 + 4 + 1 + 1 + 6 = 16, so dwData starts on an 8-byte
  // boundary.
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
// Ends a dialog run by the DialogBox calls; a modeless one is closed with DestroyWindow. A result
// of -1 would look to the caller like a dialog that could not be made.
BOOL EndDialog(HWND dialog, INT_PTR result);
// The default procedure of dialogs: default button, focus, WM_CLOSE as IDCANCEL.
LRESULT DefDlgProcA(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The dialog keyboard: Tab and Shift+Tab, arrows within a group, Enter to the default button,
// Escape to IDCANCEL, as the focused control's WM_GETDLGCODE allows. True when msg was handled.
BOOL IsDialogMessageA(HWND dialog, LPMSG msg);
// A loop that serves a modeless dialog calls this before translating and dispatching; when it
// returns true the message is done with and must not be dispatched again.
inline BOOL IsDialogMessage(HWND dialog, LPMSG msg) { return IsDialogMessageA(dialog, msg); }
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
// Moves within a group, which runs from one control with WS_GROUP to the next in template order,
// whereas GetNextDlgTabItem goes by WS_TABSTOP through the whole dialog.
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);
// Converts in place from dialog units to pixels, so calling it twice on one rectangle scales it
// twice.
BOOL MapDialogRect(HWND dialog, LPRECT rect);
// The units of a dialog template in a font: x units are quarters of the font's average
// character width, y units eighths of its line height. The average is the width of the 52 letters
// A-Z and a-z divided by 52, kept as that fraction rather than rounded to whole pixels: the
// faces we draw with run up to half a pixel wider per character than a rounded average, which
// would cut the ends off labels sized for their texts.
struct UiDialogUnits {
  static constexpr int kLetterCount = 52;
  LONG letters { 6 * kLetterCount }; // the width of the 52 letters
  LONG height { 13 };
  // Letters 332 wide make an average of 6.38: 50 units are 50 * 332 / 208 = 79 pixels, where an
  // average rounded to 6 would give 75. The product is taken in 64 bits so that it cannot overflow
  // before the division, which drops the fraction.
  int X(int units) const { return int(std::int64_t(units) * letters / (4 * kLetterCount)); }
  // With the default height of 13, 14 units are 14 * 13 / 8 = 22 pixels.
  int Y(int units) const { return int(std::int64_t(units) * height / 8); }
};
UiDialogUnits ui_dialog_units(HFONT font);
// The base units of a dialog font in whole pixels, as GetDialogBaseUnits reports them (x: the
// average character width rounded, y: line height).
SIZE ui_dialog_base_units(HFONT font);
// The font of a template ("MS Sans Serif" 8 when it names none); a shared object never deleted.
HFONT ui_dialog_font(LPCSTR face, WORD points);
// Both values come in one number, the width in the low word and the height in the high word.
LONG GetDialogBaseUnits();
LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
// size counts the terminating zero, the result does not: a buffer of 10 takes up to 9 characters.
UINT GetDlgItemTextA(HWND dialog, int id, LPSTR text, int size);
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
// 0 is the answer both for the text "0" and for one that is no number; only translated tells them
// apart. With isSigned, cast the result to int to get a negative value back.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
// Checks one button and unchecks the others with ids from first to last, so the ids of a group
// must follow each other with no foreign control between them.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check);

// ---- scroll bars of windows (WS_HSCROLL, WS_VSCROLL) and of scroll-bar controls (SB_CTL)
int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw);
// info->fMask says beforehand which fields are wanted; the others are not filled in.
BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info);
// Returns the position before the change, not the new one.
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw);
int GetScrollPos(HWND hwnd, int bar);
BOOL SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw);
BOOL GetScrollRange(HWND hwnd, int bar, LPINT min, LPINT max);
BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show);
BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows);

// ---- icons
BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, UINT step, HBRUSH flicker, UINT flags);
// A width and height of 0 ask for the icon's own size.
inline BOOL DrawIcon(HDC dc, int x, int y, HICON icon) { return DrawIconEx(dc, x, y, icon, 0, 0, 0, nullptr, 0); }
