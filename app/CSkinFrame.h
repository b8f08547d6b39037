#pragma once
// CSkinFrame: the program's top-level window. It holds the child view with the visualisation
// window, hears the visualisation's status notices, and ends the program when it is closed
// (unless a modal operation of the visualisation runs). UI thread only.

#include "app/CChildView.h"
#include "beamscape/LBeamscapeStatusCallback.h"
#include "platform/ui/CWnd.h"

class CSkinFrame : public CWnd, public LBeamscapeStatusCallback {
public:
  // The initial rectangle: 640 x 480 at 64, 64.
  static constexpr RECT kDefaultRect { 64, 64, 704, 544 };
  static constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX |
                                  WS_CLIPCHILDREN | WS_CLIPSIBLINGS;

  CSkinFrame() = default;
  // Destroys the window when it still exists.
  ~CSkinFrame() override;

  // Creates and shows the frame at the rectangle (or the stored placement, else the default
  // one); false when the window cannot be made.
  bool CreateFrame(CWnd* parent, const RECT* rect);
  // Reads the stored placement; false when there is none to use.
  bool LoadPlacement(RECT& rect, bool& maximised, bool& compact);
  // Writes the placement when it changed; never asks for more idle time (false).
  bool SavePlacementIfDirty();

  CChildView& View() { return view; }

  // The composed title of the visualisation becomes the window text.
  void OnStatusTitle(const XAString<char>& title) override;

  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  // Deletes the object once its window is gone after a close.
  void PostNcDestroy() override;

  bool autoDelete { false };
  CChildView view;

protected:
  int OnCreate(LPCREATESTRUCT cs);
  void OnSize(UINT type, int cx, int cy);
  void OnClose();
  void OnDestroy();

  DECLARE_MESSAGE_MAP()
};
