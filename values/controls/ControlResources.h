#pragma once
// The resources the dialog pages and the automatic value dialog are made from: the frame dialog
// template 2149 with its etched line 2152, the page manager template 2006, the empty page
// template 2134, the string 2132 whose text tells that these resources are present, and the
// hand cursor 2194 of background drags.
//
// They are registered by code that runs before their first use (LDialog and
// LAutoValueHandlerDialog call RegisterControlResources), not by a static initialiser, which the
// linker would drop together with an otherwise unreferenced object of the library.

#include "platform/ui/core/WinUser.h"

enum : UINT {
  IDD_CONTROLS_PAGE_MANAGER = 2006,
  IDS_CONTROLS_TEST_STRING = 2132,
  IDD_CONTROLS_EMPTY_PAGE = 2134,
  IDD_CONTROLS_FRAME_DIALOG = 2149,
  IDC_CONTROLS_FRAME_LINE = 2152,
  IDC_CONTROLS_HAND = 2194,
};

// The text string 2132 must have for the automatic value dialog to be created.
constexpr char kControlsTestString[] = "This is a test string";

// Registers the resources once; later calls do nothing. An id that the program has registered
// already keeps the program's resource.
void RegisterControlResources();
