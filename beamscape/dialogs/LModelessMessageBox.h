#pragma once
// LModelessMessageBox: a small message box that stays modeless. The caller shows it with a
// caption, a text, up to three buttons and a system icon, goes on with its work and pumps the
// messages itself (PumpMessages); the box only records which button was pressed. While shown it
// can keep its owner disabled (EnableParent), so the user can do nothing but press a button;
// every destruction of the box enables the owner again. It sizes itself to its text.
//
// Its dialog templates 2200 (no button), 2142 (one), 2138 (two) and 2146 (three) are registered
// in the resource tables by the first Show (RegisterTemplates).
//
// UI thread only. PumpMessages dispatches any message of the thread from inside the caller's
// work, so callers must be ready for re-entry.

#include <cstdint>

#include "platform/ui/framework/CButton.h"
#include "platform/ui/framework/CDialog.h"
#include "platform/ui/framework/CStatic.h"
#include "system/defines/XAString.h"

class LModelessMessageBox : public CDialog {
public:
  enum : UINT {
    kTemplateNoButton = 2200,
    kTemplateOneButton = 2142,
    kTemplateTwoButtons = 2138,
    kTemplateThreeButtons = 2146,
    kTextId = 2159,
    kIconId = 2161,
    kButton1Id = 2163, // the default button
    kButton2Id = 2165,
    kButton3Id = 2147,
  };
  static constexpr std::int32_t kNone = -1;

  LModelessMessageBox();
  ~LModelessMessageBox() override;

  // Puts the four templates into the resource tables (once; later calls do nothing).
  static void RegisterTemplates();

  // Creates and shows the box. Empty or null button texts mean fewer buttons, which must be
  // given from the first on. iconId is a system icon (such as 32515, the exclamation mark), 0
  // for none. False when the box is shown already, the buttons leave a gap or the dialog cannot
  // be made. Escape and the close box press the button that reads "Cancel" or "Abort" (or a
  // lone "OK"), ignoring '&' and case; without one the close box is removed.
  bool Show(const char* title, const char* text, const char* button1, const char* button2, const char* button3,
            std::int32_t iconId);
  // The box's own message loop: takes every waiting message (of any window of the thread when
  // allWindows is set, else of the box only) and handles it. False when it met WM_QUIT, which it
  // posts again for the application's loop; true when the queue ran empty or the box is gone.
  bool PumpMessages(bool allWindows);
  // Disables (false) or enables again (true) the owner window.
  void EnableParent(bool enable);
  // The index 0 ... 2 of the pressed button; -1 until one was pressed.
  std::int32_t GetResult() const { return m_result; }
  std::int32_t GetCancelButton() const { return m_cancelButton; }
  bool IsParentDisabled() const { return m_parentDisabled; }

  // Enables the owner first when the box disabled it.
  BOOL DestroyWindow() override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void DoDataExchange(CDataExchange* dx) override;

  // Run after button 1, 2 or 3 was pressed and the box destroyed.
  virtual void OnButton1() {}
  virtual void OnButton2() {}
  virtual void OnButton3() {}

protected:
  void OnDestroy();
  void OnCommandButton1() { Press(0); }
  void OnCommandButton2() { Press(1); }
  void OnCommandButton3() { Press(2); }

  DECLARE_MESSAGE_MAP()

private:
  void Press(std::int32_t button);
  void LayOut();
  void CentreOverOwner();
  CWnd* Owner() const;

  CStatic m_text;
  CStatic m_icon;
  CButton m_button1;
  CButton m_button2;
  CButton m_button3;
  XAString<char> m_title;
  XAString<char> m_message;
  XAString<char> m_button1Text;
  XAString<char> m_button2Text;
  XAString<char> m_button3Text;
  std::int32_t m_iconId { 0 };
  std::int32_t m_cancelButton { kNone };
  std::int32_t m_result { kNone };
  bool m_parentDisabled { false };
};
