/*
 * Lets the user move DSP names between a list of found ones and a list of chosen ones. Run works
 * on a copy of the caller's names; OnInitDialog puts them into the right list, which from then on
 * holds the selection until OnOK reads it back into m_names. The edit field is the way into that
 * list: a found entry is copied there first and then added, just like a typed one. After each add
 * or remove the found list is refreshed, with AcceptEntry as the test against the chosen texts,
 * and UpdateButtons sets the buttons to match.
 */
#include "beamscape/dialogs/LSelectDspMultiDialog.h"

#include <mutex>
#include <string>

#include "net/NetDspComHandler.h"
#include "system/defines/StrFunctions.h"

namespace {

// Shared by the labels, which no code looks up.
constexpr WORD kNoId = 0xFFFF;
constexpr DWORD kLabel = WS_VISIBLE | WS_GROUP | SS_LEFT;
constexpr DWORD kList = WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;
constexpr DWORD kEdit = WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_LEFT | ES_AUTOHSCROLL;
constexpr DWORD kButton = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;

using Dlg = LSelectDspMultiDialog;

// Rectangles in dialog units.
const UiDialogItem kItems[] = {
  { WC_STATICA, "Available &Ombraxilon DSPs:", kNoId, kLabel, 0, 7, 10, 89, 8 },
  { WC_LISTBOXA, "", WORD(Dlg::kFoundListId), kList, 0, 5, 20, 140, 95 },
  { WC_STATICA, "&Type name or address:", kNoId, kLabel, 0, 5, 125, 73, 8 },
  { WC_EDITA, "", WORD(Dlg::kNameEditId), kEdit, 0, 5, 135, 140, 12 },
  { WC_BUTTONA, "&Add -->", WORD(Dlg::kAddId), kButton, 0, 157, 48, 50, 14 },
  { WC_BUTTONA, "<-- &Remove", WORD(Dlg::kRemoveId), kButton, 0, 157, 72, 50, 14 },
  { WC_STATICA, "&Selected Ombraxilon DSPs:", kNoId, kLabel, 0, 221, 10, 88, 8 },
  { WC_LISTBOXA, "", WORD(Dlg::kSelectedListId), kList, 0, 220, 20, 140, 95 },
  { WC_BUTTONA, "Re&member", WORD(Dlg::kRememberId), WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 220, 120, 50, 10 },
  { WC_BUTTONA, "&OK", WORD(IDOK), WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 220, 135, 50, 14 },
  { WC_BUTTONA, "&Cancel", WORD(IDCANCEL), kButton, 0, 310, 135, 50, 14 },
};

// Built once at namespace level because RegisterTemplate passes its address on, so it has to last
// as long as the resource table is used.
const UiDialogTemplate kTemplate = [] {
  UiDialogTemplate t;
  t.style = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_SETFONT;
  t.cx = 367;
  t.cy = 156;
  t.caption = "Select Ombraxilon DSPs";
  t.fontFace = "MS Sans Serif";
  t.fontPoints = 8;
  t.items = kItems;
  t.itemCount = int(std::size(kItems));
  return t;
}();

} // namespace

void LSelectDspMultiDialog::RegisterTemplate()
{
  // Registered on first use rather than by a static initialiser, which the linker would drop
  // together with an otherwise unreferenced object of the library.
  static std::once_flag once;
  std::call_once(once, [] { ui_register_resource(UiResourceType::Dialog, kTemplateId, &kTemplate); });
}

const UiDialogTemplate& LSelectDspMultiDialog::Template() { return kTemplate; }

// The found list gets this object as its parent interface and can ask it through AcceptEntry.
// Registration in the constructor body is early enough, since the template is needed only when the
// dialog opens.
LSelectDspMultiDialog::LSelectDspMultiDialog(CWnd* parent) : CDialog(kTemplateId, parent), m_foundList(this)
{
  RegisterTemplate();
}

bool LSelectDspMultiDialog::Run(CWnd* parent, HArray<XAString<char>>& names, bool* remember)
{
  LSelectDspMultiDialog dialog(parent);
  // The dialog edits its own copy, and names is written only after IDOK, so cancelling leaves the
  // caller's array as it was.
  dialog.m_names = names;
  dialog.m_rememberOffered = remember != nullptr;
  dialog.m_remember = remember ? *remember : false;
  if (dialog.DoModal() != IDOK)
    return false;
  names = dialog.m_names;
  if (remember)
    *remember = dialog.m_remember;
  return true;
}

void LSelectDspMultiDialog::DoDataExchange(CDataExchange* dx)
{
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, kFoundListId, m_foundList);
  DDX_Control(dx, kSelectedListId, m_selectedList);
  DDX_Control(dx, kNameEditId, m_nameEdit);
}

BOOL LSelectDspMultiDialog::OnInitDialog()
{
  CDialog::OnInitDialog();
  // Discovery runs for the rest of the process once started.
  NetDspComHandler& discovery = net_dsp_com_handler();
  if (!discovery.IsStarted())
    discovery.Start(true);
  if (m_rememberOffered)
    CheckDlgButton(kRememberId, m_remember ? BST_CHECKED : BST_UNCHECKED);
  else if (CWnd* box = GetDlgItem(kRememberId))
    box->ShowWindow(SW_HIDE);
  m_selectedList.ResetContent();
  // Empty names are skipped here and again in OnOK, so they never come back to the caller.
  for (int i = 0; i < m_names.GetSize(); ++i)
    if (!m_names[i].IsEmpty())
      m_selectedList.AddString(m_names[i].CStr());
  m_nameEdit.SetWindowText("");
  UpdateButtons();
  GotoDlgCtrl(&m_foundList);
  // Started only after the chosen list has been filled, so AcceptEntry has all of the initial
  // names to compare with.
  m_foundList.StartPolling();
  return FALSE; // the focus is set
}

void LSelectDspMultiDialog::EnableButton(int id, bool enable, CWnd& fallback)
{
  CWnd* button = GetDlgItem(id);
  if (!button)
    return;
  if (!enable && ::GetFocus() == button->m_hWnd)
    GotoDlgCtrl(&fallback);
  button->EnableWindow(enable ? TRUE : FALSE);
}

void LSelectDspMultiDialog::UpdateButtons()
{
  if (!m_nameEdit.m_hWnd)
    return; // notifications while the controls are made, before they are bound
  // Add works from either source, a selected found entry or typed text. If the button with the
  // focus goes grey, Add hands the focus to the edit field and Remove to the chosen list.
  EnableButton(kAddId, m_foundList.GetCurSel() >= 0 || m_nameEdit.GetWindowTextLength() > 0, m_nameEdit);
  EnableButton(kRemoveId, m_selectedList.GetCurSel() >= 0, m_selectedList);
}

bool LSelectDspMultiDialog::AcceptEntry(const XAString<char>& text)
{
  const int n = m_selectedList.GetCount();
  // Compares whole texts, so a chosen "Dsp-7" rejects "DSP-7" but not the address of the same
  // device.
  for (int i = 0; i < n; ++i)
    if (str_equal_nocase(m_selectedList.GetText(i).c_str(), text.CStr()))
      return false;
  return true;
}

void LSelectDspMultiDialog::OnListRebuilt() {}

void LSelectDspMultiDialog::OnAdd()
{
  // A selected found entry takes precedence over what was typed: it replaces the edit text, and
  // the code below then adds whatever the field holds.
  if (m_foundList.GetCurSel() >= 0)
    m_nameEdit.SetWindowText(m_foundList.GetSelectedText().CStr());
  const std::string text = m_nameEdit.GetWindowText();
  if (!text.empty()) {
    m_selectedList.AddString(text.c_str());
    // Clearing the field raises EN_CHANGE, so OnNameChange runs in the middle of this method. The
    // text was copied beforehand and is not affected.
    m_nameEdit.SetWindowText("");
  }
  // The added text is now refused by AcceptEntry, and the refresh lets the found list drop it.
  m_foundList.Refresh();
  UpdateButtons();
}

void LSelectDspMultiDialog::OnRemove()
{
  const int selected = m_selectedList.GetCurSel();
  if (selected >= 0)
    m_selectedList.DeleteString(UINT(selected));
  m_foundList.Refresh(); // the DSP shows among the found ones again
  // Deleting the selected line leaves the list without a selection, so this greys Remove until
  // another line is picked.
  UpdateButtons();
}

void LSelectDspMultiDialog::OnNameChange()
{
  if (!m_nameEdit.m_hWnd)
    return;
  // Lets the found list follow the typing. OnFoundSelChange writes the edit field and so leads
  // back here, but a list box sends no LBN_SELCHANGE for a selection set by LB_SETCURSEL.
  m_foundList.SelectText(m_nameEdit.GetWindowText().c_str());
  UpdateButtons();
}

void LSelectDspMultiDialog::OnFoundSelChange()
{
  m_nameEdit.SetWindowText(m_foundList.GetSelectedText().CStr());
  UpdateButtons();
}

void LSelectDspMultiDialog::OnSelectedSelChange()
{
  // Only a real selection clears the typed text; without one the field is left alone.
  if (m_selectedList.GetCurSel() < 0)
    return;
  m_nameEdit.SetWindowText("");
  UpdateButtons();
}

void LSelectDspMultiDialog::OnSelCancel() { UpdateButtons(); }

void LSelectDspMultiDialog::OnRemember() { m_remember = IsDlgButtonChecked(kRememberId) == BST_CHECKED; }

void LSelectDspMultiDialog::OnOK()
{
  const HWND focus = ::GetFocus();
  // Enter sends IDOK without moving the focus, whereas a click on OK moves it to the button and so
  // skips both tests. Typing a name and pressing Enter therefore adds it and empties the field; a
  // second Enter finds no text and closes the dialog.
  if ((focus == m_nameEdit.m_hWnd || focus == m_foundList.m_hWnd) && m_nameEdit.GetWindowTextLength() > 0) {
    OnAdd();
    return;
  }
  if (focus == m_selectedList.m_hWnd && m_selectedList.GetCurSel() >= 0) {
    OnRemove();
    return;
  }
  // The list box is the only record of the user's changes, so the result is rebuilt from it in
  // display order. m_names must be set before EndDialog, as Run reads it when DoModal returns.
  HArray<XAString<char>> chosen;
  const int n = m_selectedList.GetCount();
  for (int i = 0; i < n; ++i) {
    const std::string text = m_selectedList.GetText(i);
    if (!text.empty())
      chosen.Append(XAString<char>(text.c_str()));
  }
  m_names = chosen;
  EndDialog(IDOK);
}

// Double clicks share the handlers of the two buttons. The first click has already selected the
// line, so OnAdd and OnRemove find their entry.
BEGIN_MESSAGE_MAP(LSelectDspMultiDialog, CDialog)
ON_BN_CLICKED(LSelectDspMultiDialog::kAddId, OnAdd)
ON_BN_CLICKED(LSelectDspMultiDialog::kRemoveId, OnRemove)
ON_BN_CLICKED(LSelectDspMultiDialog::kRememberId, OnRemember)
ON_CONTROL(LBN_DBLCLK, LSelectDspMultiDialog::kFoundListId, OnAdd)
ON_CONTROL(LBN_DBLCLK, LSelectDspMultiDialog::kSelectedListId, OnRemove)
ON_CONTROL(EN_CHANGE, LSelectDspMultiDialog::kNameEditId, OnNameChange)
ON_CONTROL(LBN_SELCHANGE, LSelectDspMultiDialog::kFoundListId, OnFoundSelChange)
ON_CONTROL(LBN_SELCHANGE, LSelectDspMultiDialog::kSelectedListId, OnSelectedSelChange)
ON_CONTROL(LBN_SELCANCEL, LSelectDspMultiDialog::kFoundListId, OnSelCancel)
ON_CONTROL(LBN_SELCANCEL, LSelectDspMultiDialog::kSelectedListId, OnSelCancel)
END_MESSAGE_MAP()
