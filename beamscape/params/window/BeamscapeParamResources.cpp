#include "beamscape/params/window/BeamscapeParamResources.h"

#include <cstdint>
#include <iterator>

#include "platform/ui/core/UiResources.h"
#include "platform/ui/core/WinCtrl.h"

namespace {

// Child dialogs without caption: child, control, set-font.
constexpr DWORD kPageStyle = 0x40000440;
// Static text, left-aligned, starting a group.
constexpr DWORD kLabelStyle = 0x50020000;
// Border, tab stop, horizontal auto-scroll; the file name also read-only.
constexpr DWORD kEditStyle = 0x50810080;
constexpr DWORD kReadOnlyEditStyle = 0x50810880;
// Automatic check box with tab stop.
constexpr DWORD kCheckboxStyle = 0x50010003;
// Push button with tab stop: spins, drag pads and buttons, which the bound classes draw.
constexpr DWORD kButtonStyle = 0x50010000;
constexpr WORD kStaticId = 0xFFFF;

// Sizes in dialog units. Labels sit 2 units below the top of their line's controls.
constexpr short kEditWidth = 40;
constexpr short kEditHeight = 12;
constexpr short kSpinWidth = 8;
constexpr short kPadWidth = 13;
constexpr short kCheckHeight = 10;
constexpr short kLabelHeight = 8;
constexpr short kLabelDrop = 2;
constexpr short kLabelWidth = 38;

constexpr UiDialogItem Label(const char* text, short x, short y)
{
  return { WC_STATICA, text, kStaticId, kLabelStyle, 0, x, short(y + kLabelDrop), kLabelWidth, kLabelHeight };
}
constexpr UiDialogItem Edit(UINT id, short x, short y)
{
  return { WC_EDITA, "", WORD(id), kEditStyle, 0, x, y, kEditWidth, kEditHeight };
}
constexpr UiDialogItem Spin(UINT id, short x, short y)
{
  return { WC_BUTTONA, "", WORD(id), kButtonStyle, 0, x, y, kSpinWidth, kEditHeight };
}
constexpr UiDialogItem Pad(UINT id, short x, short y)
{
  return { WC_BUTTONA, "", WORD(id), kButtonStyle, 0, x, y, kPadWidth, kEditHeight };
}
constexpr UiDialogItem Check(UINT id, const char* text, short x, short y, short cx, short cy = kCheckHeight)
{
  return { WC_BUTTONA, text, WORD(id), kCheckboxStyle, 0, x, y, cx, cy };
}
constexpr UiDialogItem Push(UINT id, const char* text, short x, short y, short cx, short cy)
{
  return { WC_BUTTONA, text, WORD(id), kButtonStyle, 0, x, y, cx, cy };
}

constexpr UiDialogTemplate Page(short cx, short cy, const UiDialogItem* items, int count)
{
  UiDialogTemplate t;
  t.style = kPageStyle;
  t.cx = cx;
  t.cy = cy;
  t.caption = "";
  t.fontFace = "MS Sans Serif";
  t.fontPoints = 8;
  t.items = items;
  t.itemCount = count;
  return t;
}

// Main page: labels at x 20, first edit at 60 with its spin at 100, drag pad at 110, second edit
// at 125 with its spin at 165; check boxes from x 5. The items run in tab order.
constexpr short kMainLabel = 20, kMainEdit1 = 60, kMainSpin1 = 100, kMainPad = 110, kMainEdit2 = 125, kMainSpin2 = 165;
constexpr UiDialogItem kMainItems[] = {
  Label("Line Width:", kMainLabel, 5),
  Edit(IDC_MAIN_LINE_WIDTH, kMainEdit1, 5),
  Spin(IDC_MAIN_LINE_WIDTH_SPIN, kMainSpin1, 5),
  Check(IDC_MAIN_GRAPHICS, "Graphics", 5, 25, 44),
  Check(IDC_MAIN_SIMULATE, "Simulate Scanners", 99, 25, 75),
  Label("Intensity:", kMainLabel, 40),
  Edit(IDC_MAIN_GRAPHICS_INTENSITY, kMainEdit1, 40),
  Spin(IDC_MAIN_GRAPHICS_INTENSITY_SPIN, kMainSpin1, 40),
  Label("Size:", kMainLabel, 55),
  Edit(IDC_MAIN_GRAPHICS_SIZE_X, kMainEdit1, 55),
  Spin(IDC_MAIN_GRAPHICS_SIZE_X_SPIN, kMainSpin1, 55),
  Pad(IDC_MAIN_GRAPHICS_SIZE_XY, kMainPad, 55),
  Edit(IDC_MAIN_GRAPHICS_SIZE_Y, kMainEdit2, 55),
  Spin(IDC_MAIN_GRAPHICS_SIZE_Y_SPIN, kMainSpin2, 55),
  Label("Position:", kMainLabel, 70),
  Edit(IDC_MAIN_GRAPHICS_POS_X, kMainEdit1, 70),
  Spin(IDC_MAIN_GRAPHICS_POS_X_SPIN, kMainSpin1, 70),
  Pad(IDC_MAIN_GRAPHICS_POS_XY, kMainPad, 70),
  Edit(IDC_MAIN_GRAPHICS_POS_Y, kMainEdit2, 70),
  Spin(IDC_MAIN_GRAPHICS_POS_Y_SPIN, kMainSpin2, 70),
  Check(IDC_MAIN_FOG, "Fog", 5, 90, 28),
  Label("Intensity:", kMainLabel, 105),
  Edit(IDC_MAIN_FOG_INTENSITY, kMainEdit1, 105),
  Spin(IDC_MAIN_FOG_INTENSITY_SPIN, kMainSpin1, 105),
  Edit(IDC_MAIN_FOG_MIN_INT, kMainEdit2, 105),
  Spin(IDC_MAIN_FOG_MIN_INT_SPIN, kMainSpin2, 105),
  // The scanner position, edited under the fog switch.
  Label("Position:", kMainLabel, 120),
  Edit(IDC_MAIN_SCANNER_POS_X, kMainEdit1, 120),
  Spin(IDC_MAIN_SCANNER_POS_X_SPIN, kMainSpin1, 120),
  Pad(IDC_MAIN_SCANNER_POS_XY, kMainPad, 120),
  Edit(IDC_MAIN_SCANNER_POS_Y, kMainEdit2, 120),
  Spin(IDC_MAIN_SCANNER_POS_Y_SPIN, kMainSpin2, 120),
  Check(IDC_MAIN_BEAM_DETECT, "Beam Detect", 5, 140, 57),
  Label("Intensity:", kMainLabel, 155),
  Edit(IDC_MAIN_BEAM_DETECT_INTENSITY, kMainEdit1, 155),
  Spin(IDC_MAIN_BEAM_DETECT_INTENSITY_SPIN, kMainSpin1, 155),
  Label("Repeat:", kMainLabel, 170),
  Edit(IDC_MAIN_BEAM_DETECT_REPEAT, kMainEdit1, 170),
  Spin(IDC_MAIN_BEAM_DETECT_REPEAT_SPIN, kMainSpin1, 170),
  Check(IDC_MAIN_BEAM_TABLE, "Beam Table", 5, 190, 54),
  Label("Intensity:", kMainLabel, 206),
  Edit(IDC_MAIN_BEAM_TABLE_INTENSITY, kMainEdit1, 206),
  Spin(IDC_MAIN_BEAM_TABLE_INTENSITY_SPIN, kMainSpin1, 206),
};

// Fog page: labels at x 5, edit at 45 with its spin at 85, second edit at 105 with its spin at 145.
constexpr short kFogLabel = 5, kFogEdit1 = 45, kFogSpin1 = 85, kFogEdit2 = 105, kFogSpin2 = 145;
constexpr UiDialogItem kFogItems[] = {
  Check(IDC_FOG_3D, "True 3D Fog", 5, 5, 56),
  Label("Structure:", kFogLabel, 20),
  Edit(IDC_FOG_STRUCTURE, kFogEdit1, 20),
  Spin(IDC_FOG_STRUCTURE_SPIN, kFogSpin1, 20),
  Label("Clouds:", kFogLabel, 35),
  Edit(IDC_FOG_CLOUD_MIX, kFogEdit1, 35),
  Spin(IDC_FOG_CLOUD_MIX_SPIN, kFogSpin1, 35),
  Label("Speed:", kFogLabel, 50),
  Edit(IDC_FOG_SPEED, kFogEdit1, 50),
  Spin(IDC_FOG_SPEED_SPIN, kFogSpin1, 50),
  Label("Direction:", kFogLabel, 65),
  Edit(IDC_FOG_DIR, kFogEdit1, 65),
  Spin(IDC_FOG_DIR_SPIN, kFogSpin1, 65),
  Edit(IDC_FOG_DIR2, kFogEdit2, 65),
  Spin(IDC_FOG_DIR2_SPIN, kFogSpin2, 65),
  Label("Rotate:", kFogLabel, 80),
  Edit(IDC_FOG_ROT, kFogEdit1, 80),
  Spin(IDC_FOG_ROT_SPIN, kFogSpin1, 80),
};

// OpenGL page: everything at x 5 but the second button.
constexpr UiDialogItem kOpenGlItems[] = {
  // 112 wide rather than 105: the substitute for the dialog font runs a little wider, and the
  // caption must not be cut.
  Check(IDC_OPENGL_FORCE_GENERIC, "Force generic OpenGL driver", 5, 5, 112),
  Check(IDC_OPENGL_ENHANCED_LINES, "Enhanced Line Drawing", 5, 20, 92),
  Check(IDC_OPENGL_ENHANCED_BEAMS, "Enhanced Beam Drawing", 5, 35, 97),
  Check(IDC_OPENGL_BEAM_PROFILE, "Line/Beam Profile", 5, 50, 72),
  Check(IDC_OPENGL_POLYGON_SMOOTH, "Polygon Smoothing", 5, 65, 77),
  Check(IDC_OPENGL_FOG_3D, "True 3D Fog", 5, 80, 56),
  Push(IDC_OPENGL_LOAD_DEFAULTS, "Load Defaults", 5, 95, 60, 14),
  Push(IDC_OPENGL_SAVE_AS_DEFAULT, "Save As Default", 70, 95, 60, 14),
  Push(IDC_OPENGL_RESET, "Reset To System Default", 5, 115, 125, 14),
};

// Background page: labels at x 25, first edit at 65 with its spin at 105, drag pad at 115,
// second edit at 131 with its spin at 171. The top line holds the switch, Load and the file name.
// The switch has a caption, so that it says what it is and has a place for its focus frame (the
// check box draws that round its caption); it is as high as Load, and Load narrower and further
// right to make room, the file name staying in the column of the edits.
constexpr short kBgLabel = 25, kBgEdit1 = 65, kBgSpin1 = 105, kBgPad = 115, kBgEdit2 = 131, kBgSpin2 = 171;
constexpr UiDialogItem kBgItems[] = {
  Check(IDC_BG_ON, "On", 10, 8, 22, kEditHeight),
  Push(IDC_BG_LOAD, "Load", 35, 8, 27, kEditHeight),
  { WC_EDITA, "", WORD(IDC_BG_FILENAME), kReadOnlyEditStyle, 0, kBgEdit1, 8, 130, kEditHeight },
  Label("Intensity:", kBgLabel, 30),
  Edit(IDC_BG_INTENSITY, kBgEdit1, 30),
  Spin(IDC_BG_INTENSITY_SPIN, kBgSpin1, 30),
  Label("Size:", kBgLabel, 45),
  Edit(IDC_BG_SIZE_X, kBgEdit1, 45),
  Spin(IDC_BG_SIZE_X_SPIN, kBgSpin1, 45),
  Pad(IDC_BG_SIZE_XY, kBgPad, 45),
  Edit(IDC_BG_SIZE_Y, kBgEdit2, 45),
  Spin(IDC_BG_SIZE_Y_SPIN, kBgSpin2, 45),
  Label("Position:", kBgLabel, 60),
  Edit(IDC_BG_POS_X, kBgEdit1, 60),
  Spin(IDC_BG_POS_X_SPIN, kBgSpin1, 60),
  Pad(IDC_BG_POS_XY, kBgPad, 60),
  Edit(IDC_BG_POS_Y, kBgEdit2, 60),
  Spin(IDC_BG_POS_Y_SPIN, kBgSpin2, 60),
};

constexpr UiDialogTemplate kMainPage = Page(181, 226, kMainItems, int(std::size(kMainItems)));
constexpr UiDialogTemplate kFogPage = Page(161, 101, kFogItems, int(std::size(kFogItems)));
constexpr UiDialogTemplate kOpenGlPage = Page(136, 136, kOpenGlItems, int(std::size(kOpenGlItems)));
constexpr UiDialogTemplate kBgPage = Page(201, 81, kBgItems, int(std::size(kBgItems)));

// Tool-bar images, 16 x 15 each. '.' is transparent.
constexpr int kImageWidth = 16;
constexpr int kImageHeight = 15;
using Art = const char* const[kImageHeight];

// Reset to the defaults: a circular arrow.
constexpr Art kResetArt = {
  "................",
  "......#####.....",
  "....##ggggg##...",
  "...#ggg###ggg#..",
  "..#.#.#...#gg#..",
  ".#g#.......#gg#.",
  "#ggg#......#gg#.",
  "#####......#gg#.",
  "..#gg#.....#gg#.",
  "..#ggg#...#ggg#.",
  "...#ggg###ggg#..",
  "....##ggggg##...",
  "......#####.....",
  "................",
  "................",
};
// Reset ignoring the show's parameters: the arrow, crossed out.
constexpr Art kResetGenericArt = {
  "................",
  "......#####.....",
  "....##ggggg##...",
  "...#ggg###ggg#..",
  "..#.#.#...#gg#..",
  ".#g#.......#gg#.",
  "#ggg#......#gg#.",
  "#####......#gg#.",
  "..#gg#....rr..rr",
  "..#ggg#....rrrr.",
  "...#ggg###..rr..",
  "....##ggggrrrr..",
  "......###rr..rr.",
  "................",
  "................",
};
// Load: an open folder.
constexpr Art kLoadArt = {
  "................",
  "................",
  ".####...........",
  "#yyyy#..........",
  "#yyyyy######....",
  "#yyyyyyyyyy#....",
  "#yyy###########.",
  "#yy#YYYYYYYYYY#.",
  "#yy#YYYYYYYYY#..",
  "#y#YYYYYYYYYY#..",
  "#y#YYYYYYYYY#...",
  "##YYYYYYYYYY#...",
  "#############...",
  "................",
  "................",
};
// Save: a disk.
constexpr Art kSaveArt = {
  "................",
  ".#############..",
  ".#b#wwwwwww#b#..",
  ".#b#wwwwwww#b#..",
  ".#b#wwwwwww#b#..",
  ".#b#wwwwwww#b#..",
  ".#bb#######bb#..",
  ".#bbbbbbbbbbb#..",
  ".#bb#######bb#..",
  ".#bb#ss#ss#bb#..",
  ".#bb#ss#ss#bb#..",
  ".#bb#ss#ss#bb#..",
  "..############..",
  "................",
  "................",
};

// 0xAARRGGBB, as the image pixels read as 32-bit words.
std::uint32_t ArtColour(char c)
{
  switch (c) {
  case '#':
    return 0xFF000000u;
  case 'w':
    return 0xFFFFFFFFu;
  case 'g':
    return 0xFF008C00u;
  case 'r':
    return 0xFFD00000u;
  case 'y':
    return 0xFFFFD800u;
  case 'Y':
    return 0xFFC89600u;
  case 'b':
    return 0xFF2050C0u;
  case 's':
    return 0xFF808080u;
  default:
    return 0; // transparent
  }
}

// Draws the images side by side into pixels (count x 16 wide, 15 high).
void DrawStrip(std::uint32_t* pixels, const Art* const* images, int count)
{
  const int stride = count * kImageWidth;
  for (int i = 0; i < count; ++i)
    for (int y = 0; y < kImageHeight; ++y)
      for (int x = 0; x < kImageWidth; ++x)
        pixels[y * stride + i * kImageWidth + x] = ArtColour((*images[i])[y][x]);
}

// The buttons of the two bars, left to right; the images follow the same order.
const UINT kFullBarIds[] = { IDM_PARAM_RESET_FILE, IDM_PARAM_RESET_GENERIC, IDM_PARAM_LOAD, IDM_PARAM_SAVE };
const UINT kResetBarIds[] = { IDM_PARAM_RESET_FILE };
constexpr int kFullBarCount = int(std::size(kFullBarIds));
constexpr int kResetBarCount = int(std::size(kResetBarIds));

std::uint32_t g_fullBarPixels[kFullBarCount * kImageWidth * kImageHeight];
std::uint32_t g_resetBarPixels[kResetBarCount * kImageWidth * kImageHeight];

bool RegisterAll()
{
  static const Art* const fullArt[] = { &kResetArt, &kResetGenericArt, &kLoadArt, &kSaveArt };
  static const Art* const resetArt[] = { &kResetArt };
  DrawStrip(g_fullBarPixels, fullArt, kFullBarCount);
  DrawStrip(g_resetBarPixels, resetArt, kResetBarCount);
  static const UiImage fullImage { kFullBarCount * kImageWidth, kImageHeight, g_fullBarPixels, {} };
  static const UiImage resetImage { kResetBarCount * kImageWidth, kImageHeight, g_resetBarPixels, {} };
  static const UiToolbarTemplate fullBar { WORD(IDR_BEAMSCAPE_PARAM_TOOLBAR), kImageWidth, kImageHeight, kFullBarIds, kFullBarCount };
  static const UiToolbarTemplate resetBar { WORD(IDR_BEAMSCAPE_PARAM_TOOLBAR_RESET), kImageWidth, kImageHeight, kResetBarIds, kResetBarCount };

  ui_register_resource(UiResourceType::Dialog, IDD_BEAMSCAPE_PARAM_MAIN, &kMainPage);
  ui_register_resource(UiResourceType::Dialog, IDD_BEAMSCAPE_PARAM_FOG, &kFogPage);
  ui_register_resource(UiResourceType::Dialog, IDD_BEAMSCAPE_PARAM_OPENGL, &kOpenGlPage);
  ui_register_resource(UiResourceType::Dialog, IDD_BEAMSCAPE_PARAM_BG_BITMAP, &kBgPage);
  ui_register_resource(UiResourceType::Bitmap, IDR_BEAMSCAPE_PARAM_TOOLBAR, &fullImage);
  ui_register_resource(UiResourceType::Bitmap, IDR_BEAMSCAPE_PARAM_TOOLBAR_RESET, &resetImage);
  ui_register_resource(UiResourceType::Toolbar, IDR_BEAMSCAPE_PARAM_TOOLBAR, &fullBar);
  ui_register_resource(UiResourceType::Toolbar, IDR_BEAMSCAPE_PARAM_TOOLBAR_RESET, &resetBar);
  ui_register_string(IDM_PARAM_RESET_GENERIC, kParamResetGenericTip);
  ui_register_string(IDM_PARAM_RESET_FILE, kParamResetFileTip);
  ui_register_string(IDM_PARAM_LOAD, kParamLoadTip);
  ui_register_string(IDM_PARAM_SAVE, kParamSaveTip);
  return true;
}

} // namespace

void RegisterBeamscapeParamResources()
{
  // Thread-safe once: the function-local static runs the registration on the first call only.
  static const bool registered = RegisterAll();
  (void)registered;
}
