#pragma once
// The framework's tool bar: a "ToolbarWindow32" control made from a tool-bar resource (the image
// strip and the command ids of its buttons). Its bar style (CBRS_...) says along which edge of
// the parent it sits when the parent places its bars (CWnd::RepositionBars) and whether it shows
// tool tips, whose texts it asks of its parent (WM_NOTIFY TTN_GETDISPINFOA with the command id).
// A click sends WM_COMMAND with the button's command id to the parent. UI thread only.

#include "platform/gdi/CRect.h"
#include "platform/gdi/CSize.h"
#include "platform/ui/framework/CCmdUI.h"
#include "platform/ui/framework/CWnd.h"
#include "platform/ui/core/WinCtrl.h"

// The parent's request to a bar to take its place: the bar takes its part of rect and shrinks it.
constexpr UINT WM_SIZEPARENT = 0x0361;
struct AFX_SIZEPARENTPARAMS {
  RECT rect {};
};

constexpr UINT AFX_IDW_CONTROLBAR_FIRST = 0xE800;
constexpr UINT AFX_IDW_CONTROLBAR_LAST = 0xE8FF;
constexpr UINT AFX_IDW_TOOLBAR = 0xE800;

constexpr DWORD CBRS_SIZE_FIXED = 0x0002;
constexpr DWORD CBRS_SIZE_DYNAMIC = 0x0004;
constexpr DWORD CBRS_TOOLTIPS = 0x0010;
constexpr DWORD CBRS_FLYBY = 0x0020;
constexpr DWORD CBRS_BORDER_LEFT = 0x0100;
constexpr DWORD CBRS_BORDER_TOP = 0x0200;
constexpr DWORD CBRS_BORDER_RIGHT = 0x0400;
constexpr DWORD CBRS_BORDER_BOTTOM = 0x0800;
constexpr DWORD CBRS_ALIGN_LEFT = 0x1000;
constexpr DWORD CBRS_ALIGN_TOP = 0x2000;
constexpr DWORD CBRS_ALIGN_RIGHT = 0x4000;
constexpr DWORD CBRS_ALIGN_BOTTOM = 0x8000;
constexpr DWORD CBRS_ALIGN_ANY = 0xF000;
constexpr DWORD CBRS_GRIPPER = 0x00400000;
constexpr DWORD CBRS_ALL = 0x0040FFFF;
constexpr DWORD CBRS_TOP = CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM;
constexpr DWORD CBRS_BOTTOM = CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP;

class CToolBar : public CWnd {
public:
  CToolBar() = default;
  ~CToolBar() override;

  BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_TOP, UINT id = AFX_IDW_TOOLBAR)
  {
    return CreateEx(parent, 0, style, CRect(0, 0, 0, 0), id);
  }
  // ctrlStyle: the control's own styles (TBSTYLE_FLAT ...); style: window and bar styles.
  BOOL CreateEx(CWnd* parent, DWORD ctrlStyle = TBSTYLE_FLAT, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP,
    CRect borders = CRect(0, 0, 0, 0), UINT id = AFX_IDW_TOOLBAR);
  // The buttons and images of a tool-bar resource; false when it or its bitmap is missing.
  BOOL LoadToolBar(UINT id);
  // Buttons for the command ids (0 a separator), images in order; null ids gives count empty
  // buttons.
  BOOL SetButtons(const UINT* ids, int count);
  void SetSizes(SIZE button, SIZE image);
  // The image strip (copied; the caller keeps its bitmap).
  BOOL SetBitmap(HBITMAP bitmap);

  int GetCount() const { return int(SendMessage(TB_BUTTONCOUNT)); }
  UINT GetItemID(int index) const;
  int CommandToIndex(UINT id) const { return int(SendMessage(TB_COMMANDTOINDEX, id)); }
  void GetItemRect(int index, LPRECT rect) const { SendMessage(TB_GETITEMRECT, WPARAM(index), reinterpret_cast<LPARAM>(rect)); }
  DWORD GetBarStyle() const { return m_dwStyle; }
  void SetBarStyle(DWORD style) { m_dwStyle = style & CBRS_ALL; }
  // The size the bar takes along a horizontal edge (width: its buttons).
  CSize CalcFixedLayout(BOOL stretch, BOOL horizontal) const;

  // Asks target for the state of every button (enable, check), as menus are asked.
  void OnUpdateCmdUI(CCmdTarget* target, BOOL disableIfNoHandler);

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
  DWORD m_dwStyle { 0 };
  CRect m_borders;
  SIZE m_image { 16, 15 };
};
