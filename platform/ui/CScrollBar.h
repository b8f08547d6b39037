#pragma once
// The scroll-bar control object of the scroll messages' handlers (WM_HSCROLL, WM_VSCROLL).

#include "platform/ui/CWnd.h"

class CScrollBar : public CWnd {};
