#pragma once
// CVisualizationDialog: the modal dialog "Visualization" in which the user switches the output
// to outside visualisers on or off, chooses the outside program and gives each of the 16
// projectors its laser number. It works on the output's settings directly: every change in a
// control is written into them at once. Whoever runs it keeps the copy for Cancel and saves on
// OK (LVisualizationOutput::EditSettings). OK is refused while two projectors that are not off
// share a laser number. UI thread only.

#include "net/LVisualizationOutput.h"
#include "net/dialogs/CLaserNumberEdit.h"
#include "platform/ui/framework/CButton.h"
#include "platform/ui/framework/CComboBox.h"
#include "platform/ui/framework/CDialog.h"

class CVisualizationDialog : public CDialog {
public:
  static constexpr UINT kTemplateId = 147;
  static constexpr UINT kEnableId = 1400;
  static constexpr UINT kSoftwareId = 1401;
  static constexpr UINT kFirstLaserNumberId = 1402; // projector 1; projector 16 is 1417
  static constexpr int kProjectorCount = LVisualizationOutput::kProjectorCount;
  static constexpr const char* kDuplicateMessage = "Each Projector must use a different Laser Number!";

  // software and laserNumbers point into the output's settings (its SoftwareField and
  // LaserNumberFields); none of the three is owned. Without a parent the dialog belongs to the
  // application's main window, when there is one.
  CVisualizationDialog(LVisualizationOutput* output, int* software, int* laserNumbers, CWnd* parent = nullptr);
  ~CVisualizationDialog() override;

  void DoDataExchange(CDataExchange* dx) override;
  // Shows the settings: the switch, the program (none selected for one the list lacks, such as
  // the preview program 99) and each laser number + 1.
  BOOL OnInitDialog() override;
  void OnOK() override;

  void OnEnableClicked();
  void OnSoftwareChanged();
  // The edit of the control id changed its value: its projector's laser number is the value - 1.
  void OnLaserNumberChanged(UINT id);

  CLaserNumberEdit& GetLaserNumberEdit(int projector) { return m_laserNumberEdits[projector]; }

protected:
  DECLARE_MESSAGE_MAP()

private:
  CButton m_enable;
  CComboBox m_software;
  CLaserNumberEdit m_laserNumberEdits[kProjectorCount];
  // Not owned: the output and two of its fields.
  LVisualizationOutput* m_output { nullptr };
  int* m_softwareField { nullptr };
  int* m_laserNumberFields { nullptr };
};
