// The default way of editing the visualisation output's settings: the output dialog, which lives
// above this library (net/dialogs) and which the program installs at start-up.

#include <atomic>

#include "net/LVisualizationOutput.h"

namespace {

// Installed at start-up (visualization_set_settings_dialog); null in a program without windows.
std::atomic<VisualizationSettingsDialog> g_settingsDialog { nullptr };

} // namespace

void visualization_set_settings_dialog(VisualizationSettingsDialog dialog) { g_settingsDialog = dialog; }

bool LVisualizationOutput::EditSettings()
{
  const VisualizationSettingsDialog dialog = g_settingsDialog;
  return dialog && EditSettings(dialog);
}
