#pragma once
// CChildView: the client window of the main frame. It makes the process's one-time parameter
// set-up, creates the one visualisation window as its child filling it, keeps it sized, and
// releases it when it is destroyed. UI thread only.

#include "beamscape/LBeamscapeDsp.h"
#include "platform/ui/CWnd.h"

class CChildView : public CWnd {
public:
  CChildView() = default;
  // Releases whatever is still held.
  ~CChildView() override;

  // The framework's creation, then the parameter set-up (once per process) and the visualisation
  // window. FALSE only when the framework's creation fails; a visualisation window that cannot
  // be made closes the program.
  BOOL Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
    void* context = nullptr) override;
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;

  // The visualisation, or null before creation succeeded and after the view's destruction.
  LBeamscapeDsp* Beamscape() const { return beamscape.Data(); }
  // Whether the visualisation is there and shows itself as a child of the view (not full screen).
  bool VisualisationIsChild() const;

  AMem<LBeamscapeDsp> beamscape;

protected:
  void OnSize(UINT type, int cx, int cy);
  void OnDestroy();

  DECLARE_MESSAGE_MAP()
};
