#pragma once
// The resources of the parameter window: the page templates 2196 (main), 2197 (fog), 2193
// (OpenGL setup) and 2198 (background), the tool bars 2154 (four buttons) and 2155 (one) with
// their images, and the tool-tip strings of the tool-bar commands. The ids of the pages'
// controls are those of the templates.
//
// They are registered by code that runs before their first use (the parameter window and the
// page classes call RegisterBeamscapeParamResources), not by a static initialiser, which the
// linker would drop together with an otherwise unreferenced object of the library.

#include "platform/ui/core/WinUser.h"

enum : UINT {
  IDD_BEAMSCAPE_PARAM_OPENGL = 2193,
  IDD_BEAMSCAPE_PARAM_MAIN = 2196,
  IDD_BEAMSCAPE_PARAM_FOG = 2197,
  IDD_BEAMSCAPE_PARAM_BG_BITMAP = 2198,
  IDR_BEAMSCAPE_PARAM_TOOLBAR = 2154,      // with a visualisation window
  IDR_BEAMSCAPE_PARAM_TOOLBAR_RESET = 2155, // without one
};

// Tool-bar commands of the parameter window.
enum : UINT {
  IDM_PARAM_RESET_GENERIC = 42050,
  IDM_PARAM_RESET_FILE = 42081,
  IDM_PARAM_LOAD = 42082,
  IDM_PARAM_SAVE = 42083,
};

// Main page (2196).
enum : UINT {
  IDC_MAIN_LINE_WIDTH = 2234,
  IDC_MAIN_LINE_WIDTH_SPIN = 2235,
  IDC_MAIN_GRAPHICS = 2204,
  IDC_MAIN_SIMULATE = 2210,
  IDC_MAIN_GRAPHICS_INTENSITY = 2206,
  IDC_MAIN_GRAPHICS_INTENSITY_SPIN = 2207,
  IDC_MAIN_GRAPHICS_SIZE_X = 2212,
  IDC_MAIN_GRAPHICS_SIZE_X_SPIN = 2213,
  IDC_MAIN_GRAPHICS_SIZE_Y = 2214,
  IDC_MAIN_GRAPHICS_SIZE_Y_SPIN = 2215,
  IDC_MAIN_GRAPHICS_SIZE_XY = 2218,
  IDC_MAIN_GRAPHICS_POS_X = 2216,
  IDC_MAIN_GRAPHICS_POS_X_SPIN = 2217,
  IDC_MAIN_GRAPHICS_POS_Y = 2220,
  IDC_MAIN_GRAPHICS_POS_Y_SPIN = 2221,
  IDC_MAIN_GRAPHICS_POS_XY = 2219,
  IDC_MAIN_FOG = 2205,
  IDC_MAIN_FOG_INTENSITY = 2222,
  IDC_MAIN_FOG_INTENSITY_SPIN = 2223,
  IDC_MAIN_FOG_MIN_INT = 2224,
  IDC_MAIN_FOG_MIN_INT_SPIN = 2225,
  IDC_MAIN_SCANNER_POS_X = 2226,
  IDC_MAIN_SCANNER_POS_X_SPIN = 2227,
  IDC_MAIN_SCANNER_POS_Y = 2228,
  IDC_MAIN_SCANNER_POS_Y_SPIN = 2229,
  IDC_MAIN_SCANNER_POS_XY = 2237,
  IDC_MAIN_BEAM_DETECT = 2208,
  IDC_MAIN_BEAM_DETECT_INTENSITY = 2230,
  IDC_MAIN_BEAM_DETECT_INTENSITY_SPIN = 2231,
  IDC_MAIN_BEAM_DETECT_REPEAT = 2236,
  IDC_MAIN_BEAM_DETECT_REPEAT_SPIN = 2238,
  IDC_MAIN_BEAM_TABLE = 2209,
  IDC_MAIN_BEAM_TABLE_INTENSITY = 2232,
  IDC_MAIN_BEAM_TABLE_INTENSITY_SPIN = 2233,
};

// Fog page (2197).
enum : UINT {
  IDC_FOG_3D = 2210,
  IDC_FOG_STRUCTURE = 2211,
  IDC_FOG_STRUCTURE_SPIN = 2218,
  IDC_FOG_CLOUD_MIX = 2214,
  IDC_FOG_CLOUD_MIX_SPIN = 2219,
  IDC_FOG_SPEED = 2220,
  IDC_FOG_SPEED_SPIN = 2221,
  IDC_FOG_DIR = 2234,
  IDC_FOG_DIR_SPIN = 2235,
  IDC_FOG_DIR2 = 2236,
  IDC_FOG_DIR2_SPIN = 2237,
  IDC_FOG_ROT = 2238,
  IDC_FOG_ROT_SPIN = 2239,
};

// OpenGL page (2193).
enum : UINT {
  IDC_OPENGL_FORCE_GENERIC = 2201,
  IDC_OPENGL_ENHANCED_LINES = 2033,
  IDC_OPENGL_ENHANCED_BEAMS = 2036,
  IDC_OPENGL_BEAM_PROFILE = 2034,
  IDC_OPENGL_POLYGON_SMOOTH = 2035,
  IDC_OPENGL_FOG_3D = 2210,
  IDC_OPENGL_LOAD_DEFAULTS = 2204,
  IDC_OPENGL_SAVE_AS_DEFAULT = 2202,
  IDC_OPENGL_RESET = 2203,
};

// Background page (2198).
enum : UINT {
  IDC_BG_ON = 2240,
  IDC_BG_LOAD = 2241,
  IDC_BG_FILENAME = 2242,
  IDC_BG_INTENSITY = 2243,
  IDC_BG_INTENSITY_SPIN = 2244,
  IDC_BG_SIZE_X = 2245,
  IDC_BG_SIZE_X_SPIN = 2246,
  IDC_BG_SIZE_Y = 2247,
  IDC_BG_SIZE_Y_SPIN = 2248,
  IDC_BG_SIZE_XY = 2249,
  IDC_BG_POS_X = 2250,
  IDC_BG_POS_X_SPIN = 2251,
  IDC_BG_POS_Y = 2252,
  IDC_BG_POS_Y_SPIN = 2253,
  IDC_BG_POS_XY = 2254,
};

// The tool-tip texts of the commands, as the string table holds them.
constexpr char kParamResetGenericTip[] = "Reset all Parameters to Defaults  (Ignore Nzq Parameters)";
constexpr char kParamResetFileTip[] = "Reset all Parameters to Defaults";
constexpr char kParamLoadTip[] = "Load Parameters from File";
constexpr char kParamSaveTip[] = "Save current Parameters to File";

// Registers the resources once; later calls do nothing. An id that the program has registered
// already keeps the program's resource.
void RegisterBeamscapeParamResources();
