/*
 * Runs a dialog whose caller keeps it alive by pumping messages itself. Show stores the texts,
 * works out which button counts as cancel, picks the template for the number of buttons and
 * creates the window; OnInitDialog then fills the controls, LayOut grows the window to its text
 * and CentreOverOwner places it. A press from a button, Escape or the close box ends in Press,
 * which records the index, destroys the window and calls the virtual handler. m_hWnd tells the
 * methods whether the box is up, and m_parentDisabled tells the teardown whether an owner still
 * has to be enabled.
 */
#include "beamscape/dialogs/LModelessMessageBox.h"

#include <algorithm>
#include <mutex>

#include "platform/gdi/CFont.h"
#include "platform/ui/framework/CWinApp.h"
#include "platform/ui/core/UiResources.h"
#include "system/defines/StrFunctions.h"

namespace {

// The templates, in dialog units, as the box's layout starts from them.
constexpr DWORD kBoxStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
constexpr DWORD kTextStyle = WS_VISIBLE | WS_GROUP | SS_LEFT;
constexpr DWORD kIconStyle = WS_VISIBLE | SS_ICON;
constexpr DWORD kDefaultButtonStyle = WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON;
constexpr DWORD kButtonStyle = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
constexpr char kFontFace[] = "MS Sans Serif";
constexpr WORD kFontPoints = 8;

using Box = LModelessMessageBox;

const UiDialogItem kNoButtonItems[] = {
  { WC_STATICA, "", Box::kTextId, kTextStyle, 0, 39, 7, 18, 22 },
  { WC_STATICA, "", Box::kIconId, kIconStyle, 0, 7, 7, 21, 20 },
};
const UiDialogItem kOneButtonItems[] = {
  { WC_STATICA, "", Box::kTextId, kTextStyle, 0, 39, 7, 18, 22 },
  { WC_STATICA, "", Box::kIconId, kIconStyle, 0, 7, 7, 20, 20 },
  { WC_BUTTONA, "", Box::kButton1Id, kDefaultButtonStyle, 0, 7, 37, 50, 14 },
};
// The text grows with the button row: 39 + 73 ends at 112, level with the second button's 62 + 50.
// The three-button list does the same, with 39 + 126 = 115 + 50 = 165.
const UiDialogItem kTwoButtonItems[] = {
  { WC_STATICA, "", Box::kTextId, kTextStyle, 0, 39, 7, 73, 22 },
  { WC_STATICA, "", Box::kIconId, kIconStyle, 0, 7, 7, 20, 20 },
  { WC_BUTTONA, "", Box::kButton1Id, kDefaultButtonStyle, 0, 7, 37, 50, 14 },
  { WC_BUTTONA, "", Box::kButton2Id, kButtonStyle, 0, 62, 37, 50, 14 },
};
const UiDialogItem kThreeButtonItems[] = {
  { WC_STATICA, "", Box::kTextId, kTextStyle, 0, 39, 7, 126, 22 },
  { WC_STATICA, "", Box::kIconId, kIconStyle, 0, 7, 7, 20, 20 },
  { WC_BUTTONA, "", Box::kButton1Id, kDefaultButtonStyle, 0, 7, 37, 50, 14 },
  { WC_BUTTONA, "", Box::kButton2Id, kButtonStyle, 0, 62, 37, 50, 14 },
  { WC_BUTTONA, "", Box::kButton3Id, kButtonStyle, 0, 115, 37, 50, 14 },
};

// N is deduced from the array, so itemCount cannot drift from the list. The template refers to the
// items and the font name without owning them, so both need static storage.
template <std::size_t N> constexpr UiDialogTemplate MakeTemplate(short cx, short cy, const UiDialogItem (&items)[N])
{
  UiDialogTemplate t;
  t.style = kBoxStyle;
  t.cx = cx;
  t.cy = cy;
  t.caption = "";
  t.fontFace = kFontFace;
  t.fontPoints = kFontPoints;
  t.items = items;
  t.itemCount = int(N);
  return t;
}

// The sizes leave a margin of 7 units after the last item: two buttons need 62 + 50 + 7 = 119
// across and 37 + 14 + 7 = 58 down, and without buttons 7 + 22 + 7 = 36 is enough. Moving an item
// means adjusting these numbers too.
const UiDialogTemplate kNoButton = MakeTemplate(64, 36, kNoButtonItems);
const UiDialogTemplate kOneButton = MakeTemplate(64, 58, kOneButtonItems);
const UiDialogTemplate kTwoButtons = MakeTemplate(119, 58, kTwoButtonItems);
const UiDialogTemplate kThreeButtons = MakeTemplate(172, 58, kThreeButtonItems);

bool HasText(const XAString<char>& text) { return !text.IsEmpty(); }

// A button text without its '&' marks, compared without regard to case.
bool Reads(const XAString<char>& text, const char* word) { return str_equal_nocase(text.Replace("&", "").CStr(), word); }

RECT RectInClient(HWND window, HWND client)
{
  RECT r {};
  ::GetWindowRect(window, &r);
  POINT corners[2] = { { r.left, r.top }, { r.right, r.bottom } };
  ::ScreenToClient(client, &corners[0]);
  ::ScreenToClient(client, &corners[1]);
  return { corners[0].x, corners[0].y, corners[1].x, corners[1].y };
}

} // namespace

LModelessMessageBox::LModelessMessageBox() = default;

LModelessMessageBox::~LModelessMessageBox()
{
  // Inside the destructor this call binds to this class's DestroyWindow, not to an override in a
  // derived class. It still enables a disabled owner before the members go away.
  if (m_hWnd && ::IsWindow(m_hWnd))
    DestroyWindow();
}

void LModelessMessageBox::RegisterTemplates()
{
  static std::once_flag once;
  std::call_once(once, [] {
    ui_register_resource(UiResourceType::Dialog, kTemplateNoButton, &kNoButton);
    ui_register_resource(UiResourceType::Dialog, kTemplateOneButton, &kOneButton);
    ui_register_resource(UiResourceType::Dialog, kTemplateTwoButtons, &kTwoButtons);
    ui_register_resource(UiResourceType::Dialog, kTemplateThreeButtons, &kThreeButtons);
  });
}

bool LModelessMessageBox::Show(const char* title, const char* text, const char* button1, const char* button2,
                               const char* button3, std::int32_t iconId)
{
  // One object can be shown again once its window is gone. While the window is up, the call
  // returns before it touches the stored texts.
  if (m_hWnd && ::IsWindow(m_hWnd))
    return false;
  m_title = title;
  m_message = text;
  m_button1Text = button1;
  m_button2Text = button2;
  m_button3Text = button3;
  m_iconId = iconId;

  const bool has1 = HasText(m_button1Text);
  const bool has2 = HasText(m_button2Text);
  const bool has3 = HasText(m_button3Text);
  // Buttons must fill up from the first: an empty first text with "No" as the second fails here,
  // since has2 is set without has1. No window has been made at this point.
  if ((has3 && !has2) || (has2 && !has1))
    return false;

  // The first match from the left wins, so "&Abort" as the first button gives 0. "OK" counts only
  // when it stands alone; "Yes" with "No" ends at kNone, and OnInitDialog then removes the close
  // box.
  if (Reads(m_button1Text, "Cancel") || Reads(m_button1Text, "Abort"))
    m_cancelButton = 0;
  else if (Reads(m_button2Text, "Cancel") || Reads(m_button2Text, "Abort"))
    m_cancelButton = 1;
  else if (Reads(m_button3Text, "Cancel") || Reads(m_button3Text, "Abort"))
    m_cancelButton = 2;
  else if (Reads(m_button1Text, "OK") && !has2 && !has3)
    m_cancelButton = 0;
  else
    m_cancelButton = kNone;

  // With gaps ruled out above, the highest filled button alone tells how many there are.
  const UINT templateId = has3 ? kTemplateThreeButtons : has2 ? kTemplateTwoButtons : has1 ? kTemplateOneButton
                                                                                         : kTemplateNoButton;
  // Must come before Create, which is given only the template's number.
  RegisterTemplates();
  // Without a parent: the framework makes the application's main window the owner.
  if (!Create(templateId, nullptr))
    return false;
  ShowWindow(SW_SHOWNORMAL);
  return true;
}

void LModelessMessageBox::DoDataExchange(CDataExchange* dx)
{
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, kTextId, m_text);
  DDX_Control(dx, kIconId, m_icon);
  DDX_Control(dx, kButton1Id, m_button1);
  // The controls for buttons 2 and 3 exist only in the templates that Show picks when their texts
  // are filled, so the same test decides whether to bind them.
  if (HasText(m_button2Text))
    DDX_Control(dx, kButton2Id, m_button2);
  if (HasText(m_button3Text))
    DDX_Control(dx, kButton3Id, m_button3);
}

BOOL LModelessMessageBox::OnInitDialog()
{
  CDialog::OnInitDialog();
  SetWindowText(m_title.CStr());
  // The null instance makes LoadIconA look among the system's icons. If the number is unknown
  // there, the icon control simply stays empty.
  if (m_iconId != 0)
    if (HICON icon = ::LoadIconA(nullptr, MAKEINTRESOURCEA(WORD(m_iconId))))
      m_icon.SetIcon(icon);
  m_text.SetWindowText(m_message.CStr());
  // The close box goes with the system menu: only a box with a cancel button has it.
  if (m_cancelButton == kNone)
    ModifyStyle(WS_SYSMENU, 0, SWP_FRAMECHANGED);
  else
    ModifyStyle(0, WS_SYSMENU, SWP_FRAMECHANGED);
  const XAString<char>* texts[3] = { &m_button1Text, &m_button2Text, &m_button3Text };
  const int ids[3] = { kButton1Id, kButton2Id, kButton3Id };
  for (int i = 0; i < 3; ++i)
    if (HasText(*texts[i]))
      SetDlgItemText(ids[i], texts[i]->CStr());
  // The order matters: LayOut settles the final size, and CentreOverOwner reads that size back
  // from the window.
  LayOut();
  CentreOverOwner();
  return TRUE;
}

// Grows the box by the amount the text exceeds its template control, and never shrinks it. dx and
// dy are those excesses in pixels; the same two values move the buttons and enlarge the window, so
// the margins of the template survive.
void LModelessMessageBox::LayOut()
{
  HWND textWnd = ::GetDlgItem(m_hWnd, kTextId);
  if (!textWnd)
    return;
  RECT text = RectInClient(textWnd, m_hWnd);
  RECT box {};
  GetWindowRect(&box);

  // The text's extent in the control's font, breaking only at the text's own line breaks.
  RECT measured = text;
  HDC dc = ::GetDC(textWnd);
  // A fresh DC carries the system font, so the control's own font is selected for the measurement.
  // The old one goes back before the DC is released.
  HGDIOBJ oldFont = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageA(textWnd, WM_GETFONT, 0, 0)));
  ::DrawTextA(dc, m_message.CStr(), -1, &measured, DT_CALCRECT);
  ::SelectObject(dc, oldFont);
  ::ReleaseDC(textWnd, dc);

  const int textWidth = measured.right - measured.left;
  const int textHeight = measured.bottom - measured.top;
  // A control 100 pixels wide with a text of 160 gives dx = 60. A shorter text gives 0, so the
  // button row always keeps its room.
  const int dx = std::max(0, textWidth - (text.right - text.left));
  int dy = 0;
  text.right += dx;
  if (textHeight > text.bottom - text.top) {
    dy = textHeight - (text.bottom - text.top);
    text.bottom += dy;
  } else {
    // A text lower than its control is centred in it: a control of 36 pixels with a text of 14
    // moves down by 11 and becomes 14 high. dy stays 0, so the buttons keep their height in the
    // box.
    text.top += (text.bottom - text.top - textHeight) / 2;
    text.bottom = text.top + textHeight;
  }
  ::MoveWindow(textWnd, text.left, text.top, text.right - text.left, text.bottom - text.top, TRUE);

  const XAString<char>* texts[3] = { &m_button1Text, &m_button2Text, &m_button3Text };
  const int ids[3] = { kButton1Id, kButton2Id, kButton3Id };
  // Buttons move by half the extra width, which keeps the row centred: with dx = 60 each goes 30
  // to the right. All of them go down by the full dy, to stay below the text.
  for (int i = 0; i < 3; ++i) {
    HWND button = ::GetDlgItem(m_hWnd, ids[i]);
    if (!button || !HasText(*texts[i]))
      continue;
    RECT r = RectInClient(button, m_hWnd);
    ::OffsetRect(&r, dx / 2, dy);
    ::MoveWindow(button, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
  }
  // box was read before anything moved and is in screen coordinates, as MoveWindow expects for a
  // top-level window. The upper left corner stays put here; centring comes afterwards.
  MoveWindow(box.left, box.top, box.right - box.left + dx, box.bottom - box.top + dy, TRUE);
}

// Centres the box over the owner if that can be seen, otherwise in the work area of the box's own
// monitor. A minimised owner is passed over because its window rectangle does not describe a place
// on the screen.
void LModelessMessageBox::CentreOverOwner()
{
  RECT box {};
  GetWindowRect(&box);
  const int width = box.right - box.left;
  const int height = box.bottom - box.top;
  RECT area {};
  MONITORINFO monitor;
  CWnd* owner = Owner();
  if (owner && owner->m_hWnd && ::IsWindowVisible(owner->m_hWnd) && !::IsIconic(owner->m_hWnd)) {
    ::GetWindowRect(owner->m_hWnd, &area);
    ::GetMonitorInfoA(::MonitorFromWindow(owner->m_hWnd, MONITOR_DEFAULTTOPRIMARY), &monitor);
  } else {
    ::GetMonitorInfoA(::MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTOPRIMARY), &monitor);
    area = monitor.rcWork;
  }
  // An owner from 100 to 900 and a box 200 wide give 100 + (800 - 200) / 2 = 400.
  int x = area.left + (area.right - area.left - width) / 2;
  int y = area.top + (area.bottom - area.top - height) / 2;
  // Kept on the screen, as far as it fits.
  x = std::max<int>(monitor.rcWork.left, std::min<int>(x, monitor.rcWork.right - width));
  // The upper limit is applied first and the lower one last, so the top edge wins when the box is
  // too high. With a work area from 0 to 1080, a height of 200 turns y = 950 into 880, while a
  // height of 1200 gives -120 and then 0, which keeps the caption reachable.
  y = std::max<int>(monitor.rcWork.top, std::min<int>(y, monitor.rcWork.bottom - height));
  ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

CWnd* LModelessMessageBox::Owner() const
{
  if (!m_hWnd)
    return nullptr;
  // For a popup window GetParent returns the owner, so this finds the window the framework chose
  // at creation. The main window is only the second choice.
  if (HWND parent = ::GetParent(m_hWnd))
    return CWnd::FromHandle(parent);
  CWnd* main = AfxGetMainWnd();
  // The box itself may be the main window; it must not count as its own owner, or EnableParent
  // would disable the box.
  return main && main->m_hWnd != m_hWnd ? main : nullptr;
}

void LModelessMessageBox::EnableParent(bool enable)
{
  // Repeated calls with the same value do nothing, so the owner's state is changed only on a real
  // switch.
  if (m_parentDisabled == !enable)
    return;
  // Set before EnableWindow sends its messages, so a nested call with the same value returns at
  // once.
  m_parentDisabled = !enable;
  CWnd* owner = Owner();
  if (!owner || !owner->m_hWnd) {
    // Without an owner nothing was disabled, and the flag must not claim otherwise:
    // IsParentDisabled reports it and the teardown acts on it.
    m_parentDisabled = false;
    return;
  }
  // Disabling the owner must not leave the box itself unusable: the window layer takes the focus
  // away from the owner's owned windows too, so the box gets it back.
  HWND focus = ::GetFocus();
  // Has to be read before EnableWindow, since that call can move the focus and the answer would be
  // lost.
  const bool focusInBox = focus && (focus == m_hWnd || ::IsChild(m_hWnd, focus));
  ::EnableWindow(owner->m_hWnd, enable ? TRUE : FALSE);
  if (!enable) {
    ::EnableWindow(m_hWnd, TRUE);
    if (focusInBox && ::IsWindow(focus) && ::GetFocus() != focus)
      ::SetFocus(focus);
  }
}

BOOL LModelessMessageBox::DestroyWindow()
{
  // The owner is enabled while the box still exists. Windows then can activate the owner when the
  // box goes; a disabled owner would be passed over in favour of another window.
  if (m_parentDisabled)
    EnableParent(true);
  return CDialog::DestroyWindow();
}

void LModelessMessageBox::OnDestroy()
{
  // Covers a destruction that does not pass through DestroyWindow above, such as Windows
  // destroying the box along with its owner. After the normal path the flag is already clear and
  // this does nothing.
  if (m_parentDisabled)
    EnableParent(true);
  CDialog::OnDestroy();
}

// Enter presses the default button through its own command; a box without buttons has nothing
// to press (the framework's OK would end it as a modal dialog and leave the owner disabled).
void LModelessMessageBox::OnOK() {}

void LModelessMessageBox::OnCancel()
{
  // Without a cancel button Escape has no effect, and the box stays until a button is pressed.
  if (m_cancelButton != kNone)
    Press(m_cancelButton);
}

void LModelessMessageBox::Press(std::int32_t button)
{
  // The result is stored before the window goes, so whoever notices that the box is gone can
  // already read it. The handler runs last, with the owner enabled again; as it is called on this
  // object, the object must outlive its window.
  m_result = button;
  DestroyWindow();
  switch (button) {
  case 0:
    OnButton1();
    break;
  case 1:
    OnButton2();
    break;
  default:
    OnButton3();
    break;
  }
}

bool LModelessMessageBox::PumpMessages(bool allWindows)
{
  MSG msg;
  // Tested again for each message, because any dispatched message may destroy the box, a button
  // press above all.
  while (m_hWnd && ::IsWindow(m_hWnd)) {
    // Never waits: an empty queue ends the call at once. With m_hWnd as the filter, messages for
    // the box and its child controls are taken and those of other windows stay queued.
    if (!::PeekMessageA(&msg, allWindows ? nullptr : m_hWnd, 0, 0, PM_REMOVE))
      return true;
    // PM_REMOVE has taken the quit message out of the queue, so it is posted again with its exit
    // code; otherwise the application's own loop would never see it.
    if (msg.message == WM_QUIT) {
      ::PostQuitMessage(int(msg.wParam));
      return false;
    }
    // The box's keyboard handling first, then the thread's (the application's accelerators and
    // the like), then the window itself.
    if (m_hWnd && PreTranslateMessage(&msg))
      continue;
    if (CWinApp* app = AfxGetApp())
      if (app->PreTranslateMessage(&msg))
        continue;
    ::TranslateMessage(&msg);
    ::DispatchMessageA(&msg);
  }
  return true;
}

// The button ids differ from IDOK and IDCANCEL, so clicks go straight to Press, while Escape and
// the close box arrive at OnCancel.
BEGIN_MESSAGE_MAP(LModelessMessageBox, CDialog)
ON_WM_DESTROY()
ON_COMMAND(LModelessMessageBox::kButton1Id, OnCommandButton1)
ON_COMMAND(LModelessMessageBox::kButton2Id, OnCommandButton2)
ON_COMMAND(LModelessMessageBox::kButton3Id, OnCommandButton3)
END_MESSAGE_MAP()
