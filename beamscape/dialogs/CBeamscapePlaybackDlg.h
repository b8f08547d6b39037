#pragma once
// CBeamscapePlaybackDlg: the small floating remote control of the visualisation window, with a
// position slider and six transport buttons. It only drives the window through its
// LBeamscapePlaybackCallback and follows it through the status notices (title, transport state,
// position); it holds no playback state of its own beyond what it last showed.
//
// Ownership: the visualisation window creates it once (ShowPlaybackWindow), keeps it in a
// reference-counted block and destroys it with itself; closing only hides it. The `playback`
// link is not owned and lives as long as the window that keeps this object.
//
// Its dialog template 2202 is registered in the resource tables by the constructor.
//
// UI thread only: the notices come from the window's frame loop and the commands go straight
// into the window's transport operations.

#include <cstdint>

#include "beamscape/dialogs/LBeamscapePlaybackCallback.h"
#include "beamscape/dialogs/LBeamscapeStatusCallback.h"
#include "platform/ui/framework/CButton.h"
#include "platform/ui/framework/CDialog.h"
#include "platform/ui/framework/CSliderCtrl.h"
#include "platform/ui/core/UiResources.h"

class CScrollBar;

class CBeamscapePlaybackDlg : public CDialog, public LBeamscapeStatusCallback {
public:
  static constexpr UINT kTemplateId = 2202;
  static constexpr UINT kIconId = 2199;
  static constexpr int kSliderId = 2261;
  static constexpr int kPlayId = 2264;
  static constexpr int kStopId = 2265;
  static constexpr int kPrevId = 2266;
  static constexpr int kNextId = 2267;
  static constexpr int kBackId = 2268;
  static constexpr int kForwardId = 2269;
  // The slider's range: a position fraction of 1 is the value 1024.
  static constexpr int kSliderRange = 1024;
  // A held Back or Forward button steps once per tick of this timer.
  static constexpr UINT_PTR kRepeatTimerId = 1;
  static constexpr UINT kRepeatTimerMs = 100;
  // The marks lastFraction and sliderValue take when the user moved the slider, so that the
  // next position notice always moves it.
  static constexpr float kFractionUserMoved = -1.0f;
  static constexpr std::int32_t kSliderUserMoved = -2;

  CBeamscapePlaybackDlg();
  ~CBeamscapePlaybackDlg() override;
  CBeamscapePlaybackDlg(const CBeamscapePlaybackDlg&) = delete;
  CBeamscapePlaybackDlg& operator=(const CBeamscapePlaybackDlg&) = delete;

  // Puts dialog 2202 into the resource table (once; the constructor does it).
  static void RegisterTemplate();
  static const UiDialogTemplate& Template();

  // ---- the status notices of the visualisation window
  // The caption becomes the title.
  void OnStatusTitle(const XAString<char>& title) override;
  // Enables the controls for the transport state; the same three values again change nothing.
  void OnStatusState(int state, bool severalEntries, bool fileOpen) override;
  // Moves the slider to the position (0 … 1, clamped); the playable fraction is not shown here.
  void OnStatusPosition(float positionFraction, float playableFraction) override;

  // ---- controls and state, bound and kept for the window's life
  CButton stopButton;
  CButton prevButton;
  CButton playButton;
  CButton nextButton;
  CButton forwardButton;
  CButton backButton;
  CSliderCtrl slider;
  // The visualisation window's transport (not owned); every command is ignored while null.
  LBeamscapePlaybackCallback* playback { nullptr };
  // The last transport state received (0 before the first) and its two flags.
  std::int32_t state { 0 };
  bool fileOpen { false };
  bool severalEntries { false };
  // The last position fraction received; kFractionUserMoved after the user moved the slider.
  float lastFraction { 0.0f };
  // The slider position last set, 0 … 1024; kSliderUserMoved after the user moved the slider.
  std::int32_t sliderValue { 0 };
  // The window's outer size when it was initialised: the smallest it may become, and the only
  // height it may have.
  std::int32_t minTrackWidth { 0 };
  std::int32_t minTrackHeight { 0 };
  bool minTrackValid { false };
  // The window's outer size at the last size change, from which the controls follow it.
  std::int32_t lastWidth { 0 };
  std::int32_t lastHeight { 0 };
  bool lastSizeValid { false };

protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;

  void OnPlay();
  void OnStop();
  void OnBack();
  void OnForward();
  void OnPrev();
  void OnNext();
  void OnHScroll(UINT code, UINT position, CScrollBar* scrollBar);
  void OnTimer(UINT_PTR id);
  void OnGetMinMaxInfo(MINMAXINFO* info);
  void OnSize(UINT type, int cx, int cy);
  void OnClose();

private:
  // Enables or disables a control; a control that loses the ability while it has the focus hands
  // the focus on first, so that the keyboard still reaches the window.
  void EnableControl(CWnd& control, bool enable);
  // Moves a control's rectangle (in the window's client area) by its edges.
  static void MoveControlEdges(CWnd& control, int dLeft, int dTop, int dRight, int dBottom);

  DECLARE_MESSAGE_MAP()
};
