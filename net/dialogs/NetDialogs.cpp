/*
 * Connects the visualisation output to its modal dialog through a function pointer; the dialog
 * edits the output's own fields, and only OK yields true.
 */
#include "net/dialogs/NetDialogs.h"

#include "net/LVisualizationOutput.h"
#include "net/dialogs/CVisualizationDialog.h"

namespace {

bool RunVisualizationDialog(LVisualizationOutput& output)
{
  CVisualizationDialog dialog(&output, output.SoftwareField(), output.LaserNumberFields());
  return dialog.DoModal() == IDOK;
}

} // namespace

void net_install_dialogs() { visualization_set_settings_dialog(&RunVisualizationDialog); }
