/*
 * Builds the dialog templates and the hand cursor in memory and registers them, with one string,
 * under their ids. RegisterControlResources leads to RegisterAll, which has MakeHand turn the
 * character drawing into pixels before anything is registered. The templates, the image and its
 * pixels all have static storage, so the addresses handed over stay valid until the program ends.
 */
#include "values/controls/ControlResources.h"

#include <cstdint>

#include "platform/ui/core/UiResources.h"
#include "platform/ui/core/WinCtrl.h"

namespace {

const UiDialogItem kFrameItems[] = {
  { WC_STATICA, "", WORD(IDC_CONTROLS_FRAME_LINE), 0x50000010, 0, 0, 0, 199, 1 },
};

UiDialogTemplate MakeTemplate(DWORD style, short cx, short cy, const char* caption, const UiDialogItem* items, int count)
{
  UiDialogTemplate t;
  t.style = style;
  t.cx = cx;
  t.cy = cy;
  t.caption = caption;
  t.fontFace = "MS Sans Serif";
  t.fontPoints = 8;
  t.items = items;
  t.itemCount = count;
  return t;
}

// The item count is taken from the array, so an item added to kFrameItems is counted without a
// change here.
const UiDialogTemplate kFrameDialog = MakeTemplate(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_CENTER | DS_MODALFRAME | DS_SETFONT, 200,
  279, "Frame Dialog", kFrameItems, int(std::size(kFrameItems)));
const UiDialogTemplate kPageManager =
  MakeTemplate(WS_CHILD | WS_VISIBLE | WS_VSCROLL | DS_CONTROL | DS_SETFONT, 199, 290, "", nullptr, 0);
const UiDialogTemplate kEmptyPage = MakeTemplate(WS_CHILD | WS_VISIBLE | DS_CONTROL | DS_SETFONT, 186, 95, "", nullptr, 0);

// The hand of background drags: an open hand, black outline, white palm; '.' is transparent.
constexpr int kHandSize = 32;
// Column 8 of row 8 in the drawing below, a white pixel of the palm.
constexpr POINT kHandHotSpot { 8, 8 };
// 17 rows of 16 characters, placed in the top left corner of the image. The drawing may grow to
// kHandSize rows and columns at most, as MakeHand writes a pixel for each mark it finds.
const char* const kHandArt[] = {
  ".......##.......",
  "...##.#oo###....",
  "..#oo##oo#oo#...",
  "..#oo##oo#oo#.#.",
  "...#oo#oo#oo##o#",
  "...#oo#oo#oo#oo#",
  ".##.#ooooooo#oo#",
  "#oo##oooooooooo#",
  "#ooo#oooooooooo#",
  ".#ooooooooooooo#",
  "..#oooooooooooo#",
  "..#ooooooooooo#.",
  "...#oooooooooo#.",
  "....#oooooooo#..",
  ".....#ooooooo#..",
  ".....#ooooooo#..",
  ".....#########..",
};

// Outside MakeHand because the returned image only points to these pixels.
std::uint32_t g_handPixels[kHandSize * kHandSize];

UiImage MakeHand()
{
  for (std::uint32_t& p : g_handPixels)
    p = 0; // transparent
  int row = 0;
  for (const char* line : kHandArt) {
    for (int x = 0; line[x]; ++x) {
      // The top byte is the opacity, full for both colours. Row 2, column 3 is an 'o', so element
      // 2 * 32 + 3 = 67 becomes white.
      if (line[x] == '#')
        g_handPixels[row * kHandSize + x] = 0xFF000000u;
      else if (line[x] == 'o')
        g_handPixels[row * kHandSize + x] = 0xFFFFFFFFu;
    }
    ++row;
  }
  UiImage image;
  image.width = kHandSize;
  image.height = kHandSize;
  image.pixels = g_handPixels;
  image.hotSpot = kHandHotSpot;
  return image;
}

bool RegisterAll()
{
  static const UiImage hand = MakeHand();
  ui_register_resource(UiResourceType::Dialog, IDD_CONTROLS_FRAME_DIALOG, &kFrameDialog);
  ui_register_resource(UiResourceType::Dialog, IDD_CONTROLS_PAGE_MANAGER, &kPageManager);
  ui_register_resource(UiResourceType::Dialog, IDD_CONTROLS_EMPTY_PAGE, &kEmptyPage);
  ui_register_string(IDS_CONTROLS_TEST_STRING, kControlsTestString);
  ui_register_resource(UiResourceType::Cursor, IDC_CONTROLS_HAND, &hand);
  // The result exists only to initialise the static in RegisterControlResources.
  return true;
}

} // namespace

void RegisterControlResources()
{
  // Thread-safe once: the function-local static runs the registration on the first call only.
  static const bool registered = RegisterAll();
  (void)registered;
}
