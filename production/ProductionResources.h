#pragma once
// The dialog templates of the production flows, in the window layer's resource tables. Every
// dialog of this library calls register_production_resources before it creates its window;
// the first call registers everything, later calls do nothing. Safe from any thread.

#include "platform/ui/WinUser.h"

// The record status window "Record Nzq File".
constexpr UINT IDD_RECORD_NZQ = 2278;

void register_production_resources();
