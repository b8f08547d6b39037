#pragma once
// Resource and command ids of the application: the About box with its bitmaps and controls, the
// Help commands, and the pane id of the main frame's view.

#include "platform/base/Win32Types.h"

// The About box and its two bitmaps (our own artwork, AppResources.cpp).
constexpr UINT IDD_ABOUTBOX = 148;
constexpr UINT IDB_ABOUT_PICTURE = 149; // 128 x 128, drawn with 256 colours
constexpr UINT IDB_ABOUT_LOGO = 150;    // 128 x 128, full colour
constexpr int IDC_ABOUT_PRODUCT = 1418;
constexpr int IDC_ABOUT_NOTICE = 1419;

// The Help menu, served by the application object.
constexpr UINT IDM_HELP_MANUAL = 33500;
constexpr UINT IDM_HELP_ABOUT = 33501;
constexpr UINT IDM_HELP_CHECK_UPDATES = 34001;

// The main frame's view.
constexpr UINT AFX_IDW_PANE_FIRST = 0xE900;
