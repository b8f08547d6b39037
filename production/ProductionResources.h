#pragma once
// The dialog templates of the production flows, in the window layer's resource tables. Every
// dialog of this library calls register_production_resources before it creates its window;
// the first call registers everything, later calls do nothing. Safe from any thread.

#include "platform/ui/core/WinUser.h"

// The record status window "Record Nzq File".
constexpr UINT IDD_RECORD_NZQ = 2278;
// The convert dialog "Convert Nzq File".
constexpr UINT IDD_CONVERT_NZQ = 2212;
// The Write AVI window "Save AVI".
constexpr UINT IDD_SAVE_AVI = 2279;

void register_production_resources();
