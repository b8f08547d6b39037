#pragma once
// The windows of the DSP network layer: the visualisation output dialog (CVisualizationDialog)
// that LVisualizationOutput::EditSettings runs. A program installs them once at start-up, before
// its first window, as it installs the standard controls; without them EditSettings asks nobody
// and answers false.

void net_install_dialogs();
