// The default way of editing the visualisation output's settings: the output dialog, modal. Kept
// apart from the class so that programs which never show it do not link the dialog.

#include "net/CVisualizationDialog.h"
#include "net/LVisualizationOutput.h"

bool LVisualizationOutput::EditSettings()
{
  return EditSettings([](LVisualizationOutput& output) {
    CVisualizationDialog dialog(&output, output.SoftwareField(), output.LaserNumberFields());
    return dialog.DoModal() == IDOK;
  });
}
