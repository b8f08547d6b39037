/*
 * Builds and runs a window of bound controls from a flat entry list. SetEntries stores the list
 * while no window exists. Create then makes the frame, the optional tool bar and the page manager,
 * and BuildControls walks the list once, carrying the current page and the next row's y from entry
 * to entry. The controls are held in four arrays, which DestroyPages empties before it destroys
 * the window. The size handlers keep the page manager filling the client area and the frame at the
 * one width the page manager asks for.
 */
#include "values/controls/LAutoValueHandlerDialog.h"

#include <algorithm>
#include <cstring>

#include "platform/ui/core/UiResources.h"
#include "values/controls/ControlResources.h"

namespace {

constexpr DWORD kToolBarControlStyle = 0x800;     // TBSTYLE_FLAT
constexpr DWORD kToolBarWindowStyle = 0x50002830; // child, visible, top, bottom border, tips, fly-by
constexpr DWORD kCheckboxStyle = 0x50010003;      // child, visible, tab stop, automatic check box
constexpr DWORD kEditStyle = 0x50010080;          // child, visible, tab stop, automatic scroll
constexpr DWORD kSpinStyle = 0x50000000;
constexpr DWORD kLabelStyle = 0x50000200;         // vertically centred text
constexpr DWORD kSeparatorStyle = 0x50001000;     // sunken
constexpr UINT kLabelId = 0xFFFF;
constexpr int kRowHeight = 20;
constexpr int kToolTipChars = 80; // the notification's buffer, the NUL included

// The part of an entry text after its first '.', or the whole text.
XAString<char> LabelOf(const XAString<char>& text)
{
  // The first dot counts, not the last: "View.Grid.Size" gives "Grid.Size".
  const int dot = text.Find(".");
  return dot < 0 ? text : text.Sub(dot + 1, text.Length());
}

} // namespace

LAutoValueHandlerDialog::LAutoValueHandlerDialog() = default;

// Runs while the members still exist, so the controls, the page manager and the window go in the
// order DestroyPages sets, not in member order.
LAutoValueHandlerDialog::~LAutoValueHandlerDialog() { DestroyPages(); }

bool LAutoValueHandlerDialog::SetEntries(const LAutoDialogEntry* entries, const char* title)
{
  // Controls already built would no longer match a new list, so the old window has to go first.
  if (m_hWnd)
    return false;
  m_title = title ? title : "";
  m_entries.Reset(0, 1024);
  bool ok = true;
  if (entries) {
    // The array carries no count: it must close with an AUTO_ENTRY_END entry, which a
    // default-constructed LAutoDialogEntry already is.
    for (const LAutoDialogEntry* e = entries; e->m_type != AUTO_ENTRY_END; ++e) {
      // After a failed append the entries before it stay in the list and the new title is already
      // set; only the result tells the caller.
      if (!m_entries.Append(*e)) {
        ok = false;
        break;
      }
    }
  }
  m_entries.SetGrowth(0);
  return ok;
}

bool LAutoValueHandlerDialog::Create(CWnd* parent, UINT toolBarId)
{
  if (m_hWnd)
    return false;
  RegisterControlResources();
  // One byte more than the expected text and its NUL, so that a longer resource string with the
  // same beginning is not cut down to a match. The zero fill leaves an empty text if the load
  // finds nothing.
  char check[sizeof(kControlsTestString) + 1] {};
  ::LoadStringA(nullptr, IDS_CONTROLS_TEST_STRING, check, int(sizeof(check)));
  // Compared before any template is used: with the wrong resources at hand, no window is made at
  // all.
  if (std::strcmp(check, kControlsTestString) != 0)
    return false;
  if (!CDialog::Create(IDD_CONTROLS_FRAME_DIALOG, parent))
    return false;
  SetWindowText(m_title.CStr());
  if (toolBarId != 0) {
    // The order matters: the bar needs its window before LoadToolBar can fill it with buttons.
    if (!m_toolBar.New() ||
        !m_toolBar->CreateEx(this, kToolBarControlStyle, kToolBarWindowStyle, CRect(0, 0, 0, 0), AFX_IDW_TOOLBAR) ||
        !m_toolBar->LoadToolBar(toolBarId)) {
      // From here on a failure takes down everything made so far, the frame included, so that the
      // m_hWnd test at the top lets a later Create through.
      DestroyPages();
      return false;
    }
    EnableToolTips(TRUE);
  }
  if (!CreatePageManager()) {
    DestroyPages();
    return false;
  }
  // Onto its own rectangle: the size handling lays out the children.
  // Within the tracking limits, as the desktop keeps a sizable window: this fixes the width.
  RECT r;
  GetWindowRect(&r);
  MINMAXINFO limits;
  limits.ptMinTrackSize = { 0, 0 };
  limits.ptMaxTrackSize = { ::GetSystemMetrics(SM_CXMAXTRACK), ::GetSystemMetrics(SM_CYMAXTRACK) };
  // Asks this window's own OnGetMinMaxInfo, which leaves the limits alone until the page manager
  // has a window; hence the call comes after CreatePageManager.
  SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp
  // requires. OnGetMinMaxInfo sets both to the same value, so with 326 the width becomes 326
  // whatever the template gave. The height is only ever raised: 80 becomes 100, 400 stays.
  const int width = std::clamp(int(r.right - r.left), int(limits.ptMinTrackSize.x), int(std::max(limits.ptMinTrackSize.x, limits.ptMaxTrackSize.x)));
  const int height = std::max(int(r.bottom - r.top), int(limits.ptMinTrackSize.y));
  MoveWindow(r.left, r.top, width, height, TRUE);
  // The frame grew with the sizing border after the children were placed; a move onto the same
  // rectangle need not tell the window of its smaller client area, so the layout runs here too.
  RECT client;
  GetClientRect(&client);
  SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(WORD(client.right), WORD(client.bottom)));
  // Announced last, when the pages are built and laid out; the counterpart, NotifyDetach, is in
  // DestroyPages.
  m_pageManager->NotifyAttach();
  return true;
}

// Cleans up nothing itself: on false the half-made parts stay in the members, and Create releases
// them through DestroyPages.
bool LAutoValueHandlerDialog::CreatePageManager()
{
  if (!m_pageManager.New())
    return false;
  if (!m_pageManager->Create(IDD_CONTROLS_PAGE_MANAGER, this))
    return false;
  return BuildControls();
}

bool LAutoValueHandlerDialog::FinishPage(const AMem<LDialog>& page, int y, const XAString<char>& caption, bool expanded)
{
  // The height is known only after the last row. A page with two value rows ends at y = 8 + 25 +
  // 25 = 58 and gets 58 + 4 = 62 pixels, set before the page is handed to the manager.
  page->MoveWindow(0, 0, kPageWidth, y + kPageBottom, FALSE);
  return m_pageManager->AddPage(page, -1, caption.CStr(), expanded);
}

bool LAutoValueHandlerDialog::AddLabel(LDialog* page, const char* label, int y)
{
  AMem<CStatic> label_;
  // The label ends at x = 158, ten pixels before the edit field that BuildControls places at 168
  // on the same row.
  if (!label_.New() || !label_->Create(label, kLabelStyle, CRect(33, y, 33 + 125, y + kRowHeight), page, kLabelId))
    return false;
  label_->SetFont(GetFont(), FALSE);
  // The array keeps the label object alive; the local handle ends with this method.
  return m_statics.Append(label_);
}

bool LAutoValueHandlerDialog::BuildControls()
{
  // The page manager is the parent of each page, so its window has to exist first.
  if (m_pageManager.IsNull() || !m_pageManager->m_hWnd)
    return false;
  AMem<LDialog> page;
  AMem<LDialog> firstPage;
  XAString<char> caption;
  int y = 0;
  bool expanded = false;
  CFont* font = GetFont();
  for (int i = 0; i < m_entries.GetSize(); ++i) {
    const LAutoDialogEntry& entry = m_entries[i];
    const XAString<char> label = LabelOf(entry.m_text);
    const int type = entry.m_type;
    if (type == AUTO_ENTRY_PAGE || type == AUTO_ENTRY_PAGE_COLLAPSED) {
      // A page entry closes the page before it. This runs before caption, y and expanded are
      // overwritten, as they still describe the old page here.
      if (page && !FinishPage(page, y, caption, expanded))
        return false;
      page.Clear();
      if (!page.New() || !page->Create(IDD_CONTROLS_EMPTY_PAGE, m_pageManager.Data()))
        return false;
      if (!firstPage)
        firstPage = page;
      page->SetParent(m_pageManager.Data());
      // A page shows its whole text, dots included; the shortened label serves the value rows.
      caption = entry.m_text;
      y = kFirstRow;
      expanded = type == AUTO_ENTRY_PAGE;
      continue;
    }
    if (!page)
      continue; // rows before the first page make nothing
    const char* path = entry.m_text.CStr();
    switch (type) {
    case AUTO_ENTRY_BOOL: {
      AMem<LCheckbox> box;
      if (!box.New() || !box->Create(label.CStr(), kCheckboxStyle, CRect(15, y, 15 + 150, y + kRowHeight), page.Data(), 0))
        return false;
      box->SetFont(font, FALSE);
      // Attached after Create, because Attach refreshes the control, and the refresh sets the
      // enabled state only when there is a window. The full path is bound, while the shortened
      // label is shown.
      box->Attach(path, nullptr);
      if (!m_checkboxes.Append(box))
        return false;
      y += kRowStep;
      break;
    }
    case AUTO_ENTRY_INT:
    case AUTO_ENTRY_DOUBLE: {
      if (!AddLabel(page.Data(), label.CStr(), y))
        return false;
      // The two controls share 70 pixels: the spin is 20 * 3 / 4 = 15 wide, so the edit runs from
      // 168 to 223 and the spin from 223 to 238. Both attach to the same path and so act on one
      // value.
      constexpr int kRowLeft = 168, kRowWidth = 70, kSpinWidth = kRowHeight * 3 / 4;
      AMem<LEditString> edit;
      if (!edit.New() || !edit->Create(kEditStyle, CRect(kRowLeft, y, kRowLeft + kRowWidth - kSpinWidth, y + kRowHeight), page.Data(), 0))
        return false;
      edit->SetFont(font, FALSE);
      edit->Attach(path, nullptr);
      if (!m_edits.Append(edit))
        return false;
      AMem<LSpin> spin;
      if (!spin.New() ||
          !spin->Create("", kSpinStyle, CRect(kRowLeft + kRowWidth - kSpinWidth, y, kRowLeft + kRowWidth, y + kRowHeight), page.Data(), 0))
        return false;
      spin->SetFont(font, FALSE);
      spin->Attach(path, nullptr);
      if (!m_spins.Append(spin))
        return false;
      y += kRowStep;
      break;
    }
    case AUTO_ENTRY_STRING: {
      if (!AddLabel(page.Data(), label.CStr(), y))
        return false;
      AMem<LEditString> edit;
      if (!edit.New() || !edit->Create(kEditStyle, CRect(168, y, 168 + 125, y + kRowHeight), page.Data(), 0))
        return false;
      edit->SetFont(font, FALSE);
      edit->Attach(path, nullptr);
      // Number and text rows share m_edits, in entry order, so an index there is not an index into
      // m_spins.
      if (!m_edits.Append(edit))
        return false;
      y += kRowStep;
      break;
    }
    case AUTO_ENTRY_SEPARATOR: {
      AMem<CStatic> line;
      if (!line.New() || !line->Create("", kSeparatorStyle, CRect(10, y, 10 + 290, y + 2), page.Data(), 0))
        return false;
      if (!m_statics.Append(line))
        return false;
      y += kSeparatorStep;
      break;
    }
    // An unknown type adds no control and leaves y where it is, so no gap appears.
    default:
      break;
    }
  }
  // The last page has no page entry after it to close it.
  if (page && !FinishPage(page, y, caption, expanded))
    return false;
  // An empty list has no first page and still counts as success.
  if (firstPage)
    firstPage->SetFocus();
  return true;
}

bool LAutoValueHandlerDialog::Show()
{
  if (!m_hWnd)
    return false;
  SetWindowPos(&wndTop, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW);
  if (m_pageManager)
    m_pageManager->Refocus();
  return true;
}

void LAutoValueHandlerDialog::SetPageListener(LDialogManagerListener* listener)
{
  // Without a page manager the listener is dropped, not remembered, so it has to be set after
  // Create, and again after a rebuild.
  if (m_pageManager)
    m_pageManager->SetListener(listener);
}

void LAutoValueHandlerDialog::DestroyPages()
{
  // Comes first, while the pages and their controls still exist for whoever is told.
  if (m_pageManager)
    m_pageManager->NotifyDetach();
  m_toolBar.Clear();
  m_pageManager.Clear(); // the pages belong to the page manager
  m_checkboxes.SetSize(0);
  m_edits.SetSize(0);
  m_spins.SetSize(0);
  m_statics.SetSize(0);
  // The window goes last. Messages it gets while it is being destroyed find no page manager, and
  // the handlers that use one test for that.
  if (m_hWnd)
    DestroyWindow();
}

void LAutoValueHandlerDialog::DoDataExchange(CDataExchange* dx)
{
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_CONTROLS_FRAME_LINE, m_frameLine);
}

void LAutoValueHandlerDialog::OnOK() {}

int LAutoValueHandlerDialog::OnCreate(LPCREATESTRUCT)
{
  const int result = int(Default());
  // OnGetMinMaxInfo reads the style back through GetStyle, so the sizing border added here counts
  // in the fixed width.
  ModifyStyle(0, WS_THICKFRAME | WS_MINIMIZEBOX);
  return result;
}

void LAutoValueHandlerDialog::OnSize(UINT, int, int)
{
  Default();
  // Size messages also arrive during creation, before there is a page manager to place.
  if (!m_pageManager || !m_pageManager->m_hWnd)
    return;
  // Places the tool bar first, since its height is measured below.
  if (m_toolBar)
    RepositionBars(AFX_IDW_CONTROLBAR_FIRST, AFX_IDW_CONTROLBAR_LAST, 0);
  RECT client;
  GetClientRect(&client);
  if (m_toolBar && m_toolBar->m_hWnd) {
    RECT bar, line {};
    m_toolBar->GetWindowRect(&bar);
    const int barHeight = bar.bottom - bar.top;
    int lineHeight = 0;
    if (m_frameLine.m_hWnd) {
      m_frameLine.GetWindowRect(&line);
      lineHeight = line.bottom - line.top;
      m_frameLine.MoveWindow(0, barHeight, client.right - client.left, lineHeight, TRUE);
    }
    // With a bar of 28 pixels and a line of 2, the pages start at 28 + 2 + 3 = 33. Without a tool
    // bar they take the whole client area.
    client.top += barHeight + lineHeight + 3;
  }
  m_pageManager->MoveWindow(&client, TRUE);
}

void LAutoValueHandlerDialog::OnGetMinMaxInfo(MINMAXINFO* info)
{
  Default();
  if (!m_pageManager || !m_pageManager->m_hWnd)
    return;
  RECT r;
  GetClientRect(&r);
  // Goes from the client width to the frame width: a preferred width of 310 with borders of 8 on
  // each side gives 326. Equal minimum and maximum then pin the width, while the height has only a
  // lower limit.
  r.right = r.left + m_pageManager->GetPreferredWidth();
  ::AdjustWindowRectEx(&r, GetStyle(), FALSE, GetExStyle());
  const int width = r.right - r.left;
  info->ptMaxSize.x = width;
  info->ptMinTrackSize.x = width;
  info->ptMaxTrackSize.x = width;
  info->ptMinTrackSize.y = kMinimumHeight;
}

LRESULT LAutoValueHandlerDialog::OnNcHitTest(CPoint)
{
  // Resized vertically only: the side borders are client area, the corners the top or bottom.
  const LRESULT hit = Default();
  switch (hit) {
  case HTLEFT:
  case HTRIGHT:
    return HTCLIENT;
  case HTTOPLEFT:
  case HTTOPRIGHT:
    return HTTOP;
  case HTBOTTOMLEFT:
  case HTBOTTOMRIGHT:
    return HTBOTTOM;
  default:
    return hit;
  }
}

void LAutoValueHandlerDialog::OnActivate(UINT, CWnd*, BOOL)
{
  // The default handling can give the focus back to a control, and a control that gets the focus
  // asks to be scrolled into view. Holding scrolling off keeps the page position when the user
  // returns to the window.
  if (m_pageManager)
    m_pageManager->SetScrollingAllowed(false);
  Default();
  if (m_pageManager)
    m_pageManager->SetScrollingAllowed(true);
}

// Only hides: the window, its controls and their bindings stay for the next Show. DestroyPages is
// what ends them.
void LAutoValueHandlerDialog::OnClose() { ShowWindow(SW_HIDE); }

void LAutoValueHandlerDialog::OnShowWindow(BOOL show, UINT)
{
  // Show does not restore a minimised window, so one hidden as an icon is restored first and comes
  // back at its normal size.
  if (!show && IsIconic())
    ShowWindow(SW_RESTORE);
  Default();
}

BOOL LAutoValueHandlerDialog::OnToolTipText(NMHDR* header, LRESULT* result)
{
  if (!header)
    return FALSE;
  const bool wide = header->code == TTN_GETDISPINFOW;
  // Both records start with the header and keep their flags after the text buffer.
  const UINT flags = wide ? reinterpret_cast<NMTTDISPINFOW*>(header)->uFlags : reinterpret_cast<NMTTDISPINFOA*>(header)->uFlags;
  UINT id = UINT(header->idFrom);
  // With this flag idFrom holds a window handle instead of an id, and the control's id has to be
  // fetched from it.
  if (flags & TTF_IDISHWND)
    id = UINT(::GetDlgCtrlID(reinterpret_cast<HWND>(header->idFrom)));
  if (id == 0)
    return FALSE;
  const char* text = static_cast<const char*>(ui_find_resource(UiResourceType::String, id));
  if (!text)
    return FALSE;
  // At most 79 characters and the NUL.
  const std::size_t n = std::min<std::size_t>(std::strlen(text), kToolTipChars - 1);
  if (wide) {
    NMTTDISPINFOW* info = reinterpret_cast<NMTTDISPINFOW*>(header);
    // Widened through unsigned char: the byte 0xE9 becomes 0x00E9, where a signed char would give
    // 0xFFE9.
    for (std::size_t i = 0; i < n; ++i)
      info->szText[i] = char16_t(static_cast<unsigned char>(text[i]));
    info->szText[n] = 0;
  } else {
    NMTTDISPINFOA* info = reinterpret_cast<NMTTDISPINFOA*>(header);
    std::memcpy(info->szText, text, n);
    info->szText[n] = 0;
  }
  *result = 0;
  return TRUE;
}

// The two notification entries cover the wide and the narrow request for the ids 0 to 0xFFFF. Both
// lead to OnToolTipText, which tells them apart by the header's code.
BEGIN_MESSAGE_MAP(LAutoValueHandlerDialog, CDialog)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_GETMINMAXINFO()
ON_WM_NCHITTEST()
ON_WM_ACTIVATE()
ON_WM_CLOSE()
ON_WM_SHOWWINDOW()
{ WM_NOTIFY, TTN_GETDISPINFOW, 0, 0xFFFF,
  [](CCmdTarget* target, UINT, WPARAM, LPARAM, void* extra, LRESULT* r) -> BOOL {
    return static_cast<ThisClass*>(target)->OnToolTipText(static_cast<NMHDR*>(extra), r);
  } },
{ WM_NOTIFY, TTN_GETDISPINFOA, 0, 0xFFFF,
  [](CCmdTarget* target, UINT, WPARAM, LPARAM, void* extra, LRESULT* r) -> BOOL {
    return static_cast<ThisClass*>(target)->OnToolTipText(static_cast<NMHDR*>(extra), r);
  } },
END_MESSAGE_MAP()
