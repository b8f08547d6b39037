#pragma once
// The standard controls' classes for the window layer: buttons, statics, edits, list boxes,
// combo boxes, scroll bars, track bars, progress bars, up-down controls, tool tips, tool bars and
// dialogs. A program calls it once at start-up, before its first window; the classes are then
// registered at the window layer's first class lookup.

void ui_install_standard_controls();
