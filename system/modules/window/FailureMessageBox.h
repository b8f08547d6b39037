#pragma once
// The failure reporter's message box (system/modules/FailureReporter.h): "System Failure!" and
// its follow-up question as window-layer message boxes. A program installs it once at start-up,
// before its first window; without it the reporter writes each report to standard output.

void fail_install_message_box();
