#pragma once
// LDialogManager: a vertically scrolling stack of collapsible pages. Each page sits under its
// header (LCaptionButton), which collapses or expands it; expanded pages get an etched frame.
// The manager owns the vertical scroll bar, scrolls with the wheel, the bar, background drags and
// the scroll-into-view requests of the controls on its pages, and tells an optional listener of
// focus changes on its pages.
//
// The manager holds a reference to every page and header; they are released when its window
// is destroyed (and by its destructor, should any remain). UI thread only.

#include "system/defines/HArray.h"
#include "system/defines/amem/AMem.h"
#include "values/controls/LCaptionButton.h"
#include "values/controls/LDialog.h"
#include "values/controls/LDialogManagerListener.h"

class LDialogManager : public LDialog {
public:
  // Layout constants in pixels.
  static constexpr int kHeaderGap = 5;        // above every header
  static constexpr int kHeaderLeft = 10;      // x of the headers
  static constexpr int kHeaderHeight = 18;    // with the 8-point dialog font at 96 dpi
  static constexpr int kPageGap = 3;          // the layout advances by page height + 3
  static constexpr int kLineStep = 8;         // one scroll-bar line
  static constexpr int kWheelStep = 32;       // one wheel notch

  struct Entry {
    AMem<LDialog> page;
    AMem<LCaptionButton> header;
  };

  LDialogManager();
  ~LDialogManager() override;

  // Adds a page at the end under a new header with the caption. With a template id of 0 or more
  // the page's window is made from it as a child of the manager; a negative id means the window
  // exists. False, and nothing added, for a null page or when a window cannot be made.
  bool AddPage(const AMem<LDialog>& page, int templateId, const char* caption, bool expanded);
  void Relayout();
  void UpdateScrollBar();

  void OnControlFocus(bool isEdit, CWnd* control) override;
  void OnControlKillFocus(bool isEdit) override;
  void ScrollBy(int dy) override;

  // Not owned; null for none.
  void SetListener(LDialogManagerListener* listener) { m_listener = listener; }
  LDialogManagerListener* GetListener() const { return m_listener; }
  void NotifyAttach();
  void NotifyDetach();
  // Gives the focus back to the control that had it last (or the manager) without scrolling.
  void Refocus();
  void SetScrollingAllowed(bool allowed) { m_scrollingAllowed = allowed; }
  // The widest page + the dialog frame width + the scroll bar width + 8: the host's width.
  int GetPreferredWidth() const;

  int GetScrollPosition() const { return m_scrollPosition; }
  int GetContentHeight() const { return m_contentHeight; }
  int GetHeaderHeight() const { return m_headerHeight; }
  int GetWidestPage() const { return m_widestPage; }
  int GetPageCount() const { return m_pages.GetSize(); }
  const Entry& GetEntry(int index) const { return m_pages[index]; }
  HWND GetLastFocusedControl() const { return m_lastFocused; }

  void OnVScroll(UINT code, UINT position, CScrollBar* bar);
  BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
  void OnSize(UINT kind, int cx, int cy);
  void OnActivate(UINT state, CWnd* other, BOOL minimized);
  void OnDestroy();
  void OnPaint();

protected:
  DECLARE_MESSAGE_MAP()

private:
  int ClientHeight() const;
  void ReleasePages();

  int m_widestPage { 0 };
  int m_contentHeight { 0 };
  int m_headerHeight { kHeaderHeight };
  int m_scrollPosition { 0 };
  bool m_scrollingAllowed { true };
  // Not owned.
  LDialogManagerListener* m_listener { nullptr };
  bool m_listenerTold { false };
  HArray<Entry> m_pages;
  HWND m_lastFocused { nullptr };
  bool m_refocusing { false };
};
