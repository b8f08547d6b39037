// Menu 128, the main frame's menu bar. There is no accelerator table: the keys after the tab
// characters are served by the key handlers of the frame, the view and the visualisation window.

#include "app/AppMenu.h"

#include <iterator>

#include "app/AppResourceIds.h"
#include "platform/ui/framework/CWinApp.h"
#include "platform/ui/core/WinMenu.h"

namespace {

// Describes the whole menu bar as constant tables that nest by pointer: a pop-up row carries
// MF_POPUP, id 0, the address of its row array and that array's length. The arrays therefore stand
// in order from the inside out, the Info Select rows before View, the six menus before the bar,
// and the bar before the template that wraps it. The accessor at the end hands out that template,
// and register_app_resources enters it in the resource table under IDR_MAINFRAME. Text after a tab
// is only a label, so changing it here leaves the key itself as it was.
constexpr UiMenuItem kSeparator { nullptr, 0, MF_SEPARATOR, nullptr, 0 };

// Eleven rows, separators included; std::size in the bar's row counts them, so adding or removing
// one needs no second edit.
const UiMenuItem kFile[] = {
  { "&Open...\tCtrl+O", IDM_FILE_OPEN, 0, nullptr, 0 },
  { "&Close\tCtrl+W", IDM_FILE_CLOSE, 0, nullptr, 0 },
  { "Close &All\tCtrl+Del", IDM_FILE_CLOSE_ALL, 0, nullptr, 0 },
  kSeparator,
  { "Select DSPs...\tCtrl+S", IDM_FILE_SELECT_DSPS, 0, nullptr, 0 },
  { "&Record Nzq...\tAlt+R", IDM_FILE_RECORD, 0, nullptr, 0 },
  kSeparator,
  { "Con&vert Nzq...\tAlt+C", IDM_FILE_CONVERT, 0, nullptr, 0 },
  { "Write &AVI...\tAlt+A", IDM_FILE_WRITE_AVI, 0, nullptr, 0 },
  kSeparator,
  { "Exit\tCtrl+Q", ID_APP_EXIT, 0, nullptr, 0 },
};

// The clipboard ids are the framework's and do not follow the menu's order: Cut is 57635, Copy
// 57634.
const UiMenuItem kEdit[] = {
  { "&Cut\tCtrl+X", ID_EDIT_CUT, 0, nullptr, 0 },
  { "&Copy\tCtrl+C", ID_EDIT_COPY, 0, nullptr, 0 },
  { "&Paste\tCtrl+V", ID_EDIT_PASTE, 0, nullptr, 0 },
  kSeparator,
  { "&Properties...\tP", IDM_EDIT_PROPERTIES, 0, nullptr, 0 },
  kSeparator,
  { "Reset To File's Defaults\tCtrl+R", IDM_EDIT_RESET_FILE_DEFAULTS, 0, nullptr, 0 },
  { "Reset To Generic Defaults\tCtrl+Alt+R", IDM_EDIT_RESET_GENERIC_DEFAULTS, 0, nullptr, 0 },
};

// A sub-menu of View, declared ahead of it because std::size needs the complete array.
const UiMenuItem kInfoSelect[] = {
  { "Display Timecode\tShift+I", IDM_VIEW_INFO_TIMECODE, 0, nullptr, 0 },
  { "Display Dsp Timecode\tShift+Alt+I", IDM_VIEW_INFO_DSP_TIMECODE, 0, nullptr, 0 },
  { "Display Laser Fps\tAlt+I", IDM_VIEW_INFO_LASER_FPS, 0, nullptr, 0 },
  { "Display PC Fps\tCtrl+I", IDM_VIEW_INFO_PC_FPS, 0, nullptr, 0 },
};

// The fixed sizes have consecutive ids, 33201 for 320x240 up to 33209 for 1920x1080, while Custom
// Resolution is 34000 and falls outside that run. The key labels go from F9 to F11, as Windows
// itself uses F10 to activate the menu bar.
const UiMenuItem kView[] = {
  { "Always On Top\tCtrl+T", IDM_VIEW_ALWAYS_ON_TOP, 0, nullptr, 0 },
  kSeparator,
  { "320x240\tF2", IDM_VIEW_320X240, 0, nullptr, 0 },
  { "640x480\tF3", IDM_VIEW_640X480, 0, nullptr, 0 },
  { "800x600\tF4", IDM_VIEW_800X600, 0, nullptr, 0 },
  { "1024x768\tF5", IDM_VIEW_1024X768, 0, nullptr, 0 },
  { "1280x800\tF6", IDM_VIEW_1280X800, 0, nullptr, 0 },
  { "1280x1024\tF7", IDM_VIEW_1280X1024, 0, nullptr, 0 },
  { "1440x900\tF8", IDM_VIEW_1440X900, 0, nullptr, 0 },
  { "1600x1200\tF9", IDM_VIEW_1600X1200, 0, nullptr, 0 },
  { "1920x1080\tF11", IDM_VIEW_1920X1080, 0, nullptr, 0 },
  { "Custom Resolution...\tF12", IDM_VIEW_CUSTOM_RESOLUTION, 0, nullptr, 0 },
  kSeparator,
  { "Full Screen\tAlt+Return", IDM_VIEW_FULL_SCREEN, 0, nullptr, 0 },
  { "Caption/Frame\tCtrl+M", IDM_VIEW_CAPTION_FRAME, 0, nullptr, 0 },
  { "Playback Control\tE", IDM_VIEW_PLAYBACK_CONTROL, 0, nullptr, 0 },
  kSeparator,
  { "Infos\tI", IDM_VIEW_INFOS, 0, nullptr, 0 },
  { "Info Select", 0, MF_POPUP, kInfoSelect, int(std::size(kInfoSelect)) },
};

// Stop is the one command here without a key label.
const UiMenuItem kPlay[] = {
  { "Play/Pause\tSpace", IDM_PLAY_PLAY_PAUSE, 0, nullptr, 0 },
  { "Stop", IDM_PLAY_STOP, 0, nullptr, 0 },
  { "Mute\tM", IDM_PLAY_MUTE, 0, nullptr, 0 },
  kSeparator,
  { "Next File\tDown", IDM_PLAY_NEXT_FILE, 0, nullptr, 0 },
  { "Previous File\tUp", IDM_PLAY_PREVIOUS_FILE, 0, nullptr, 0 },
  kSeparator,
  { "Beginning\tHome", IDM_PLAY_BEGINNING, 0, nullptr, 0 },
  { "End\tEnd", IDM_PLAY_END, 0, nullptr, 0 },
  { "Forward\t->", IDM_PLAY_FORWARD, 0, nullptr, 0 },
  { "Backward\t<-", IDM_PLAY_BACKWARD, 0, nullptr, 0 },
  { "Fast Forward\tCtrl ->", IDM_PLAY_FAST_FORWARD, 0, nullptr, 0 },
  { "Fast Backward\tCtrl <-", IDM_PLAY_FAST_BACKWARD, 0, nullptr, 0 },
  { "Next Frame\tCtrl+Alt ->", IDM_PLAY_NEXT_FRAME, 0, nullptr, 0 },
  { "Previous Frame\tCtrl+Alt <-", IDM_PLAY_PREVIOUS_FRAME, 0, nullptr, 0 },
};

// The rows start with flags 0, so the template itself sets no check mark on the NetTimecode
// entries.
const UiMenuItem kSpecial[] = {
  { "&Visualization...", IDM_SPECIAL_VISUALIZATION, 0, nullptr, 0 },
  { "&Send NetTimecode", IDM_SPECIAL_SEND_NETTIMECODE, 0, nullptr, 0 },
  { "S&ync to NetTimecode", IDM_SPECIAL_SYNC_NETTIMECODE, 0, nullptr, 0 },
};

// These commands go to the application object; the update check's id, 34001, lies apart from the
// other two.
const UiMenuItem kHelp[] = {
  { "&Manual\tF1", IDM_HELP_MANUAL, 0, nullptr, 0 },
  { "&Check for Updates...", IDM_HELP_CHECK_UPDATES, 0, nullptr, 0 },
  kSeparator,
  { "&About...", IDM_HELP_ABOUT, 0, nullptr, 0 },
};

// File first and Help sixth: the frame cleans the separators of those two.
const UiMenuItem kBar[] = {
  { "&File", 0, MF_POPUP, kFile, int(std::size(kFile)) },
  { "&Edit", 0, MF_POPUP, kEdit, int(std::size(kEdit)) },
  { "&View", 0, MF_POPUP, kView, int(std::size(kView)) },
  { "&Play", 0, MF_POPUP, kPlay, int(std::size(kPlay)) },
  { "&Special", 0, MF_POPUP, kSpecial, int(std::size(kSpecial)) },
  { "&Help", 0, MF_POPUP, kHelp, int(std::size(kHelp)) },
};

// Holds a pointer to the bar's rows and their count, 6, not a copy.
const UiMenuTemplate kMainMenu { kBar, int(std::size(kBar)) };

} // namespace

// The reference stays valid for the life of the process, which registration relies on, since the
// resource table keeps the address.
const UiMenuTemplate& app_main_menu() { return kMainMenu; }
