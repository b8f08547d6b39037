#pragma once
// CSkinFrame: the program's top-level window. It holds the menu, the child view with the
// visualisation window, a tool tip and the compact playback bar drawn from the skin bitmap. It
// has four window modes (a captioned window, a sizing border only, no frame, no frame and
// maximised), two kinds of full screen (this frame maximised in mode 3, or the visualisation's own
// full-screen window), always-on-top, a disable mode for unattended playback, its placement kept
// in the registry, and the close-at-end rule of the play-once option. The command line's options
// reach it as the private messages below; it is the main listener of the visualisation's status
// notices. UI thread only.

#include <array>

#include "app/CChildView.h"
#include "beamscape/dialogs/LBeamscapePlaybackCallback.h"
#include "beamscape/dialogs/LBeamscapeStatusCallback.h"
#include "platform/gdi/CBitmap.h"
#include "platform/ui/framework/CMenu.h"
#include "platform/ui/framework/CToolTipCtrl.h"
#include "platform/ui/framework/CWnd.h"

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

  // ---- the compact playback bar, drawn from the skin bitmap
  // Indexes of the button catalogue. Pause and Sound On have no place of their own: they are
  // drawn in place of Play and Mute. The track has no image; it is only a hit code.
  static constexpr int kButtonStop = 8;
  static constexpr int kButtonPlay = 9;
  static constexpr int kButtonPause = 10;
  static constexpr int kButtonMute = 12;
  static constexpr int kButtonSoundOn = 13;
  static constexpr int kButtonThumb = 14;
  static constexpr int kButtonTrack = 15;
  static constexpr int kButtonCount = 16;

  // A catalogue entry: tool tip text (or none), the first of its four images in the skin (normal,
  // hover, pressed, disabled, stacked downwards 4 pixels apart), and where the bar puts it: x,
  // and kButtonTop rows above the client's bottom.
  struct ButtonEntry {
    const char* tooltip { nullptr };
    int sourceX { 0 };
    int sourceY { 0 };
    int width { 0 };
    int height { 0 };
    bool placed { false };
    int x { 0 };
  };
  static constexpr int kImageStates = 4;
  static constexpr int kImageGap = 4;
  static constexpr int kButtonTop = 26;
  static const std::array<ButtonEntry, kButtonCount> kButtons;

  // What a button shows now. image 0 draws its own image, otherwise that entry's image; only the
  // thumb moves (dx).
  struct ButtonRecord {
    int image { 0 };
    bool disabled { false };
    int dx { 0 };
    int dy { 0 };
  };

  // The seek track: from x 78 to 10 pixels before the right edge, the thumb 7 wide travelling
  // over the track's length less its width.
  static constexpr int kTrackLeft = 78;
  static constexpr int kTrackRightMargin = 10;
  static constexpr int kTrackHitBottom = 6;
  static constexpr int kThumbWidth = 7;
  // The flags of heldButtons.
  static constexpr int kHeldLeft = 0x1;
  static constexpr int kHeldMiddle = 0x10;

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

  // ---- the playback bar (drawing on the given device context; nothing while the bar is hidden)
  bool BarVisible() const;
  void PaintBar(CDC& dc);
  void DrawButton(CDC& dc, int index);
  // Draws the thumb and the filled and empty parts of the track; unless forced, only when the
  // values, and then the pixels, changed.
  void DrawSeek(CDC& dc, float positionFraction, float playableFraction, bool force);
  // The catalogue index under a client point, kButtonTrack on the bare track, 0 for none.
  int HitTest(CPoint point) const;
  // The fraction of the thumb's travel at client x.
  float FractionAt(int x, bool clamp) const;
  void SetHot(int index, bool force);
  void UpdateHot(CPoint point, bool force);
  void UpdateHotFromCursor(bool force);
  void SetButtonImage(int index, int image, bool enabled);
  void SetButtonEnabled(int index, bool enabled);
  // The commands the bar sends: the visualisation window's unless another was given.
  LBeamscapePlaybackCallback* Transport();
  void SetTransport(LBeamscapePlaybackCallback* other) { transport = other; }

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
  // At a desktop text scale other than 1 the bar keeps its layout in 96-dpi pixels: clientWidth
  // and clientHeight are then the client size in those pixels (the rows above the bar counted
  // as they are), the bar is drawn into barDc and stretched onto the bottom of the window, and
  // mouse points are mapped back (BarPoint). At scale 1 everything goes to the window directly.
  double barScale { 1.0 };
  int windowWidth { 0 };
  int windowHeight { 0 };
  CBitmap barImage;
  CDC barDc;
  HGDIOBJ barOldBitmap { nullptr };
  // The bar's button records, seek and mouse state.
  std::array<ButtonRecord, kButtonCount> buttons {};
  float position { 0.0f };
  float playable { 0.0f };
  int drawnFilled { 0 };
  int drawnThumb { 0 };
  bool trackingMouse { false };
  int hot { 0 };
  int heldButtons { 0 };
  int pressed { 0 };
  int downX { 0 };
  int downY { 0 };
  float startFraction { 0.0f };
  // A press on the seek track pauses a playing show only once the pointer has moved along the
  // track (dragged); the release then plays on (resumeAfterDrag).
  bool dragged { false };
  bool resumeAfterDrag { false };
  // Not owned; null means the view's visualisation window.
  LBeamscapePlaybackCallback* transport { nullptr };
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

  // The playback bar's painting and mouse.
  void OnPaint();
  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonDblClk(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnMButtonDown(UINT flags, CPoint point);
  void OnMButtonDblClk(UINT flags, CPoint point);
  void OnMButtonUp(UINT flags, CPoint point);
  void OnRButtonDown(UINT flags, CPoint point);
  void OnRButtonDblClk(UINT flags, CPoint point);
  void OnRButtonUp(UINT flags, CPoint point);
  LRESULT OnNcRButtonDown(WPARAM wParam, LPARAM lParam);
  void OnMouseMove(UINT flags, CPoint point);
  void OnMouseLeave();
  void OnCaptureChanged(CWnd* other);
  void OnEnable(BOOL enable);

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

  // The bar's drawing steps.
  void TileCopy(CDC& dc, int x, int y, int width, int height, int tileX, int tileY, int tileWidth, int tileHeight);
  void DrawTrackRow(CDC& dc, int sourceY, int spanLength, int from, int to);
  void RedrawButton(int index);
  // The bar's rows in 96-dpi pixels (with the two edge rows under an edged view), and on the
  // window.
  int BarRows() const;
  int WindowBarRows() const;
  CPoint BarPoint(CPoint point) const;
  // Where bar drawing goes (the window's context or barDc), and the stretch that shows it.
  CDC& BarTarget(CDC& window);
  void ShowBar(CDC& window);
  void ReleaseBarImage();
  // The press and release of the left or middle button (flag of heldButtons); the press may be
  // the second of a double click.
  void BarButtonDown(int flag, CPoint point, bool doubleClick = false);
  void BarButtonUp(int flag, CPoint point);
  // Ends a press: no button held, playback resumed when the press paused it.
  void CancelPress();
  // The right button anywhere on the frame opens the visualisation's popup menu.
  void OpenPopupFromBar(const CPoint* client);
  void RunClick(int index);
};
