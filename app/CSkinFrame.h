#pragma once
// CSkinFrame: the program's top-level window. It holds the menu, the child view with the
// visualisation window, a tool tip and the compact playback bar drawn from the skin bitmap. It
// has four window modes (a captioned window, a sizing border only, no frame, no frame and
// maximised), two kinds of full screen (this frame maximised in mode 3, or the visualisation's own
// full-screen window), always-on-top, a disable mode for unattended playback, its placement kept
// in the registry, and the close-at-end rule of the play-once option. The command line's options
// reach it as the private messages below; it is the main listener of the visualisation's status
// notices. UI thread only.

#include "app/CChildView.h"
#include "beamscape/LBeamscapeStatusCallback.h"
#include "platform/gdi/CBitmap.h"
#include "platform/ui/CMenu.h"
#include "platform/ui/CToolTipCtrl.h"
#include "platform/ui/CWnd.h"

// The frame's private messages; wParam as stated, each returns 1 (0 without a window). Other
// windows of the program give these numbers meanings of their own.
constexpr UINT WM_SKINFRAME_FULLSCREEN = WM_USER + 1000; // nonzero on; the kind follows Ctrl
constexpr UINT WM_SKINFRAME_TOPMOST = WM_USER + 1001;    // nonzero on
constexpr UINT WM_SKINFRAME_WINDOWMODE = WM_USER + 1002; // the mode
constexpr UINT WM_SKINFRAME_ENABLE = WM_USER + 1003;     // nonzero enables

class CSkinFrame : public CWnd, public LBeamscapeStatusCallback {
public:
  // The initial rectangle: 640 x 480 at 64, 64.
  static constexpr RECT kDefaultRect { 64, 64, 704, 544 };
  static constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX |
                                  WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  static constexpr const char* kInitialTitle = "Beamscape";
  // The placement, below the per-user settings key.
  static constexpr const char* kPlacementKey = "Nzq Creator\\Window";
  // A stored rectangle must be larger than this in both directions.
  static constexpr LONG kMinStoredSize = 16;
  static constexpr int kMinTrackSize = 64;
  // The playback bar's height, and the rows between it and a view with a client edge.
  static constexpr int kBarHeight = 32;
  static constexpr int kBarEdgeRows = 2;
  static constexpr UINT_PTR kToolId = 1;
  static constexpr const char* kInitialToolText = "Ich bin ein Tooltip";

  // Items of the visualisation's popup menu that the frame answers itself, and the two it maps
  // to the Help commands.
  static constexpr UINT kPopupFullScreen = 42054;
  static constexpr UINT kPopupExit = 42062;
  static constexpr UINT kPopupCaptionFrame = 42063;
  static constexpr UINT kPopupPlaybackControl = 42068;
  static constexpr UINT kPopupAbout = 42069;
  static constexpr UINT kPopupAlwaysOnTop = 42080;
  static constexpr UINT kPopupManual = 42084;

  CSkinFrame() = default;
  // Destroys the window when it still exists.
  ~CSkinFrame() override;

  // Creates and shows the frame at the rectangle, or else at the stored placement (kept on the
  // desktop), or else at the default one; mode 0, the stored bar setting, maximised when it was.
  // False when the window cannot be made.
  bool CreateFrame(CWnd* parent, const RECT* rect);

  // Mode 0 captioned with menu, 1 sizing border only, 2 no frame, 3 no frame and maximised; read
  // back from the window's styles.
  int GetWindowMode() const;
  void SetWindowMode(int mode);
  // 0 -> 1 -> 2 -> 0, and 3 -> 0.
  void CycleWindowMode();

  // Mode 3, or the visualisation's own full screen.
  bool IsFullScreen() const;
  void SetFullScreen(bool on, bool maximiseFrame);
  void ToggleFullScreen(bool maximiseFrame);

  bool IsTopmost() const;
  bool SetTopmost(bool on);
  void ToggleTopmost();

  // Disabling hands the foreground to the next window behind the frame that may take it.
  void SetEnabled(bool enable);
  void SetCompactBar(bool on);
  // The play-once option: close when the playlist wraps to its start; at once without a show.
  void SetCloseAtEnd();

  // Reads "Maximized", the four edges and "SkinMin"; true when a usable rectangle was stored.
  bool LoadPlacement(RECT& rect, bool& maximised, bool& compact);
  void SavePlacement();
  // Writes the placement when it changed; never asks for more idle time (false).
  bool SavePlacementIfDirty();

  // The view and the bar in the client area.
  void Layout();

  // The frame's own keys, offered first by the view; true when taken.
  bool OnFrameKey(UINT key, UINT repeat, UINT flags);

  CChildView& View() { return view; }

  BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) override;
  BOOL PreTranslateMessage(MSG* msg) override;
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  BOOL DestroyWindow() override;
  // Releases the skin and deletes the object once its window is gone after a close.
  void PostNcDestroy() override;

  // ---- the visualisation's status notices
  bool OnStatusCommand(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) override;
  void OnStatusTitle(const XAString<char>& title) override;
  void OnStatusState(int state, bool severalEntries, bool fileOpen) override;
  void OnStatusPlaylistPosition(int index, int count, bool wrapped) override;
  void OnStatusPosition(float positionFraction, float playableFraction) override;
  void OnStatusMuted(bool muted) override;

  // ---- fields
  bool autoDelete { false };
  CChildView view;
  CMenu menu;
  CToolTipCtrl tooltip;
  bool compactBar { true };
  // The skin, selected into its memory device context from creation to PostNcDestroy.
  CBitmap skinBitmap;
  CDC skinDc;
  HGDIOBJ skinOldBitmap { nullptr };
  int clientWidth { 0 };
  int clientHeight { 0 };
  // The last status values and the play-once state.
  int playState { 0 };
  bool severalEntries { false };
  bool fileOpen { false };
  bool hasPlayed { false };
  bool closeAtEnd { false };
  // The last rectangle (screen) while the window was neither minimised nor maximised.
  RECT normalRect {};
  bool hasNormalRect { false };
  bool placementDirty { false };

protected:
  int OnCreate(LPCREATESTRUCT cs);
  void OnSize(UINT type, int cx, int cy);
  void OnMove(int x, int y);
  void OnWindowPosChanged(WINDOWPOS* pos);
  void OnGetMinMaxInfo(MINMAXINFO* info);
  void OnSetFocus(CWnd* old);
  void OnClose();
  void OnDestroy();
  void OnInitMenuPopup(CMenu* popup, UINT index, BOOL systemMenu);
  LRESULT OnNcHitTest(CPoint point);

  // The private messages.
  LRESULT OnSkinFrameFullScreen(WPARAM wParam, LPARAM lParam);
  LRESULT OnSkinFrameTopmost(WPARAM wParam, LPARAM lParam);
  LRESULT OnSkinFrameWindowMode(WPARAM wParam, LPARAM lParam);
  LRESULT OnSkinFrameEnable(WPARAM wParam, LPARAM lParam);

  // The frame's menu commands.
  void OnAlwaysOnTop();
  void OnUpdateAlwaysOnTop(CCmdUI* item);
  void OnFullScreen();
  void OnCaptionFrame();
  void OnPlaybackControl();
  void OnUpdatePlaybackControl(CCmdUI* item);

  DECLARE_MESSAGE_MAP()

private:
  // Keeps normalRect while the window is neither minimised nor maximised.
  void NotePlacement();
  void ReleaseSkin();
  // Whether a window may take the foreground from a disabled frame.
  bool MayTakeForeground(HWND window) const;
};
