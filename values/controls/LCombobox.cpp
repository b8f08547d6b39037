/*
 * Keeps a bound value and a combo box in step in both directions. A list choice or a text edit
 * records its source in m_fromList and calls the derived class's Commit, with m_refreshOnNotice
 * down for that time so that the returning notice updates only the colours. A notice that arrives
 * at other times runs the full Refresh. Closing the list after a cancel also refreshes, which
 * drops the entry the user had moved to. The colour handlers share one brush, rebuilt when the
 * background colour changes.
 */
#include "values/controls/LCombobox.h"

#include "values/controls/BoundControlSupport.h"
#include "values/controls/LDialog.h"
#include "values/controls/LGlobalOverridesForControls.h"
#include "values/values/LValue.h"

namespace {

// Control-colour types (the WM_CTLCOLOR... message minus WM_CTLCOLORMSGBOX).
constexpr UINT kColorMsgBox = 0;
constexpr UINT kColorEdit = 1;
constexpr UINT kColorListBox = 2;
constexpr UINT kColorStatic = 6;

} // namespace

// m_brushColor and m_brush start out matching, which the comparison in ControlColors relies on.
LCombobox::LCombobox() : m_brushColor(GetSysColor(COLOR_WINDOW)) { m_brush.CreateSolidBrush(m_brushColor); }

void LCombobox::ResetToDefault() { m_ref.ResetToDefault(kBoundResetFlags, VALUE_ATTR_VALUE); }

bool LCombobox::SetStrings(const char* const* strings, int count)
{
  ResetContent();
  if (strings) {
    // count is tested before strings[i] is read, so a table without a null entry is not overrun:
    // with count 2, entries 0 and 1 are added and the loop stops before strings[2].
    for (int i = 0; count > 0 && strings[i]; ++i, --count)
      if (AddString(strings[i]) == CB_ERR)
        return false;
  }
  // ResetContent dropped the selection, so the value has to be shown again from the new list.
  Refresh();
  return true;
}

bool LCombobox::Attach(const char* path, LMsgRegistryNode* node)
{
  const bool ok = m_ref.Attach(static_cast<LMsgReceiverInterface*>(this), path, node);
  Refresh();
  return ok;
}

void LCombobox::UpdateLook()
{
  const bool look = bound_control_plain_look(bound_control_value(m_ref));
  if (look == m_look)
    return;
  m_look = look;
  if (m_hWnd)
    InvalidateRect(nullptr, FALSE);
}

void LCombobox::OnValueCommitted(LValueNotifyMsg&)
{
  // While the flag is down the notice comes from this control's own Commit, and a full refresh
  // could replace text the user is still typing.
  if (m_refreshOnNotice) {
    Refresh();
    return;
  }
  UpdateLook();
  if (m_hWnd)
    UpdateWindow();
}

void LCombobox::OnSelChange()
{
  // Commit has to read the list entry here: at CBN_SELCHANGE the edit field does not yet hold the
  // new choice.
  m_fromList = true;
  m_refreshOnNotice = false;
  Commit();
  m_refreshOnNotice = true;
}

void LCombobox::OnEditChange()
{
  m_fromList = false;
  m_refreshOnNotice = false;
  Commit();
  m_refreshOnNotice = true;
}

void LCombobox::OnDropDown() { m_closedByCancel = false; }
void LCombobox::OnSelEndOk() { m_closedByCancel = false; }
void LCombobox::OnSelEndCancel() { m_closedByCancel = true; }

void LCombobox::OnCloseUp()
{
  // The cancel notification comes before the close-up, so the flag is used up here and cannot
  // affect the next time the list opens.
  if (m_closedByCancel) {
    m_closedByCancel = false;
    Refresh(); // the shown entry returns to the value
  }
}

void LCombobox::OnSetFocus(CWnd*)
{
  Default();
  if (LDialog* page = bound_control_page(this)) {
    page->EnsureVisible(bound_control_screen_rect(this));
    page->OnControlFocus(false, this);
  }
}

void LCombobox::OnKillFocus(CWnd*)
{
  Default();
  if (LDialog* page = bound_control_page(this))
    page->OnControlKillFocus(false);
}

void LCombobox::OnKeyDown(UINT key, UINT, UINT)
{
  // Ctrl+D is swallowed only for a value that marks its changes; otherwise the key goes on to the
  // default handling.
  if (key == 'D' && bound_control_ctrl_down() && bound_control_value(m_ref)->MarksChanges()) {
    ResetToDefault();
    return;
  }
  Default();
}

UINT LCombobox::OnGetDlgCode()
{
  // lParam is null when the query is not about a particular message, hence the test before it is
  // read.
  const MSG* asked = reinterpret_cast<const MSG*>(GetCurrentMessage()->lParam);
  if (asked && asked->message == WM_KEYDOWN && (asked->wParam == VK_RETURN || asked->wParam == VK_ESCAPE))
    return DLGC_WANTALLKEYS;
  return UINT(Default());
}

HBRUSH LCombobox::ControlColors(CDC* dc, UINT ctlColor)
{
  COLORREF text, back;
  const bool valueType = ctlColor == kColorMsgBox || ctlColor == kColorEdit || ctlColor == kColorListBox;
  if (valueType && IsWindowEnabled()) {
    // The drop-down list always shows plainly; the field shows a changed value marked.
    const bool plain = ctlColor == kColorListBox || m_look;
    text = ControlColor(plain ? ControlColorRole::ValueText : ControlColorRole::ChangedText);
    back = ControlColor(plain ? ControlColorRole::ValueBack : ControlColorRole::ChangedBack);
  } else if (valueType || ctlColor == kColorStatic) {
    text = ControlColor(ControlColorRole::Shadow);
    back = ControlColor(m_look ? ControlColorRole::Face : ControlColorRole::ChangedBack);
  } else {
    return nullptr;
  }
  // The returned brush stays owned by the control and is used by the caller after the return, so
  // it is kept as a member and replaced only when the colour differs.
  if (back != m_brushColor || !m_brush.m_hObject) {
    m_brush.DeleteObject();
    m_brushColor = back;
    m_brush.CreateSolidBrush(back);
  }
  dc->SetTextColor(text);
  dc->SetBkColor(m_brushColor);
  return static_cast<HBRUSH>(m_brush.m_hObject);
}

HBRUSH LCombobox::CtlColor(CDC* dc, UINT ctlColor) { return ControlColors(dc, ctlColor); }

HBRUSH LCombobox::OnCtlColor(CDC* dc, CWnd*, UINT ctlColor)
{
  // The default handling runs first for every type, but its brush is returned only for those that
  // ControlColors does not cover.
  HBRUSH framework = reinterpret_cast<HBRUSH>(Default());
  if (ctlColor == kColorMsgBox || ctlColor == kColorEdit || ctlColor == kColorListBox || ctlColor == kColorStatic)
    return ControlColors(dc, ctlColor);
  return framework;
}

BEGIN_MESSAGE_MAP(LCombobox, CComboBox)
ON_CONTROL_REFLECT(CBN_SELCHANGE, OnSelChange)
ON_CONTROL_REFLECT(CBN_EDITCHANGE, OnEditChange)
ON_CONTROL_REFLECT(CBN_DROPDOWN, OnDropDown)
ON_CONTROL_REFLECT(CBN_SELENDOK, OnSelEndOk)
ON_CONTROL_REFLECT(CBN_SELENDCANCEL, OnSelEndCancel)
ON_CONTROL_REFLECT(CBN_CLOSEUP, OnCloseUp)
ON_WM_SETFOCUS()
ON_WM_KILLFOCUS()
ON_WM_KEYDOWN()
ON_WM_GETDLGCODE()
ON_WM_CTLCOLOR_REFLECT()
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()
