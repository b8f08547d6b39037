#pragma once
// The framework's main-window class. A frame is made on the heap and deletes itself when its
// window is gone (PostNcDestroy). Commands go first to its active view, then to the frame,
// then to the application; the active view fills the client area (RecalcLayout) and gets the
// focus when the frame does.

#include "platform/ui/framework/CWnd.h"

class CFrameWnd : public CWnd {
public:
  CFrameWnd() = default;

  static const CRect rectDefault; // CW_USEDEFAULT placement

  BOOL Create(LPCSTR className, LPCSTR windowName, DWORD style = WS_OVERLAPPEDWINDOW, const RECT& rect = rectDefault,
    CWnd* parent = nullptr, LPCSTR menuName = nullptr, DWORD exStyle = 0, void* context = nullptr);
  // Creates the frame with the title (string resource id) and icon (icon resource id) of id.
  virtual BOOL LoadFrame(UINT id, DWORD style = WS_OVERLAPPEDWINDOW, CWnd* parent = nullptr, void* context = nullptr);
  virtual void ActivateFrame(int showCommand = -1);
  virtual void RecalcLayout(BOOL notify = TRUE);

  CWnd* GetActiveView() const { return m_pViewActive; }
  void SetActiveView(CWnd* view) { m_pViewActive = view; }

  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  void PostNcDestroy() override { delete this; }

  void OnSize(UINT type, int cx, int cy);
  void OnSetFocus(CWnd* old);
  void OnClose();
  // Before a pop-up of the menu bar (not the system menu) opens, its items ask the command
  // routing (view, frame, application) for their state; with m_bAutoMenuEnable an item that
  // nobody handles is greyed.
  void OnInitMenuPopup(CMenu* popup, UINT index, BOOL systemMenu);

  BOOL m_bAutoMenuEnable { TRUE };

protected:
  CWnd* m_pViewActive { nullptr }; // not owned: a child window of the frame

  DECLARE_MESSAGE_MAP()
};
