#pragma once
// LAutoValueHandlerDialog: a resizable modeless window that shows values as rows of bound
// controls on collapsible pages. The caller gives it a title and a list of entries (pages, value
// rows by type, separators) naming each value by its registry path; Create builds the frame from
// template 2149, an optional flat tool bar along the top, the page manager (template 2006) and a
// page (template 2134) per page entry with a labelled check box, number edit with spin, or text
// edit per value. The window resizes vertically only, has a fixed width, and hides on close.
// Subclasses keep the frame, tool bar and page manager and build their own pages instead
// (BuildControls). UI thread only.

#include "platform/ui/framework/CDialog.h"
#include "platform/ui/framework/CStatic.h"
#include "platform/ui/framework/CToolBar.h"
#include "system/defines/HArray.h"
#include "system/defines/XAString.h"
#include "system/defines/amem/AMem.h"
#include "values/controls/LAutoDialogEntry.h"
#include "values/controls/LCheckbox.h"
#include "values/controls/LDialogManager.h"
#include "values/controls/LEditString.h"
#include "values/controls/LSpin.h"

class LAutoValueHandlerDialog : public CDialog {
public:
  // Row layout in pixels, relative to the page.
  static constexpr int kPageWidth = 310;
  static constexpr int kRowStep = 25;
  static constexpr int kFirstRow = 8;
  static constexpr int kSeparatorStep = 8;
  static constexpr int kPageBottom = 4;
  static constexpr int kMinimumHeight = 100;

  LAutoValueHandlerDialog();
  ~LAutoValueHandlerDialog() override;

  // Refused (false, nothing changed) while the window exists. Copies the entries up to the
  // first end entry; a null array gives an empty list.
  bool SetEntries(const LAutoDialogEntry* entries, const char* title);
  // Builds the window under the parent, with the tool bar of the resource id (0 for none).
  bool Create(CWnd* parent, UINT toolBarId);
  virtual bool CreatePageManager();
  virtual bool BuildControls();
  // Brings the window to the top, shows it where it was, and gives the focus back.
  bool Show();
  void SetPageListener(LDialogManagerListener* listener);
  // Detaches the listener, releases the tool bar, the page manager with its pages and the
  // controls, and destroys the window. The entries stay.
  void DestroyPages();

  LDialogManager* GetPageManager() const { return m_pageManager.Data(); }
  CToolBar* GetToolBar() const { return m_toolBar.Data(); }
  const XAString<char>& GetTitle() const { return m_title; }
  const HArray<LAutoDialogEntry>& GetEntries() const { return m_entries; }
  const HArray<AMem<LCheckbox>>& GetCheckboxes() const { return m_checkboxes; }
  const HArray<AMem<LEditString>>& GetEdits() const { return m_edits; }
  const HArray<AMem<LSpin>>& GetSpins() const { return m_spins; }
  const HArray<AMem<CStatic>>& GetStatics() const { return m_statics; }

  void DoDataExchange(CDataExchange* dx) override;
  // Enter never closes the window.
  void OnOK() override;

  int OnCreate(LPCREATESTRUCT cs);
  void OnSize(UINT kind, int cx, int cy);
  void OnGetMinMaxInfo(MINMAXINFO* info);
  LRESULT OnNcHitTest(CPoint point);
  void OnActivate(UINT state, CWnd* other, BOOL minimized);
  void OnClose();
  void OnShowWindow(BOOL show, UINT status);
  BOOL OnToolTipText(NMHDR* header, LRESULT* result);

protected:
  DECLARE_MESSAGE_MAP()

  // Control 2152 of the template: the etched line under the tool bar.
  CStatic m_frameLine;
  XAString<char> m_title;
  HArray<LAutoDialogEntry> m_entries;
  AMem<LDialogManager> m_pageManager;
  HArray<AMem<LCheckbox>> m_checkboxes;
  HArray<AMem<LEditString>> m_edits;
  HArray<AMem<LSpin>> m_spins;
  HArray<AMem<CStatic>> m_statics;
  AMem<CToolBar> m_toolBar;

private:
  bool FinishPage(const AMem<LDialog>& page, int y, const XAString<char>& caption, bool expanded);
  bool AddLabel(LDialog* page, const char* label, int y);
};
