/*
 * Describes the window's popup menu as constant data and enters it in the UI resource table under
 * its menu number. The items lie in one flat array, a single top item wraps that array as a
 * sub-menu, and the template points at the top item. Registration hands the table the template's
 * address, while the accessor returns the same object directly. Every command item starts with
 * flags 0, so checks and greying have to be applied to the menu made from it.
 */
#include "beamscape/window/BeamscapePopupMenu.h"

#include <iterator>
#include <mutex>

#include "platform/ui/core/WinMenu.h"

namespace {

// Copied into the item array between groups. Its id 0 matches no popup command, as those start at
// 42051.
constexpr UiMenuItem kSeparator { nullptr, 0, MF_SEPARATOR, nullptr, 0 };

// Items that only some windows or states offer stand between separators of their own; the
// window removes them and then the separators that are left over.
const UiMenuItem kPopupItems[] = {
  { "&Open...\tCtrl+O", IDM_POPUP_OPEN, 0, nullptr, 0 },
  { "&Close\tCtrl+W", IDM_POPUP_CLOSE, 0, nullptr, 0 },
  { "Close &All\tCtrl+Del", IDM_POPUP_CLOSE_ALL, 0, nullptr, 0 },
  kSeparator,
  { "Select DSPs...\tCtrl+S", IDM_POPUP_SELECT_DSPS, 0, nullptr, 0 },
  kSeparator,
  { "&Full Screen\tAlt+Return", IDM_POPUP_FULL_SCREEN, 0, nullptr, 0 },
  { "Always On Top\tCtrl+T", IDM_POPUP_ALWAYS_ON_TOP, 0, nullptr, 0 },
  { "Caption/Frame\tCtrl+M", IDM_POPUP_CAPTION_FRAME, 0, nullptr, 0 },
  kSeparator,
  { "Infos\tI", IDM_POPUP_INFOS, 0, nullptr, 0 },
  { "Display Timecode\tShift+I", IDM_POPUP_DISPLAY_TIMECODE, 0, nullptr, 0 },
  { "Display Dsp Timecode\tShift+Alt+I", IDM_POPUP_DISPLAY_DSP_TIMECODE, 0, nullptr, 0 },
  { "Display Laser Fps\tAlt+I", IDM_POPUP_DISPLAY_LASER_FPS, 0, nullptr, 0 },
  { "Display PC Fps\tCtrl+I", IDM_POPUP_DISPLAY_PC_FPS, 0, nullptr, 0 },
  kSeparator,
  { "Playback Control\tE", IDM_POPUP_PLAYBACK_CONTROL, 0, nullptr, 0 },
  kSeparator,
  { "Play/Pause\tSpace", IDM_POPUP_PLAY_PAUSE, 0, nullptr, 0 },
  { "Stop", IDM_POPUP_STOP, 0, nullptr, 0 },
  { "Mute\tM", IDM_POPUP_MUTE, 0, nullptr, 0 },
  { "Beginning\tHome", IDM_POPUP_BEGINNING, 0, nullptr, 0 },
  { "End\tEnd", IDM_POPUP_END, 0, nullptr, 0 },
  { "Forward\t->", IDM_POPUP_FORWARD, 0, nullptr, 0 },
  { "Backward\t<-", IDM_POPUP_BACKWARD, 0, nullptr, 0 },
  kSeparator,
  { "Next File\tDown", IDM_POPUP_NEXT_FILE, 0, nullptr, 0 },
  { "Previous File\tUp", IDM_POPUP_PREVIOUS_FILE, 0, nullptr, 0 },
  kSeparator,
  { "&Cut\tCtrl+X", IDM_POPUP_CUT, 0, nullptr, 0 },
  { "Copy\tCtrl+C", IDM_POPUP_COPY, 0, nullptr, 0 },
  { "&Paste\tCtrl+V", IDM_POPUP_PASTE, 0, nullptr, 0 },
  { "Clear", IDM_POPUP_CLEAR, 0, nullptr, 0 },
  kSeparator,
  { "&Properties...\tCtrl+P", IDM_POPUP_PROPERTIES, 0, nullptr, 0 },
  { "&Reset Properties\tCtrl+R", IDM_POPUP_RESET_PROPERTIES, 0, nullptr, 0 },
  kSeparator,
  { "Visualization...", IDM_POPUP_VISUALIZATION, 0, nullptr, 0 },
  { "Send NetTimecode", IDM_POPUP_SEND_NET_TIMECODE, 0, nullptr, 0 },
  { "Sync to NetTimecode", IDM_POPUP_SYNC_NET_TIMECODE, 0, nullptr, 0 },
  kSeparator,
  { "&Manual\tF1", IDM_POPUP_MANUAL, 0, nullptr, 0 },
  { "&About...", IDM_POPUP_ABOUT, 0, nullptr, 0 },
  kSeparator,
  { "Exit\tCtrl+Q", IDM_POPUP_EXIT, 0, nullptr, 0 },
};

// The menu bar form of the resource: its one top item holds the popup.
const UiMenuItem kTopItems[] = {
  { "Popup", 0, MF_POPUP, kPopupItems, int(std::size(kPopupItems)) },
};

// Needs static storage, because its address is what gets registered. The counts come from
// std::size, so an added item needs no number changed by hand.
const UiMenuTemplate kPopupMenu { kTopItems, int(std::size(kTopItems)) };

} // namespace

void RegisterBeamscapePopupMenu()
{
  // Shared by all callers: the first one registers, one arriving meanwhile waits for it, and later
  // ones pass straight through.
  static std::once_flag once;
  std::call_once(once, [] { ui_register_resource(UiResourceType::Menu, IDR_BEAMSCAPE_POPUP, &kPopupMenu); });
}

// Reads the template itself, not the resource table, so it works before registration too.
const UiMenuTemplate& BeamscapePopupMenuTemplate() { return kPopupMenu; }
