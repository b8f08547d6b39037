#pragma once
// The popup menu of the visualisation window (menu 2195): one sub-menu whose items are the
// window's commands with their key hints. The window shows it on a right click or Ctrl+H and
// removes the items that do not apply before it opens.
//
// Registered by code that runs before its first use (RegisterBeamscapePopupMenu, called when the
// menu is shown), not by a static initialiser, which the linker would drop together with an
// otherwise unreferenced object of the library.

#include "platform/ui/core/UiResources.h"

enum : UINT {
  IDR_BEAMSCAPE_POPUP = 2195,
};

// Commands of the popup menu.
enum : UINT {
  IDM_POPUP_RESET_PROPERTIES = 42052,
  IDM_POPUP_PROPERTIES = 42051,
  IDM_POPUP_CLOSE = 42053,
  IDM_POPUP_FULL_SCREEN = 42054,
  IDM_POPUP_COPY = 42055,
  IDM_POPUP_OPEN = 42056,
  IDM_POPUP_CLOSE_ALL = 42057,
  IDM_POPUP_INFOS = 42058,
  IDM_POPUP_PLAY_PAUSE = 42059,
  IDM_POPUP_PREVIOUS_FILE = 42060,
  IDM_POPUP_NEXT_FILE = 42061,
  IDM_POPUP_EXIT = 42062,
  IDM_POPUP_CAPTION_FRAME = 42063,
  IDM_POPUP_SELECT_DSPS = 42064,
  IDM_POPUP_CUT = 42065,
  IDM_POPUP_PASTE = 42066,
  IDM_POPUP_CLEAR = 42067,
  IDM_POPUP_PLAYBACK_CONTROL = 42068,
  IDM_POPUP_ABOUT = 42069,
  IDM_POPUP_MUTE = 42074,
  IDM_POPUP_BEGINNING = 42075,
  IDM_POPUP_END = 42076,
  IDM_POPUP_FORWARD = 42077,
  IDM_POPUP_BACKWARD = 42078,
  IDM_POPUP_STOP = 42079,
  IDM_POPUP_ALWAYS_ON_TOP = 42080,
  IDM_POPUP_MANUAL = 42084,
  IDM_POPUP_DISPLAY_PC_FPS = 42085,
  IDM_POPUP_DISPLAY_LASER_FPS = 42086,
  IDM_POPUP_DISPLAY_TIMECODE = 42087,
  IDM_POPUP_DISPLAY_DSP_TIMECODE = 42088,
  IDM_POPUP_VISUALIZATION = 42089,
  IDM_POPUP_SEND_NET_TIMECODE = 42090,
  IDM_POPUP_SYNC_NET_TIMECODE = 42091,
};

// Puts menu 2195 into the resource table (once; any thread).
void RegisterBeamscapePopupMenu();
const UiMenuTemplate& BeamscapePopupMenuTemplate();
