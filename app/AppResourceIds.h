#pragma once
// Resource and command ids of the application: the main menu with every command, the About box
// with its bitmaps and controls, the Custom Resolution dialog, the program's icon, the skin of the
// playback bar, and the pane id of the main frame's view.

#include "platform/base/Win32Types.h"

// The main menu and the program's icon share their id.
constexpr UINT IDR_MAINFRAME = 128;
// The skin of the compact playback bar: 1024 x 768, full colour (our own artwork, AppSkin.cpp).
constexpr UINT IDB_SKIN = 140;
constexpr int kSkinWidth = 1024;
constexpr int kSkinHeight = 768;

// The About box and its two bitmaps (our own artwork, AppResources.cpp).
constexpr UINT IDD_ABOUTBOX = 148;
constexpr UINT IDB_ABOUT_PICTURE = 149; // 128 x 128, drawn with 256 colours
constexpr UINT IDB_ABOUT_LOGO = 150;    // 128 x 128, full colour
constexpr int IDC_ABOUT_PRODUCT = 1418;
constexpr int IDC_ABOUT_NOTICE = 1419;

// The Custom Resolution dialog and its two edits.
constexpr UINT IDD_CUSTOM_RESOLUTION = 151;
constexpr int IDC_RESOLUTION_WIDTH = 1420;
constexpr int IDC_RESOLUTION_HEIGHT = 1421;

// File.
constexpr UINT IDM_FILE_OPEN = 33000;
constexpr UINT IDM_FILE_CLOSE = 33001;
constexpr UINT IDM_FILE_CLOSE_ALL = 33002;
constexpr UINT IDM_FILE_SELECT_DSPS = 33003;
constexpr UINT IDM_FILE_RECORD = 33004;
constexpr UINT IDM_FILE_CONVERT = 33005;
constexpr UINT IDM_FILE_WRITE_AVI = 33006;
// The framework's exit command (platform/ui/framework/CWinApp.h) ends the File menu.

// Edit: the framework's clipboard commands, then the parameters.
constexpr UINT ID_EDIT_COPY = 57634;
constexpr UINT ID_EDIT_CUT = 57635;
constexpr UINT ID_EDIT_PASTE = 57637;
constexpr UINT IDM_EDIT_PROPERTIES = 33100;
constexpr UINT IDM_EDIT_RESET_FILE_DEFAULTS = 33102;
constexpr UINT IDM_EDIT_RESET_GENERIC_DEFAULTS = 33103;

// View.
constexpr UINT IDM_VIEW_ALWAYS_ON_TOP = 33200;
constexpr UINT IDM_VIEW_320X240 = 33201;
constexpr UINT IDM_VIEW_640X480 = 33202;
constexpr UINT IDM_VIEW_800X600 = 33203;
constexpr UINT IDM_VIEW_1024X768 = 33204;
constexpr UINT IDM_VIEW_1280X800 = 33205;
constexpr UINT IDM_VIEW_1280X1024 = 33206;
constexpr UINT IDM_VIEW_1440X900 = 33207;
constexpr UINT IDM_VIEW_1600X1200 = 33208;
constexpr UINT IDM_VIEW_1920X1080 = 33209;
constexpr UINT IDM_VIEW_FULL_SCREEN = 33210;
constexpr UINT IDM_VIEW_CAPTION_FRAME = 33211;
constexpr UINT IDM_VIEW_PLAYBACK_CONTROL = 33212;
constexpr UINT IDM_VIEW_INFOS = 33213;
constexpr UINT IDM_VIEW_INFO_TIMECODE = 33214;
constexpr UINT IDM_VIEW_INFO_DSP_TIMECODE = 33215;
constexpr UINT IDM_VIEW_INFO_LASER_FPS = 33216;
constexpr UINT IDM_VIEW_INFO_PC_FPS = 33217;
constexpr UINT IDM_VIEW_CUSTOM_RESOLUTION = 34000;

// Play.
constexpr UINT IDM_PLAY_PLAY_PAUSE = 33300;
constexpr UINT IDM_PLAY_STOP = 33301;
constexpr UINT IDM_PLAY_MUTE = 33302;
constexpr UINT IDM_PLAY_NEXT_FILE = 33303;
constexpr UINT IDM_PLAY_PREVIOUS_FILE = 33304;
constexpr UINT IDM_PLAY_BEGINNING = 33305;
constexpr UINT IDM_PLAY_END = 33306;
constexpr UINT IDM_PLAY_FORWARD = 33307;
constexpr UINT IDM_PLAY_BACKWARD = 33308;
constexpr UINT IDM_PLAY_FAST_FORWARD = 33309;
constexpr UINT IDM_PLAY_FAST_BACKWARD = 33310;
constexpr UINT IDM_PLAY_NEXT_FRAME = 33311;
constexpr UINT IDM_PLAY_PREVIOUS_FRAME = 33312;

// Special.
constexpr UINT IDM_SPECIAL_VISUALIZATION = 33400;
constexpr UINT IDM_SPECIAL_SEND_NETTIMECODE = 33401;
constexpr UINT IDM_SPECIAL_SYNC_NETTIMECODE = 33402;

// Help, served by the application object.
constexpr UINT IDM_HELP_MANUAL = 33500;
constexpr UINT IDM_HELP_ABOUT = 33501;
constexpr UINT IDM_HELP_CHECK_UPDATES = 34001;

// The main frame's view.
constexpr UINT AFX_IDW_PANE_FIRST = 0xE900;
