#pragma once
// LBeamscapeParameterDlg: the modeless window "Beamscape Parameters" in which the user edits the
// visualisation parameters while the visualisation runs. It is the automatic value dialog with
// hand-made pages (Main, Fog and OpenGL Setup expanded, Background 1 to 4 collapsed) in place of
// generic rows, and a tool bar for resetting, loading and saving the parameters. Every control
// is bound by value path, so the window keeps no copy of the parameters: edits reach the
// renderer and changes made elsewhere show at once.
//
// The visualisation window that owns it sets itself as the window's owner (none is allowed: the
// tool bar then offers only the reset), keeps the one reference to it and opens it with Open;
// closing the window only hides it. UI thread only.

#include "beamscape/params/window/LBeamscapeParameterOwner.h"
#include "values/controls/LAutoValueHandlerDialog.h"

class LBeamscapeParameterDlg : public LAutoValueHandlerDialog {
public:
  static constexpr const char* kTitle = "Beamscape Parameters";

  LBeamscapeParameterDlg();
  // Not owned; null for none.
  explicit LBeamscapeParameterDlg(LBeamscapeParameterOwner* window);
  ~LBeamscapeParameterDlg() override;

  void SetVisualizationWindow(LBeamscapeParameterOwner* window) { m_window = window; }
  LBeamscapeParameterOwner* GetVisualizationWindow() const { return m_window; }

  // Shows the window when it exists. Otherwise registers the parameters, gives the window the
  // page list and its title, creates it under the parent with the tool bar for its owner (four
  // buttons with a visualisation window, the reset alone without) and shows it. False when the
  // window cannot be made.
  bool Open(CWnd* parent);

  // Replaces the generic rows by the seven pages.
  bool BuildControls() override;
  bool BuildPages();

  // Enter does not close the window.
  void OnOK() override;

  // Blocks A and C (mask 1) back to the defaults, through the visualisation window; without
  // one, the defaults are sent when the current parameters differ from them.
  void OnResetDefaults(bool useFile);
  void OnLoadParameters();
  void OnSaveParameters();

protected:
  DECLARE_MESSAGE_MAP()

private:
  // Not owned: the visualisation window whose parameters these are.
  LBeamscapeParameterOwner* m_window { nullptr };
};
