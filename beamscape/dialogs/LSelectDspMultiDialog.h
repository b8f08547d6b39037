#pragma once
// LSelectDspMultiDialog: the modal dialog in which the user chooses the DSPs whose output is
// shown live and recorded. The left list shows the DSPs heard on the network (less those
// already chosen), the right list the chosen texts; a DSP can also be typed by name or
// address. Run shows it and hands back the chosen texts and, when asked for, the state of
// "Re&member". UI thread only; the dialog exists only during Run.

#include "beamscape/dialogs/CDspListBox.h"
#include "platform/ui/framework/CDialog.h"
#include "platform/ui/framework/CEdit.h"
#include "platform/ui/framework/CListBox.h"
#include "platform/ui/core/UiResources.h"
#include "system/defines/HArray.h"
#include "system/defines/XAString.h"

class LSelectDspMultiDialog : public CDialog, public CDspListBoxParentInterface {
public:
  static constexpr UINT kTemplateId = 2192;
  static constexpr int kFoundListId = 2192;
  static constexpr int kNameEditId = 2193;
  static constexpr int kRememberId = 2195;
  static constexpr int kSelectedListId = 2196;
  static constexpr int kAddId = 2199;
  static constexpr int kRemoveId = 2200;

  // Shows the dialog modally over parent with names as the current selection. On OK, names
  // becomes the chosen texts and *remember (when given) the box's state, and the result is
  // true; otherwise nothing is written and the result is false. Without remember the box is
  // hidden.
  static bool Run(CWnd* parent, HArray<XAString<char>>& names, bool* remember);

  explicit LSelectDspMultiDialog(CWnd* parent = nullptr);

  // Puts dialog 2192 into the resource table (once; the constructor does it).
  static void RegisterTemplate();
  static const UiDialogTemplate& Template();

  void OnListRebuilt() override;
  // False when the chosen list holds the text already (regardless of case).
  bool AcceptEntry(const XAString<char>& text) override;

protected:
  BOOL OnInitDialog() override;
  // Enter or OK: adds or removes, by the control with the focus, or ends the dialog.
  void OnOK() override;
  void DoDataExchange(CDataExchange* dx) override;

  void UpdateButtons();
  void OnAdd();
  void OnRemove();
  void OnNameChange();
  void OnFoundSelChange();
  void OnSelectedSelChange();
  void OnSelCancel();
  void OnRemember();

  CDspListBox m_foundList;
  CListBox m_selectedList;
  CEdit m_nameEdit;
  // In: the current selection; out: the chosen one.
  HArray<XAString<char>> m_names;
  bool m_rememberOffered { false };
  bool m_remember { false };

private:
  // Enables or disables a button; a button that loses the ability while it has the focus
  // hands the focus to fallback first, so that the keyboard still reaches the dialog.
  void EnableButton(int id, bool enable, CWnd& fallback);

  DECLARE_MESSAGE_MAP()
};
